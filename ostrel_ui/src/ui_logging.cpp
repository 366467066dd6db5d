/*
 * Defines the logging category that the UI code's warnings go to.
 */
#include "ostrel_ui/src/ui_logging.h"

Q_LOGGING_CATEGORY(lcUi, "ostrel.ui")
