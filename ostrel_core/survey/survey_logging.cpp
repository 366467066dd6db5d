/*
 * Defines the logging category that survey code reports under, ostrel.survey.
 */
#include "ostrel_core/survey/survey_logging.h"

Q_LOGGING_CATEGORY(lcSurvey, "ostrel.survey")
