/*
 * Defines the lcScanEta logging category, addressed in filter rules as ostrel.scan_eta.
 */
#include "ostrel_core/scan_eta/scan_eta_logging.h"

Q_LOGGING_CATEGORY(lcScanEta, "ostrel.scan_eta")
