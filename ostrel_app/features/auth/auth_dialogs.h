#pragma once

#include "ostrel_app/core/providers/timer_source.h"
#include "ostrel_app/features/auth/auth_api.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariant>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// A dialog that a sign-in flow opens and awaits. The flow owns it; the page shows it and closes
// it through close(). Whoever decides first (the dialog's buttons, the flow, the page going
// away) closes it, and the flow resumes with the result.
class DialogEntry : public QObject {
    Q_OBJECT

public:
    explicit DialogEntry(QObject* parent = nullptr)
        : QObject(parent) {}

    bool isClosed() const { return m_closed; }
    // The dialog's result once closed (invalid when it was dismissed without one).
    QCoro::Task<QVariant> result();

    Q_INVOKABLE void close(const QVariant& result = QVariant());

signals:
    void closed(const QVariant& result);

protected:
    virtual void aboutToClose() {}

private:
    bool m_closed = false;
    QVariant m_result;
};

// Entries are shared between the flow and the page. When the last owner lets go, the entry
// stays a moment longer: its dialog is still fading out and its bindings still read it.
void releaseDialogEntry(DialogEntry* entry);

template <typename T, typename... Args> std::shared_ptr<T> makeDialogEntry(Args&&... args) {
    return std::shared_ptr<T>(new T(std::forward<Args>(args)...), &releaseDialogEntry);
}

// The six boxes of the one-time-code dialog and its verify and resend steps.
class OtpEntry : public DialogEntry {
    Q_OBJECT
    Q_PROPERTY(QStringList boxes READ boxes NOTIFY boxesChanged)
    Q_PROPERTY(bool verifying READ verifying NOTIFY busyChanged)
    Q_PROPERTY(bool resending READ resending NOTIFY busyChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY errorTextChanged)

public:
    static constexpr int kLength = 6;
    using Verify = std::function<QCoro::Task<std::optional<QString>>(QString code)>;
    using Resend = std::function<QCoro::Task<>()>;

    OtpEntry(Verify verify, Resend resend, QObject* parent = nullptr);

    QStringList boxes() const { return m_boxes; }
    QString code() const { return m_boxes.join(QString()); }
    bool verifying() const { return m_verifying; }
    bool resending() const { return m_resending; }
    QString errorText() const { return m_errorText; }

    // A single character typed into box i (replaces what it held).
    Q_INVOKABLE void typeAt(int index, const QString& character);
    // The text of box i after any other change (deletion, paste).
    Q_INVOKABLE void editAt(int index, const QString& text);
    // Backspace in box i: in an empty box after the first, moves back and clears that box.
    Q_INVOKABLE void backspaceAt(int index);
    // Text pasted from the clipboard, filled from the first box.
    Q_INVOKABLE void paste(const QString& text);
    Q_INVOKABLE void pasteFromClipboard();
    Q_INVOKABLE void verify();
    Q_INVOKABLE void resend();

signals:
    void boxesChanged();
    void busyChanged();
    void errorTextChanged();
    // The dialog moves the keyboard focus to box index.
    void focusRequested(int index);
    void resent();

private:
    void fillFrom(int index, const QString& text);
    void afterFill();
    void setError(const QString& text);
    QCoro::Task<> runVerify();
    QCoro::Task<> runResend();

    QStringList m_boxes;
    bool m_verifying = false;
    bool m_resending = false;
    QString m_errorText;
    Verify m_verify;
    Resend m_resend;
};

// The password dialog: a check of the typed password by the caller's submit step.
class PasswordConfirmEntry : public DialogEntry {
    Q_OBJECT
    Q_PROPERTY(QString email READ email CONSTANT)
    // Empty: the dialog's own default texts.
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString description READ description CONSTANT)
    Q_PROPERTY(QString submitLabel READ submitLabel CONSTANT)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(bool submitting READ submitting NOTIFY changed)

public:
    // None: accepted; a text: what the dialog shows.
    using Submit = std::function<QCoro::Task<std::optional<QString>>(QString password)>;

    PasswordConfirmEntry(QString email, Submit submit, QString title = {}, QString description = {},
                         QString submitLabel = {}, QObject* parent = nullptr);

    QString email() const { return m_email; }
    QString title() const { return m_title; }
    QString description() const { return m_description; }
    QString submitLabel() const { return m_submitLabel; }
    QString errorText() const { return m_errorText; }
    bool submitting() const { return m_submitting; }

    Q_INVOKABLE void edited();
    Q_INVOKABLE void submit(const QString& password);

