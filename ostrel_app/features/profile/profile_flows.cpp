/*
 * Runs the account flows from dialog to service and back. The password and deletion dialogs
 * receive a callable that does the service work while they stay open, whereas a rename is saved
 * after its dialog has closed. Failures are kept as exception_ptr, logged by type and turned into
 * display text by shared helpers. The container and the page can disappear during a wait, so the
 * weak pointer and isShown are tested again before the flow goes on with them.
 */
#include "ostrel_app/features/profile/profile_flows.h"

#include "ostrel_app/core/providers/timer_source.h"
#include "ostrel_app/features/auth/auth_providers.h"
#include "ostrel_app/features/biometrics/biometric_login_service.h"
#include "ostrel_app/features/login/login_form.h"
#include "ostrel_app/features/profile/profile_api.h"
#include "ostrel_app/features/profile/profile_dialogs.h"
#include "ostrel_app/features/profile/profile_logging.h"

#include <QCoreApplication>

using namespace std::chrono_literals;

namespace {

// The source arrives as a variable, which Qt's string extraction cannot see; callers therefore
// wrap their literals in QT_TRANSLATE_NOOP with the same "Profile" context.
QString profileText(const char* source) {
    return QCoreApplication::translate("Profile", source);
}

QString couldNotDelete() {
    return profileText(QT_TRANSLATE_NOOP("Profile", "The profile could not be deleted"));
}

// What a failed call shows: the service's message when it sent one, else `fallback`; a
// network failure says so. Never the raw error of something else.
QString failureText(std::exception_ptr error, const QString& fallback) {
    // Rethrowing is how a stored exception_ptr is sorted by type; the handlers below pick the
    // text.
    try {
        std::rethrow_exception(error);
    } catch (const ostrel::ApiException& api) {
        // A missing message and an empty one are treated alike: both give the fallback.
        const QString message = api.message().value_or(QString());
        return message.isEmpty() ? fallback : message;
    } catch (const ostrel::NetworkException& network) {
        return networkErrorMessage(network.url());
    } catch (...) {
        return fallback;
    }
}

// A failure for the log: the type, and the status of a service answer. Messages stay out: an
// answer to a credential call may echo what was sent.
QString describe(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const ostrel::ApiException& api) {
        // A 409 answer is logged as "ApiException(409)".
        return QStringLiteral("ApiException(%1)").arg(api.statusCode());
    } catch (const ostrel::NetworkException&) {
        return QStringLiteral("NetworkException");
    } catch (const std::exception& other) {
        return QString::fromLatin1(typeid(other).name());
    } catch (...) {
        return QStringLiteral("unknown");
    }
}

// Suspends until the timer source calls back; the pending call lives in the awaiting frame.
struct TimerAwaiter {
    std::shared_ptr<TimerSource> timers;
    std::chrono::milliseconds delay;
    // Kept as a member because await_suspend returns long before the timer fires.
    std::unique_ptr<ScheduledCall> call;

    // Reports not ready even for a zero delay, so resuming always goes through the timer source.
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) {
        call = timers->callAfter(delay, [handle] { handle.resume(); });
    }
    void await_resume() const noexcept {}
};

// Taking the timer source by value lets the frame share its ownership for the whole pause.
QCoro::Task<> sleepFor(std::shared_ptr<TimerSource> timers, std::chrono::milliseconds delay) {
    TimerAwaiter awaiter{std::move(timers), delay, nullptr};
    co_await std::move(awaiter);
}

// Signs in again with the new password so the session and the stored pair match it; an
// account with one-time codes gets the code dialog. True when signed in with it.
QCoro::Task<bool> reauthenticate(std::shared_ptr<AuthDialogHost> host,
                                 QPointer<ProviderContainer> container, QString email,
                                 QString password) {
    std::optional<AuthUser> challenge;
    // C++ forbids co_await inside a catch handler, so the handlers only record what happened and
    // the waiting goes on after them.
    std::exception_ptr failure;
    try {
        co_await container->notifier(authProvider).login(email, password);
        co_return true;
    } catch (const TwoFactorRequiredException& required) {
        challenge = required.user;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        qCWarning(lcProfile).noquote()
            << "[ProfilePage] re-login after password change failed:" << describe(failure);
        co_return false;
    }
    // The login wait may have outlasted the page or the container; without either, the code dialog
    // cannot be run.
    if (!container || !host->isShown()) {
        co_return false;
    }
    const std::shared_ptr<AuthApi> api = container->read(authApiProvider);
    QPointer<AuthNotifier> auth = &container->notifier(authProvider);
    // The challenge is set whenever this point is reached: a successful login and every other
    // exception have already returned.
    auto verified = runOtpChallenge(host, api, auth, password, *challenge);
    co_return co_await std::move(verified);
}

} // namespace

