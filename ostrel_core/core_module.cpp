/*
 * Defines the lcCore logging category, which logging rules address as "ostrel.core".
 */
#include "ostrel_core/logging.h"

Q_LOGGING_CATEGORY(lcCore, "ostrel.core")
