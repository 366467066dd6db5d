#pragma once

#include <QString>

// Build-time configuration (the CMake setting OSTREL_API_BASE_URL, in a generated source file).
// Nothing here is read from the environment or files at run time.
struct AppEnvironment {
    // Service base URL ending in /api/v1; empty when the build was configured without one.
    static QString apiBaseUrl();
    // External sign-in calls use the same service.
    static QString externalLoginBaseUrl() { return apiBaseUrl(); }
};
