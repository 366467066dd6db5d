#pragma once

#include <QLoggingCategory>

// One category per subsystem; each subsystem declares its own next to its code.
Q_DECLARE_LOGGING_CATEGORY(lcCore)
