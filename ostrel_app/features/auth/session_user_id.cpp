#include "ostrel_app/features/auth/session_user_id.h"

// No session state is wired in yet: nobody counts as signed in, so screen data is never kept.
const Provider<std::optional<QString>>
    sessionUserIdProvider(QStringLiteral("sessionUserIdProvider"),
                          [](Ref) { return std::optional<QString>(); });
