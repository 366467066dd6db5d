/*
 * Holds the state behind the sign-in dialogs (one-time code, password confirmation, waiting for an
 * external login) and the host that opens them. QmlDialogHost::show announces an entry by signal
 * and awaits its result; the first close settles that result and wakes the waiting coroutine. User
 * actions start coroutines that run a caller's callback under an AwaitGuard tied to a busy flag,
 * and failures become text in the dialog. The entry may be closed or deleted during such an await,
 * so the guard is checked before members are touched again.
 */
#include "ostrel_app/features/auth/auth_dialogs.h"

#include "ostrel_app/features/auth/auth_notifier.h"
#include "ostrel_core/utils/await_guard.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QCoro/QCoroSignal>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QTimer>

using ostrel::AwaitGuard;

namespace {
QString couldNotVerify() {
    return QCoreApplication::translate("Otp", "Couldn't verify the code. Try again later.");
}
} // namespace

// The entry is also the timer's context object, so if something else destroys it first, the
// callback is dropped and it is not deleted twice.
void releaseDialogEntry(DialogEntry* entry) {
    // Longer than the dialogs' exit transition.
    QTimer::singleShot(1000, entry, [entry] { delete entry; });
}

// An entry that is already closed has sent its signal, so waiting for it again would never end;
// the stored result is returned instead.
QCoro::Task<QVariant> DialogEntry::result() {
    if (m_closed) {
        co_return m_result;
    }
    co_return co_await qCoro(this, &DialogEntry::closed);
}

// The first close wins and later ones do nothing. The flag and result are set before the hook and
// the signal, so code run from either already sees a closed entry with its result.
void DialogEntry::close(const QVariant& result) {
    if (m_closed) {
        return;
    }
    m_closed = true;
    m_result = result;
    aboutToClose();
    emit closed(result);
}

OtpEntry::OtpEntry(Verify verify, Resend resend, QObject* parent)
    : DialogEntry(parent)
    , m_verify(std::move(verify))
    , m_resend(std::move(resend)) {
    // All boxes exist from the start, so an index checked against kLength is valid for m_boxes
    // everywhere below.
    for (int i = 0; i < kLength; ++i) {
        m_boxes.append(QString());
    }
}

// Takes one ASCII letter or digit and stores it in upper case; other input is ignored, as is
// typing while a code is being verified.
void OtpEntry::typeAt(int index, const QString& character) {
    static const QRegularExpression single(QStringLiteral("^[A-Za-z0-9]$"));
    if (index < 0 || index >= kLength || m_verifying || !single.match(character).hasMatch()) {
        return;
    }
    m_boxes[index] = character.toUpper();
    emit boxesChanged();
    setError(QString());
    if (index < kLength - 1) {
        emit focusRequested(index + 1);
    }
    // Tested after each character, not just in the last box, so filling a gap in the middle also
    // submits the code.
    if (code().size() == kLength) {
        verify();
    }
}

// Sorts a box's new text by length: several characters are spread like a paste, one is typed, none
// clears the box.
void OtpEntry::editAt(int index, const QString& text) {
    if (index < 0 || index >= kLength || m_verifying) {
        return;
    }
    if (text.size() > 1) {
        fillFrom(index, text);
        return;
    }
    if (text.size() == 1) {
        typeAt(index, text);
        return;
    }
    if (!m_boxes[index].isEmpty()) {
        m_boxes[index].clear();
        emit boxesChanged();
    }
    setError(QString());
}

// Acts only on an empty box: backspace in empty box 3 clears box 2 and moves the focus there. The
// first box has no predecessor, so index 0 is refused.
void OtpEntry::backspaceAt(int index) {
    if (index <= 0 || index >= kLength || m_verifying || !m_boxes[index].isEmpty()) {
        return;
    }
    m_boxes[index - 1].clear();
    emit boxesChanged();
    emit focusRequested(index - 1);
}

void OtpEntry::paste(const QString& text) {
    if (m_verifying || text.isEmpty()) {
        return;
    }
    fillFrom(0, text);
}

