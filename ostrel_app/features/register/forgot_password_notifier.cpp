/*
 * Runs the password-recovery form: it keeps the typed e-mail, checks it, asks AuthApi for the
 * reset e-mail and publishes each step as a new ForgotPasswordState. An empty field gets a lasting
 * field error, while other failures go through showError and its timer. Since submit waits for the
 * network, it holds a liveness token and touches the notifier again only after checking it.
 */
#include "ostrel_app/features/register/forgot_password_notifier.h"

#include "ostrel_app/core/api_client.h"
#include "ostrel_app/features/auth/auth_api.h"
#include "ostrel_app/features/auth/auth_providers.h"
#include "ostrel_app/features/register/register_form.h"

#include <QCoreApplication>

namespace {
// The context has to equal the one in the QT_TRANSLATE_NOOP marks, otherwise the look-up finds no
// translation and returns the English source.
QString recoveryText(const char* source) {
    return QCoreApplication::translate("ForgotPassword", source);
}
} // namespace

const NotifierProvider<ForgotPasswordNotifier>
    forgotPasswordFormProvider(QStringLiteral("forgotPasswordFormProvider"), [](Ref ref) {
        // Read, not watched: a rebuild would create a new notifier and lose the typed e-mail.
        return std::make_unique<ForgotPasswordNotifier>(ref.read(authApiProvider),
                                                        ref.read(timerSourceProvider));
    });

ForgotPasswordNotifier::ForgotPasswordNotifier(std::shared_ptr<AuthApi> api,
                                               std::shared_ptr<TimerSource> timers)
    : StateNotifier<ForgotPasswordState>(ForgotPasswordState{})
    , m_api(std::move(api))
    , m_timers(std::move(timers)) {}

void ForgotPasswordNotifier::setEmail(QString email) {
    ForgotPasswordState next = state();
    next.email = std::move(email);
    next.emailError.reset();
    next.errorMessage.reset();
    setState(std::move(next));
}

void ForgotPasswordNotifier::showError(std::optional<QString> text) {
    // The old timer goes first, so it can't cut a newer message short. With messages at 0 s and 3
    // s, the second stays until 7 s instead of vanishing at 4 s.
    m_messageTimer.reset();
    ForgotPasswordState next = state();
    next.errorMessage = text;
    setState(std::move(next));
    if (!text) {
        return;
    }
    const LivenessToken alive = aliveToken();
    m_messageTimer = m_timers->callAfter(kMessageDuration, [this, alive] {
        if (!alive) {
            return;
        }
        ForgotPasswordState cleared = state();
        cleared.emailError.reset();
        cleared.errorMessage.reset();
        setState(std::move(cleared));
    });
}

QCoro::Task<bool> ForgotPasswordNotifier::submit() {
    if (state().loading) {
        co_return false;
    }
    // Checked and sent as typed: the service decides about surrounding spaces.
    const QString email = state().email;
    if (email.isEmpty()) {
        ForgotPasswordState next = state();
        next.emailError = recoveryText(QT_TRANSLATE_NOOP("ForgotPassword", "Enter your email"));
        next.errorMessage.reset();
        setState(std::move(next));
        co_return false;
    }
    if (!isEmailFormat(email)) {
        showError(recoveryText(QT_TRANSLATE_NOOP("ForgotPassword", "Enter a valid email")));
        co_return false;
    }
    {
        ForgotPasswordState next = state();
        next.loading = true;
        next.emailError.reset();
        next.errorMessage.reset();
        setState(std::move(next));
    }

    // The notifier can be destroyed while the request runs, so the token and a separate reference
    // to the api are taken before the wait.
    const LivenessToken alive = aliveToken();
    const std::shared_ptr<AuthApi> api = m_api;
    std::optional<QString> failure;
    // Kept apart from the text, because an exception without a message is still a failure.
    bool failed = false;
    try {
        auto call = api->sendResetEmail(email);
        co_await std::move(call);
    } catch (const ostrel::ApiException& e) {
        failed = true;
        failure = e.message();
        if (failure && failure->isEmpty()) {
            failure.reset();
        }
    } catch (...) {
        failed = true;
    }
    if (!alive) {
        co_return false;
    }
    // Starts from the state as it is now, not from a copy made before the wait, so an e-mail
    // edited meanwhile is kept.
    ForgotPasswordState next = state();
    next.loading = false;
    next.sent = !failed;
    setState(std::move(next));
    if (failed) {
        showError(failure);
        co_return false;
    }
    co_return true;
}