signals:
    void changed();

private:
    QCoro::Task<> runSubmit(QString password);

    QString m_email;
    Submit m_submit;
    QString m_title;
    QString m_description;
    QString m_submitLabel;
    QString m_errorText;
    bool m_submitting = false;
};

// The poll timing of the external sign-in dialog.
struct ExternalLoginTiming {
    std::chrono::milliseconds pollInterval{2000};
    std::chrono::milliseconds timeout{180000};
    bool operator==(const ExternalLoginTiming&) const = default;
};

// The dialog that waits while the user signs in with an external provider in the browser.
class ExternalLoginWait : public DialogEntry {
    Q_OBJECT
    Q_PROPERTY(QString label READ label CONSTANT)
    Q_PROPERTY(bool attempting READ attempting NOTIFY changed)
    Q_PROPERTY(bool polling READ polling NOTIFY changed)
    Q_PROPERTY(bool timedOut READ timedOut NOTIFY changed)
    Q_PROPERTY(bool reopening READ reopening NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)

public:
    using Attempt = std::function<QCoro::Task<ExternalLoginAttempt>()>;
    // Throws when the browser could not be opened.
    using Reopen = std::function<QCoro::Task<>()>;

    ExternalLoginWait(QString label, Attempt attempt, Reopen reopen,
                      std::shared_ptr<TimerSource> timers, ExternalLoginTiming timing,
                      QObject* parent = nullptr);

    QString label() const { return m_label; }
    bool attempting() const { return m_attempting; }
    bool polling() const { return m_polling; }
    bool timedOut() const { return m_timedOut; }
    bool reopening() const { return m_reopening; }
    QString errorText() const { return m_errorText; }

    // Starts polling and the time-out; called when the dialog opens.
    void start();
    // "I've signed in".
    Q_INVOKABLE void confirm();
    Q_INVOKABLE void reopenBrowser();

signals:
    void changed();

protected:
    void aboutToClose() override;

private:
    void schedulePoll();
    void stopTimers();
    QCoro::Task<> attempt(bool manual);
    QCoro::Task<> runReopen();

    QString m_label;
    Attempt m_attempt;
    Reopen m_reopen;
    std::shared_ptr<TimerSource> m_timers;
    ExternalLoginTiming m_timing;
    std::unique_ptr<ScheduledCall> m_poll;
    std::unique_ptr<ScheduledCall> m_timeout;
    bool m_attempting = false;
    bool m_polling = true;
    bool m_timedOut = false;
    bool m_reopening = false;
    QString m_errorText;
};

// The biometric set-up dialog: closes with true (on), false (off) or nothing (cancelled).
class BiometricSetupEntry : public DialogEntry {
    Q_OBJECT
    Q_PROPERTY(bool available READ available CONSTANT)
    Q_PROPERTY(bool configured READ configured CONSTANT)

public:
    BiometricSetupEntry(bool available, bool configured, QObject* parent = nullptr)
        : DialogEntry(parent)
        , m_available(available)
        , m_configured(configured) {}
    bool available() const { return m_available; }
    bool configured() const { return m_configured; }

private:
    bool m_available;
    bool m_configured;
};

// Where the sign-in flows show their dialogs and banners: the page that started them.
class AuthDialogHost {
public:
    virtual ~AuthDialogHost() = default;
    // False once the page is gone; flows check it after every wait.
    virtual bool isShown() const = 0;
    // Shows the dialog ("otp", "password", "external", "biometric_setup") and waits until it
    // closes; a page that goes away closes it without a result.
    virtual QCoro::Task<QVariant> show(QString kind, std::shared_ptr<DialogEntry> entry) = 0;
    virtual void showBanner(const QString& text, bool error) = 0;
};

// The host of a QML page: it asks the page to open each dialog and closes what is still open
// when the page goes.
class QmlDialogHost : public QObject, public AuthDialogHost {
    Q_OBJECT

public:
    using QObject::QObject;
    ~QmlDialogHost() override;

    bool isShown() const override { return m_shown; }
    QCoro::Task<QVariant> show(QString kind, std::shared_ptr<DialogEntry> entry) override;
    void showBanner(const QString& text, bool error) override;
    // The page is gone: open dialogs close without a result.
    void detach();

signals:
    void dialogRequested(const QString& kind, DialogEntry* entry);
    void bannerRequested(const QString& text, bool error);

private:
    bool m_shown = true;
    std::vector<QPointer<DialogEntry>> m_open;
};