void OtpEntry::pasteFromClipboard() {
    if (const QClipboard* clipboard = QGuiApplication::clipboard()) {
        paste(clipboard->text());
    }
}

// Drops everything but ASCII letters and digits, so "12-34 56" becomes "123456". Reading stops at
// kLength characters, and any surplus is ignored.
void OtpEntry::fillFrom(int index, const QString& text) {
    QString kept;
    for (const QChar c : text.toUpper()) {
        if ((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z')) {
            kept.append(c);
            if (kept.size() == kLength) {
                break;
            }
        }
    }
    if (kept.isEmpty()) {
        // Nothing usable: the box keeps what it showed before.
        emit boxesChanged();
        return;
    }
    // A whole code goes into all six boxes wherever it was pasted.
    int box = kept.size() == kLength ? 0 : index;
    // Tracks the last box written. With six boxes, "AB" pasted at index 4 fills 4 and 5; of "ABC"
    // the C is dropped.
    int last = box;
    for (const QChar c : kept) {
        if (box >= kLength) {
            break;
        }
        m_boxes[box] = c;
        last = box;
        ++box;
    }
    emit boxesChanged();
    setError(QString());
    // Focus goes to the box after the last one filled, capped at the final box.
    emit focusRequested(std::min(last + 1, kLength - 1));
    if (code().size() == kLength) {
        verify();
    }
}

void OtpEntry::setError(const QString& text) {
    if (m_errorText != text) {
        m_errorText = text;
        emit errorTextChanged();
    }
}

void OtpEntry::verify() {
    if (m_verifying || isClosed()) {
        return;
    }
    if (code().size() < kLength) {
        setError(QCoreApplication::translate("Otp", "Enter the code"));
        return;
    }
    // The entry is passed as a parameter because a coroutine copies its parameters into its frame,
    // while captures would die with this temporary lambda. The other launchers below do the same.
    [](QPointer<OtpEntry> self) -> QCoro::Task<> { co_await self->runVerify(); }(this);
}

QCoro::Task<> OtpEntry::runVerify() {
    AwaitGuard guard(this, &OtpEntry::m_verifying, &OtpEntry::busyChanged);
    setError(QString());
    std::optional<QString> error;
    try {
        // The callback is copied into the frame so that it survives if the entry, and m_verify
        // with it, is deleted during the await.
        auto verifyCall = m_verify;
        error = co_await verifyCall(code());
    } catch (const std::exception& e) {
        qCWarning(lcAuth).noquote() << "[Otp] verify-otp unexpected error:" << typeid(e).name();
        error = couldNotVerify();
    }
    // A closing dialog keeps its wait on screen through its exit.
    if (!guard.alive() || isClosed()) {
        guard.keepBusy();
        co_return;
    }
    // The wait is ended and announced by hand, before the dialog closes or shows an error.
    guard.done();
    emit busyChanged();
    if (!error) {
        close(true);
        co_return;
    }
    // The boxes are cleared directly, since going through editAt would wipe the error just set.
    setError(*error);
    for (QString& box : m_boxes) {
        box.clear();
    }
    emit boxesChanged();
    emit focusRequested(0);
}

// Resending has its own flag, so it neither blocks nor is blocked by a running verification.
void OtpEntry::resend() {
    if (m_resending || isClosed()) {
        return;
    }
    [](QPointer<OtpEntry> self) -> QCoro::Task<> { co_await self->runResend(); }(this);
}

QCoro::Task<> OtpEntry::runResend() {
    AwaitGuard guard(this, &OtpEntry::m_resending, &OtpEntry::busyChanged);
    bool sent = false;
    try {
        auto resendCall = m_resend;
        co_await resendCall();
        sent = true;
    } catch (const std::exception& e) {
        qCWarning(lcAuth).noquote() << "[Otp] resend failed:" << typeid(e).name();
    }
    if (!guard.alive()) {
        co_return;
    }
    guard.done();
    emit busyChanged();
    // Success is announced by a signal and leaves the dialog open, as the user still has to enter
    // the new code.
    if (sent) {
        emit resent();
    } else {
        setError(couldNotVerify());
    }
}

PasswordConfirmEntry::PasswordConfirmEntry(QString email, Submit submit, QString title,
                                           QString description, QString submitLabel,
                                           QObject* parent)
    : DialogEntry(parent)
    , m_email(std::move(email))
    , m_submit(std::move(submit))
    , m_title(std::move(title))
    , m_description(std::move(description))
    , m_submitLabel(std::move(submitLabel)) {}

void PasswordConfirmEntry::edited() {
    if (!m_errorText.isEmpty()) {
        m_errorText.clear();
        emit changed();
    }
}

// An empty password is answered here without running the callback.
void PasswordConfirmEntry::submit(const QString& password) {
    if (m_submitting || isClosed()) {
        return;
    }
    if (password.isEmpty()) {
        m_errorText = QCoreApplication::translate("PasswordConfirm", "This field is required");
        emit changed();
        return;
    }
    // The password is taken by value: the caller's reference may be gone once the coroutine
    // suspends.
    [](QPointer<PasswordConfirmEntry> self, QString pw) -> QCoro::Task<> {
        co_await self->runSubmit(std::move(pw));
    }(this, password);
}

QCoro::Task<> PasswordConfirmEntry::runSubmit(QString password) {
    m_errorText.clear();
    AwaitGuard guard(this, &PasswordConfirmEntry::m_submitting, &PasswordConfirmEntry::changed);
    std::optional<QString> error;
    try {
        auto submitCall = m_submit;
        error = co_await submitCall(std::move(password));
    } catch (const std::exception& e) {
        qCWarning(lcAuth).noquote() << "[Login] password check failed:" << typeid(e).name();
        error = couldNotVerify();
    }
    if (!guard.alive() || isClosed()) {
        guard.keepBusy();
        co_return;
    }
    if (!error) {
        // A successful check also stays busy, so the form does not become usable again while the
        // dialog leaves.
        guard.keepBusy();
        close(true);
        co_return;
    }
    // There is no emit here; announcing the new text is left to the guard, which was given the
    // changed signal.
    m_errorText = *error;
}

ExternalLoginWait::ExternalLoginWait(QString label, Attempt attempt, Reopen reopen,
                                     std::shared_ptr<TimerSource> timers,
                                     ExternalLoginTiming timing, QObject* parent)
    : DialogEntry(parent)
    , m_label(std::move(label))
    , m_attempt(std::move(attempt))
    , m_reopen(std::move(reopen))
    , m_timers(std::move(timers))
    , m_timing(timing) {}

// Starts the repeated polling and one overall timeout. When the timeout fires, polling ends but
// the dialog stays open, and confirm can still check by hand.
void ExternalLoginWait::start() {
    m_polling = true;
    schedulePoll();
    QPointer<ExternalLoginWait> self(this);
    m_timeout = m_timers->callAfter(m_timing.timeout, [self] {
        if (!self) {
            return;
        }
        self->stopTimers();
        self->m_polling = false;
        self->m_timedOut = true;
        emit self->changed();
    });
    emit changed();
}

void ExternalLoginWait::schedulePoll() {
    QPointer<ExternalLoginWait> self(this);
    m_poll = m_timers->callAfter(m_timing.pollInterval, [self] {
        if (!self || !self->m_polling) {
            return;
        }
        // The next tick is armed before the attempt starts, so the interval does not wait for the
        // answer. With a 2 s interval and an attempt running from 2 s to 7 s, the ticks at 4 s and
        // 6 s find it busy and do nothing; the one at 8 s tries again.
        self->schedulePoll();
        [](QPointer<ExternalLoginWait> s) -> QCoro::Task<> { co_await s->attempt(false); }(self);
    });
}

void ExternalLoginWait::stopTimers() {
    m_poll.reset();
    m_timeout.reset();
}

// Called from close before the signal goes out, so the timers are released before anyone learns of
// the result.
void ExternalLoginWait::aboutToClose() {
    stopTimers();
}

void ExternalLoginWait::confirm() {
    [](QPointer<ExternalLoginWait> s) -> QCoro::Task<> { co_await s->attempt(true); }(this);
}

// Serves both the poll and the user's confirm; a call made while another attempt runs returns at
// once.
QCoro::Task<> ExternalLoginWait::attempt(bool manual) {
    if (m_attempting || isClosed()) {
        co_return;
    }
    // A manual check clears the old error and the timed-out state, but does not restart polling.
    if (manual) {
        m_errorText.clear();
        m_timedOut = false;
    }
    AwaitGuard guard(this, &ExternalLoginWait::m_attempting, &ExternalLoginWait::changed);
    ExternalLoginAttempt outcome;
    try {
        auto attemptCall = m_attempt;
        outcome = co_await attemptCall();
    } catch (const std::exception& e) {
        qCWarning(lcAuth).noquote() << "[ExternalLogin] unexpected error:" << typeid(e).name();
        // An unexpected exception is treated as a final error, which ends polling below.
        outcome = ExternalLoginAttempt{
            false, QCoreApplication::translate(
                       "ExternalLogin", "We couldn't complete the sign-in. Please try again.")};
    }
    if (!guard.alive() || isClosed()) {
        guard.keepBusy();
        co_return;
    }
    guard.done();
    if (!outcome.pending && !outcome.error) {
        stopTimers();
        m_polling = false;
        emit changed();
        close(true);
        co_return;
    }
    // An error stops polling for good. A pending answer is silent when it comes from a poll and
    // gets a text only when the user asked.
    if (outcome.error) {
        stopTimers();
        m_polling = false;
        m_errorText = *outcome.error;
    } else if (manual) {
        m_errorText = QCoreApplication::translate(
            "ExternalLogin", "We couldn't confirm your session yet. Finish signing in in the "
                             "browser and try again.");
    }
    emit changed();
}

void ExternalLoginWait::reopenBrowser() {
    if (m_attempting || m_reopening || isClosed()) {
        return;
    }
    [](QPointer<ExternalLoginWait> s) -> QCoro::Task<> { co_await s->runReopen(); }(this);
}

QCoro::Task<> ExternalLoginWait::runReopen() {
    m_errorText.clear();
    AwaitGuard guard(this, &ExternalLoginWait::m_reopening, &ExternalLoginWait::changed);
    // A browser that fails to open is only reported in the dialog; polling goes on.
    bool opened = true;
    try {
        auto reopenCall = m_reopen;
        co_await reopenCall();
    } catch (const std::exception&) {
        opened = false;
    }
    if (!guard.alive()) {
        co_return;
    }
    if (!opened) {
        m_errorText = QCoreApplication::translate("ExternalLogin", "We couldn't open the browser.");
    }
}

// Closing the open entries lets the coroutines waiting in show finish after the host is gone.
QmlDialogHost::~QmlDialogHost() {
    detach();
}

QCoro::Task<QVariant> QmlDialogHost::show(QString kind, std::shared_ptr<DialogEntry> entry) {
    // After detach nothing is announced: the entry is closed at once and the caller gets an empty
    // result.
    if (!m_shown) {
        entry->close();
        co_return QVariant();
    }
    // The list holds weak pointers, so it does not keep entries alive, and detach skips those
    // already gone.
    m_open.emplace_back(entry.get());
    emit dialogRequested(kind, entry.get());
    // Polling starts after the dialog was announced, so whoever handles that signal can connect
    // before the first change.
    if (auto* wait = qobject_cast<ExternalLoginWait*>(entry.get())) {
        wait->start();
    }
    // The entry is kept alive by this frame; the host may go meanwhile (it closes the entry).
    co_return co_await entry->result();
}

void QmlDialogHost::showBanner(const QString& text, bool error) {
    if (m_shown) {
        emit bannerRequested(text, error);
    }
}

// The flag drops first and the list is moved out before the loop, because close runs listeners: a
// show called from one is refused and cannot alter the list being walked. A second detach finds
// nothing to close.
void QmlDialogHost::detach() {
    m_shown = false;
    const auto open = std::move(m_open);
    m_open.clear();
    for (const QPointer<DialogEntry>& entry : open) {
        if (entry) {
            entry->close();
        }
    }
}
