#pragma once

// The signed-in user's own account on the service.

#include "ostrel_app/core/api_client.h"
#include "ostrel_app/core/providers/provider.h"

#include <QCoro/QCoroTask>

#include <memory>

namespace ostrel {

class ProfileApi {
public:
    explicit ProfileApi(std::shared_ptr<ApiClient> client);

    QCoro::Task<void> updateUser(QString name);
    QCoro::Task<void> updatePassword(QString newPassword, QString oldPassword);
    QCoro::Task<void> deleteActiveUser();
    // The language the service writes to the user's mails and next tokens ("en" or "es").
    QCoro::Task<void> updateLanguage(QString code);

private:
    std::shared_ptr<ApiClient> m_client;
};

} // namespace ostrel

// Rebuilt with the session: it carries the session's access token (none when signed out).
extern const Provider<std::shared_ptr<ostrel::ProfileApi>> profileApiProvider;
