/*
 * Defines the lcRewards logging category, addressed in filter rules as ostrel.rewards.
 */
#include "ostrel_core/rewards/rewards_logging.h"

Q_LOGGING_CATEGORY(lcRewards, "ostrel.rewards")