QCoro::Task<std::optional<QString>> saveProfileName(std::shared_ptr<AuthDialogHost> host,
                                                    QPointer<ProviderContainer> container,
                                                    QString name) {
    if (!container) {
        co_return std::nullopt;
    }
    // The shared pointer keeps this API object alive through the request, even if the provider is
    // rebuilt meanwhile.
    const auto api = container->read(profileApiProvider);
    std::exception_ptr failure;
    try {
        co_await api->updateUser(name);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        qCWarning(lcProfile).noquote() << "[ProfilePage] updateUser error:" << describe(failure);
        // The failure is logged in any case, but the banner needs a page that is still shown.
        if (host->isShown()) {
            host->showBanner(failureText(failure, profileText(QT_TRANSLATE_NOOP(
                                                      "Profile", "Error updating profile"))),
                             true);
        }
        co_return std::nullopt;
    }
    // The service already has the new name here. With the page or container gone, the session's
    // user is not touched and the caller gets none, just as after a failure.
    if (!container || !host->isShown()) {
        co_return std::nullopt;
    }
    container->notifier(authProvider).updateUserName(name);
    host->showBanner(profileText(QT_TRANSLATE_NOOP("Profile", "Profile updated successfully")),
                     false);
    co_return name;
}

QCoro::Task<std::optional<QString>> changeProfilePassword(std::shared_ptr<AuthDialogHost> host,
                                                          QPointer<ProviderContainer> container,
                                                          QString email, QString current,
                                                          QString next) {
    const QString couldNotChange =
        profileText(QT_TRANSLATE_NOOP("Profile", "Couldn't change the password. Try again later."));
    if (!container) {
        co_return couldNotChange;
    }
    const auto api = container->read(profileApiProvider);
    std::exception_ptr failure;
    try {
        // ProfileApi takes the new password before the old one, the reverse of this function's own
        // parameters.
        co_await api->updatePassword(next, current);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        qCWarning(lcProfile).noquote()
            << "[ProfilePage] updatePassword error:" << describe(failure);
        // Only the fallback differs between the branches: a service answer without a message is
        // shown as a wrong current password, anything else that is not a network failure as the
        // general text.
        try {
            std::rethrow_exception(failure);
        } catch (const ostrel::ApiException&) {
            co_return failureText(failure, profileText(QT_TRANSLATE_NOOP(
                                               "Profile", "Current password is incorrect")));
        } catch (...) {
            co_return failureText(failure, couldNotChange);
        }
    }
    // From here on the password has been changed, so each path returns none, which the dialog
    // reads as success. Later problems are only logged. An empty email leaves nothing to sign in
    // with.
    if (email.isEmpty() || !container || !host->isShown()) {
        co_return std::nullopt;
    }
    auto signIn = reauthenticate(host, container, email, next);
    const bool signedIn = co_await std::move(signIn);
    // The stored credential is refreshed only after a sign-in with the new password succeeded, and
    // the container is tested again because that sign-in may have waited on a code dialog.
    if (signedIn && container && host->isShown()) {
        try {
            const auto biometrics = container->read(biometricLoginProvider);
            co_await biometrics->refreshPassword(email, next);
        } catch (...) {
            qCWarning(lcProfile).noquote()
                << "[ProfilePage] credential refresh after change failed:"
                << describe(std::current_exception());
        }
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> deleteProfileAccount(QPointer<ProviderContainer> container) {
    if (!container) {
        co_return couldNotDelete();
    }
    // Both services are fetched before the first wait, so the later steps do not depend on the
    // container still being able to supply them.
    const auto biometrics = container->read(biometricLoginProvider);
    const auto api = container->read(profileApiProvider);
    std::exception_ptr failure;
    try {
        co_await biometrics->disable();
    } catch (...) {
        failure = std::current_exception();
    }
    // Stopping here keeps the account: the deletion request has not been sent yet.
    if (failure) {
        qCWarning(lcProfile).noquote()
            << "[ProfilePage] biometric cleanup before deletion failed:" << describe(failure);
        co_return couldNotDelete();
    }
    if (!container) {
        co_return couldNotDelete();
    }
    // Makes the biometric status be computed afresh. It comes before the deletion because
    // biometrics are already off, even if the request below then fails.
    container->invalidate(biometricStatusProvider);
    try {
        co_await api->deleteActiveUser();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        qCWarning(lcProfile).noquote()
            << "[ProfilePage] deleteActiveUser error:" << describe(failure);
        co_return failureText(failure, couldNotDelete());
    }
    // The account no longer exists at this point, so a missing container counts as success and
    // only the sign-out is skipped.
    if (!container) {
        co_return std::nullopt;
    }
    try {
        co_await container->notifier(authProvider).logout();
    } catch (...) {
        // The account is gone; its session dies with the next request the service refuses.
        qCWarning(lcProfile).noquote() << "[ProfilePage] sign-out after deletion failed:"
                                       << describe(std::current_exception());
    }
    co_return std::nullopt;
}

QCoro::Task<> runEditProfile(std::shared_ptr<AuthDialogHost> host,
                             QPointer<ProviderContainer> container, QString email,
                             QString currentName, std::function<void(QString)> renamed) {
    auto entry = makeDialogEntry<EditProfileEntry>(email, currentName);
    const QVariant result = co_await host->show(QStringLiteral("edit_profile"), entry);
    // EditProfileEntry::save closes with a QString. A result of another type carries no new name,
    // so nothing is sent.
    if (result.typeId() != QMetaType::QString || !container || !host->isShown()) {
        co_return;
    }
    auto save = saveProfileName(host, container, result.toString());
    const std::optional<QString> saved = co_await std::move(save);
    // The callback is optional: calling an empty std::function would throw, so it is tested along
    // with the page.
    if (saved && host->isShown() && renamed) {
        renamed(*saved);
    }
}

QCoro::Task<> runChangePassword(std::shared_ptr<AuthDialogHost> host,
                                QPointer<ProviderContainer> container, QString email) {
    if (!container) {
        co_return;
    }
    // Read before the dialog opens, because the container may be gone by the time the pause needs
    // the timer source.
    const std::shared_ptr<TimerSource> timers = container->read(timerSourceProvider);
    // Everything is captured by value since the dialog calls this later, and the wait inside can
    // outlast the dialog itself. The page is tested within changeProfilePassword.
    ChangePasswordEntry::Change change = [host, container, email](QString current, QString next) {
        return changeProfilePassword(host, container, email, std::move(current), std::move(next));
    };
    auto entry = makeDialogEntry<ChangePasswordEntry>(std::move(change));
    const QVariant result = co_await host->show(QStringLiteral("change_password"), entry);
    // Only a successful change closes with true, so other results end the flow without a
    // confirmation.
    if (result != QVariant(true)) {
        co_return;
    }
    // The confirmation waits 250 ms after the first dialog's result, and the page is checked again
    // because it can be left during that time.
    auto pause = sleepFor(timers, 250ms);
    co_await std::move(pause);
    if (!host->isShown()) {
        co_return;
    }
    auto done = makeDialogEntry<DialogEntry>();
    co_await host->show(QStringLiteral("password_changed"), done);
}

QCoro::Task<> runDeleteProfile(std::shared_ptr<AuthDialogHost> host,
                               QPointer<ProviderContainer> container, QString email) {
    // No container test is needed up front: with a null container deleteProfileAccount returns its
    // error text, which the dialog shows.
    DeleteProfileEntry::Delete remove = [container] { return deleteProfileAccount(container); };
    auto entry = makeDialogEntry<DeleteProfileEntry>(email, std::move(remove));
    // The result is not used, since the callable has already deleted the account and tried to sign
    // out before the dialog closes with true.
    co_await host->show(QStringLiteral("delete_profile"), entry);
}
