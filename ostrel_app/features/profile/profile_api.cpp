/*
 * Sends account changes to the service as JSON requests and builds the API object for the current
 * session. The methods return no value, so a failure reaches the awaiting caller only as an
 * exception.
 */
#include "ostrel_app/features/profile/profile_api.h"

#include "ostrel_app/core/locale_aware_api_client.h"
#include "ostrel_app/features/auth/auth_providers.h"

#include <nlohmann/json.hpp>

namespace ostrel {

ProfileApi::ProfileApi(std::shared_ptr<ApiClient> client)
    : m_client(std::move(client)) {}

QCoro::Task<void> ProfileApi::updateUser(QString name) {
    Json body;
    body["name"] = name.toStdString();
    co_await m_client->put(QStringLiteral("/user/update-user"), body);
}

// The new password comes first, the old one second. Both are QString, so a swapped call still
// compiles.
QCoro::Task<void> ProfileApi::updatePassword(QString newPassword, QString oldPassword) {
    Json body;
    body["oldPassword"] = oldPassword.toStdString();
    body["newPassword"] = newPassword.toStdString();
    co_await m_client->put(QStringLiteral("/user/update-password"), body);
}

QCoro::Task<void> ProfileApi::deleteActiveUser() {
    co_await m_client->del(QStringLiteral("/user/delete-active-user"));
}

// Shares its endpoint with updateUser; each sends only the one field it changes.
QCoro::Task<void> ProfileApi::updateLanguage(QString code) {
    Json body;
    body["language"] = code.toStdString();
    co_await m_client->put(QStringLiteral("/user/update-user"), body);
}

} // namespace ostrel

const Provider<std::shared_ptr<ostrel::ProfileApi>>
    profileApiProvider(QStringLiteral("profileApiProvider"), [](Ref ref) {
        // Watching, not just reading, rebuilds the API object when the session state changes.
        const AuthState state = ref.watch(authProvider);
        std::optional<QString> token;
        if (const auto* in = std::get_if<AuthLoggedIn>(&state)) {
            token = in->accessToken;
        }
        return std::make_shared<ostrel::ProfileApi>(ref.watch(localeAwareApiClientProvider(token)));
    });
