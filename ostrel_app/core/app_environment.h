#pragma once

#include <QString>

// Build-time configuration. Nothing here is read from the environment or files at run time.
struct AppEnvironment {
    // Service base URL ending in /api/v1; empty when the build was configured without one.
    static QString apiBaseUrl() { return QStringLiteral(OSTREL_API_BASE_URL); }
    // External sign-in calls use the same service.
    static QString externalLoginBaseUrl() { return apiBaseUrl(); }
};
