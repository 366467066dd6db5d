#pragma once

#include <QLoggingCategory>

// Log lines of the profile page ("[ProfilePage] ..."): never a password or a token.
Q_DECLARE_LOGGING_CATEGORY(lcProfile)
