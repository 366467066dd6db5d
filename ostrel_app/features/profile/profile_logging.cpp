/*
 * Defines the logging category shared by the profile page's code.
 */
#include "ostrel_app/features/profile/profile_logging.h"

Q_LOGGING_CATEGORY(lcProfile, "ostrel.profile")
