#pragma once

#include "ostrel_app/core/providers/provider.h"

#include <QString>

#include <optional>

// The `language` claim of a JSON web token; none for anything that is not a readable token
// with a string claim.
std::optional<QString> jwtLanguage(const QString& token);

// Keeps the account's language in step with the app's: while signed in, when the access
// token's claim differs from the language shown, the app's language is sent to the account and
// the session refreshed, so the next token carries it. The app's choice always wins. The root
// view keeps it alive; re-evaluated when the language or the session changes.
extern const Provider<bool> backendLanguageSyncProvider;
