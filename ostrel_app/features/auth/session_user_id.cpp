/*
 * Narrows the user to the id alone, which stays equal when just the name or e-mail changes; while
 * the session is loading there is no id either.
 */
#include "ostrel_app/features/auth/session_user_id.h"

#include "ostrel_app/features/auth/auth_providers.h"

const Provider<std::optional<QString>>
    sessionUserIdProvider(QStringLiteral("sessionUserIdProvider"),
                          [](Ref ref) -> std::optional<QString> {
                              const auto user = ref.watch(userProvider);
                              if (!user) {
                                  return std::nullopt;
                              }
                              return user->id;
                          });
