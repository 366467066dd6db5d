#pragma once

#include "ostrel_app/core/providers/provider.h"
#include "ostrel_app/core/providers/timer_source.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>
#include <optional>

class AuthApi;

struct ForgotPasswordState {
    QString email;
    std::optional<QString> emailError;
    std::optional<QString> errorMessage;
    bool loading = false;
    bool sent = false;

    bool operator==(const ForgotPasswordState&) const = default;
};

// The password-recovery form: fresh on every visit (the provider is dropped with its page). A
// shown error message clears itself after a while; the timer dies with the holder.
class ForgotPasswordNotifier : public StateNotifier<ForgotPasswordState> {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kMessageDuration{4000};

    ForgotPasswordNotifier(std::shared_ptr<AuthApi> api, std::shared_ptr<TimerSource> timers);

    // Stores the e-mail as typed; clears both messages.
    void setEmail(QString email);
    // Asks for the reset e-mail. True when it was sent and this holder still lives (the page
    // then shows the confirmation dialog).
    QCoro::Task<bool> submit();

private:
    // Shows `text` for kMessageDuration; none only clears a shown message.
    void showError(std::optional<QString> text);

    std::shared_ptr<AuthApi> m_api;
    std::shared_ptr<TimerSource> m_timers;
    std::unique_ptr<ScheduledCall> m_messageTimer;
};

extern const NotifierProvider<ForgotPasswordNotifier> forgotPasswordFormProvider;
