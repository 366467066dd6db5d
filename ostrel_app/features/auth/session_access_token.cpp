/*
 * Derives the access token from the session state: signed in gives the token, while loading and
 * signed out both give none, so dependents cannot tell a session still being restored from a
 * missing one.
 */
#include "ostrel_app/features/auth/session_access_token.h"

#include "ostrel_app/features/auth/auth_providers.h"

const Provider<std::optional<QString>>
    sessionAccessTokenProvider(QStringLiteral("sessionAccessTokenProvider"),
                               [](Ref ref) -> std::optional<QString> {
                                   const AuthState state = ref.watch(authProvider);
                                   if (const auto* in = std::get_if<AuthLoggedIn>(&state)) {
                                       return in->accessToken;
                                   }
                                   return std::nullopt;
                               });
