/*
 * Mirrors the signed-in user into the page's properties and starts the edit, password and delete
 * flows as coroutines that no caller awaits. The watcher set up in attach() rewrites the user
 * fields together and then emits one changed(), and the flows take the e-mail from that state.
 * They also get shared ownership of the dialog host, so it can outlive this object.
 */
#include "ostrel_app/features/profile/profile_view_model.h"

#include "ostrel_app/features/auth/auth_api.h"
#include "ostrel_app/features/auth/auth_providers.h"
#include "ostrel_app/features/profile/profile_flows.h"
#include "ostrel_app/features/profile/profile_logging.h"

#include <QQmlEngine>

namespace {

// Fire-and-forget: a failure nobody awaits would vanish silently, so it is logged here.
void runDetached(QCoro::Task<> task) {
    // The task is a parameter and not a capture: parameters move into the coroutine frame, while
    // captures would die with this temporary lambda at the first suspension.
    [](QCoro::Task<> running) -> QCoro::Task<> {
        try {
            co_await std::move(running);
        } catch (const std::exception& error) {
            qCWarning(lcProfile).noquote()
                << "[ProfilePage] unexpected error:" << typeid(error).name();
        }
    }(std::move(task));
}

} // namespace

ProfileViewModel::ProfileViewModel(QObject* parent)
    : ViewModel(parent)
    , m_dialogs(makePageDialogHost()) {}

ProfileViewModel::~ProfileViewModel() {
    m_dialogs->detach();
}

void ProfileViewModel::attach(ProviderContainer&) {
    watch(userProvider, [this](const std::optional<UserInfo>& user) {
        m_userName = user ? user->name : QString();
        m_email = user ? user->email : QString();
        m_external = user && user->externalProvider && !user->externalProvider->isEmpty();
        m_providerLabel.clear();
        if (m_external) {
            if (const auto type = externalLoginTypeByWireName(*user->externalProvider)) {
                m_providerLabel = externalLoginLabel(*type);
            }
        }
        emit changed();
    });
}

void ProfileViewModel::edit() {
    // Becomes null when the view model is destroyed, so a save that ends later changes nothing
    // here.
    QPointer<ProfileViewModel> self(this);
    runDetached(runEditProfile(m_dialogs, container(), m_email, name(), [self](QString saved) {
        if (self) {
            self->m_renamed = saved;
            emit self->changed();
        }
    }));
}

void ProfileViewModel::changePassword() {
    if (m_external) {
        return;
    }
    runDetached(runChangePassword(m_dialogs, container(), m_email));
}

void ProfileViewModel::deleteProfile() {
    runDetached(runDeleteProfile(m_dialogs, container(), m_email));
}
