/*
 * Drives form validation and three dialog models straight from C++: the code entry, the wait for
 * an external sign-in and the password prompt. Coroutine lambdas play the service: they record
 * what they are asked and return, or throw, what the test wants. A test then reads the model's
 * state, its error text and its signals to see how the answer was handled. Answers may arrive
 * through the event loop, so checks that depend on them use the QTRY macros. The external wait
 * takes its time from a manual timer source, so minutes of polling pass without real waiting.
 */
#include "ostrel_app/features/auth/auth_dialogs.h"
#include "ostrel_app/features/login/login_form.h"
#include "testsupport/manual_timer_source.h"

#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// Boxes as one text, "." for an empty box.
QString shown(const OtpEntry& entry) {
    // An entry holding A and B in its first two boxes gives "AB....", so one comparison checks
    // both the contents and their positions.
    QString text;
    for (const QString& box : entry.boxes()) {
        text += box.isEmpty() ? QStringLiteral(".") : box;
    }
    return text;
}

// "t0:a" types a into box 0, "e4:ab" changes box 4's text to "ab", "b3" is backspace in box 3,
// "p:12 34" pastes from the clipboard.
void apply(OtpEntry& entry, const QString& op) {
    // An operation must have at least its kind letter, since at(0) needs a non-empty string.
    const QChar kind = op.at(0);
    // For "e4:ab" the colon is at 2, so arg is "ab" and the index is the one character between,
    // "4". "b3" has no colon: arg stays empty and mid(1, -1) takes the rest, "3". "p:12 34" leaves
    // nothing between, which gives index 0, and paste does not use it.
    const int colon = op.indexOf(u':');
    const QString arg = colon < 0 ? QString() : op.mid(colon + 1);
    const int index = op.mid(1, colon < 0 ? -1 : colon - 1).toInt();
    if (kind == u't') {
        entry.typeAt(index, arg);
    } else if (kind == u'e') {
        entry.editAt(index, arg);
    } else if (kind == u'b') {
        entry.backspaceAt(index);
    } else if (kind == u'p') {
        entry.paste(arg);
    }
}

// The list is held as a bare pointer, so it must outlive the entry; the tests declare it first for
// that reason. Without an answer the callback returns nullopt, which accepts the code, while a
// text rejects it with that message.
std::shared_ptr<OtpEntry> otpEntry(QStringList* codes, std::optional<QString> answer = {}) {
    return std::make_shared<OtpEntry>(
        [codes, answer](QString code) -> QCoro::Task<std::optional<QString>> {
            // Recorded before the answer is given, so rejected codes are listed too.
            codes->append(code);
            co_return answer;
        },
        []() -> QCoro::Task<> { co_return; });
}

} // namespace

// The logic behind the sign-in form and its dialogs, without QML.
class TstLoginForm : public QObject {
    Q_OBJECT

private slots:
    void validation_data() {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("emailError");
        QTest::addColumn<QString>("passwordError");
        QTest::newRow("both empty") << ""
                                    << ""
                                    << "Enter your email"
                                    << "Enter your password";
        QTest::newRow("no password") << "ana@x.es"
                                     << ""
                                     << ""
                                     << "Enter your password";
        QTest::newRow("no email") << ""
                                  << "pw"
                                  << "Enter your email"
                                  << "";
        // Sent as typed: blanks are the user's, the service judges them.
        QTest::newRow("blank email") << "  "
                                     << "pw"
                                     << ""
                                     << "";
        QTest::newRow("no format check") << "ana"
                                         << "pw"
                                         << ""
                                         << "";
    }
    void validation() {
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(QString, emailError);
        QFETCH(QString, passwordError);
        const LoginFieldErrors errors = validateLoginForm(email, password);
        // A missing error compares as an empty string, which is how the rows write that no error
        // is expected.
        QCOMPARE(errors.emailError.value_or(QString()), emailError);
        QCOMPARE(errors.passwordError.value_or(QString()), passwordError);
        // valid() has to agree with both messages: one error, as in the "no password" row, is
        // enough to make it false.
        QCOMPARE(errors.valid(), emailError.isEmpty() && passwordError.isEmpty());
    }

    // The focus column is the last box index asked for through focusRequested, or -1 when no
    // request came. It is compared only in rows that send no code.
    void otpBoxes_data() {
        QTest::addColumn<QStringList>("ops");
        QTest::addColumn<QString>("boxes");
        QTest::addColumn<int>("focus");
        QTest::addColumn<QStringList>("verified");
        QTest::newRow("typing moves on") << QStringList{"t0:a"} << "A....." << 1 << QStringList{};
        QTest::newRow("typing replaces")
            << QStringList{"t0:a", "t0:7"} << "7....." << 1 << QStringList{};
        // Refused characters leave the box empty and ask for no focus move, hence -1.
        QTest::newRow("only letters and digits")
            << QStringList{"t0:!", "e0:-"} << "......" << -1 << QStringList{};
        QTest::newRow("sixth box verifies")
            << QStringList{"t0:1", "t1:2", "t2:3", "t3:4", "t4:5", "t5:6"} << "123456" << 5
            << QStringList{"123456"};
        // Blank and dash are dropped first, leaving the six characters AB12C3. A full code fills
        // from box 0 even though the edit was in box 3.
        QTest::newRow("whole code pasted into a later box starts at the first")
            << QStringList{"e3:ab 12-c3"} << "AB12C3" << 5 << QStringList{"AB12C3"};
        QTest::newRow("two letters into box 4 fill 4 and 5 only")
            << QStringList{"e4:xy"} << "....XY" << 5 << QStringList{};
        // A goes to box 4 and B to box 5; C has no box left and is dropped, not wrapped to the
        // start.
        QTest::newRow("overflow stops at the last box")
            << QStringList{"e4:abc"} << "....AB" << 5 << QStringList{};
        // Seven digits remain once the blanks are gone, and the seventh, 3, is dropped.
        QTest::newRow("paste keeps the first six")
            << QStringList{"p:9 8 7 6 5 4 3"} << "987654" << 5 << QStringList{"987654"};
        // The 1 is where typing into box 0 had already moved the focus; the refused text must not
        // move it elsewhere.
        QTest::newRow("paste without letters or digits changes nothing")
            << QStringList{"t0:a", "e1:--"} << "A....." << 1 << QStringList{};
        // Four characters are not a full code, so they go in from box 2 on, and filling box 5
        // completes the code and sends it.
        QTest::newRow("paste completing a partly typed code")
            << QStringList{"t0:a", "t1:b", "e2:cdef"} << "ABCDEF" << 5 << QStringList{"ABCDEF"};
        // Typing a and b leaves the focus on box 2, which is empty, so backspace there clears box
        // 1 and moves back to it.
        QTest::newRow("backspace in an empty box clears the one before")
            << QStringList{"t0:a", "t1:b", "b2"} << "A....." << 1 << QStringList{};
        QTest::newRow("backspace in the first box stays")
            << QStringList{"b0"} << "......" << -1 << QStringList{};
        // Typing b into box 1 asked for box 2. Emptying box 1 adds no request for another box, so
        // 2 is still the last one.
        QTest::newRow("deleting a character does not move")
            << QStringList{"t0:a", "t1:b", "e1:"} << "A....." << 2 << QStringList{};
    }
    void otpBoxes() {
        QFETCH(QStringList, ops);
        QFETCH(QString, boxes);
        QFETCH(int, focus);
        QFETCH(QStringList, verified);
        QStringList codes;
        auto entry = otpEntry(&codes, QStringLiteral("Incorrect or expired code"));
        QSignalSpy focused(entry.get(), &OtpEntry::focusRequested);
        // A failed verification empties the boxes: look at them before it answers.
        QString before;
        // The snapshot is taken only while verifying, so a busyChanged after the answer cannot
        // overwrite it with the emptied boxes. The entry is captured by reference because a
        // shared_ptr copy inside its own connection would keep it alive.
        connect(entry.get(), &OtpEntry::busyChanged, this, [&] {
            if (entry->verifying()) {
                before = shown(*entry);
            }
        });
        for (const QString& op : ops) {
            apply(*entry, op);
        }
        QTRY_COMPARE(codes, verified);
        // In the "sixth box verifies" row the live boxes may already be empty again after the
        // rejection, so "123456" is looked for in the snapshot. Rows that send nothing have no
        // snapshot and use the live boxes.
        QCOMPARE(verified.isEmpty() ? shown(*entry) : before, boxes);
        if (verified.isEmpty()) {
            QCOMPARE(focused.isEmpty() ? -1 : focused.last().at(0).toInt(), focus);
        }
    }

    // A rejected code shows the service's text, empties the boxes and starts again at the first.
    void otpRejectedCodeStartsOver() {
        QStringList codes;
        auto entry = otpEntry(&codes, QStringLiteral("Incorrect or expired code"));
        QSignalSpy focused(entry.get(), &OtpEntry::focusRequested);
        entry->paste(QStringLiteral("123456"));
        // Not verifying is also true before the request has started, so a recorded code is needed
        // as well to know that the answer is in.
        QTRY_VERIFY(!entry->verifying() && !codes.isEmpty());
        QCOMPARE(entry->errorText(), QString("Incorrect or expired code"));
        QCOMPARE(shown(*entry), QString("......"));
        QCOMPARE(focused.last().at(0).toInt(), 0);
        QVERIFY(!entry->isClosed());

        // The next typed character takes the old error away.
        entry->typeAt(0, QStringLiteral("1"));
        QVERIFY(entry->errorText().isEmpty());
    }

    void otpShortCodeIsNotSent() {
        QStringList codes;
        auto entry = otpEntry(&codes);
        entry->paste(QStringLiteral("12"));
        // Two characters do not start a verification by themselves, so it is asked for by hand.
        // The check for a full code comes before the callback, which is why the list stays empty.
        entry->verify();
        QCOMPARE(entry->errorText(), QString("Enter the code"));
        QVERIFY(codes.isEmpty());
    }

    void otpAcceptedCodeCloses() {
        QStringList codes;
        auto entry = otpEntry(&codes);
        QSignalSpy closed(entry.get(), &DialogEntry::closed);
        entry->paste(QStringLiteral("a1b2c3"));
        QTRY_COMPARE(closed.size(), 1);
        QCOMPARE(closed.first().at(0), QVariant(true));
        // The service gets the code in upper case, and exactly once.
        QCOMPARE(codes, QStringList{"A1B2C3"});
    }

    void otpResend() {
        // Captured by reference, so the same entry can first succeed and then fail.
        bool fail = false;
        OtpEntry entry([](QString) -> QCoro::Task<std::optional<QString>> { co_return {}; },
                       [&fail]() -> QCoro::Task<> {
                           if (fail) {
                               // An exception thrown in a coroutine is kept in its task and comes
                               // out where the task is awaited. resend() has to catch it there and
                               // turn it into the error text.
                               throw std::runtime_error("network");
                           }
                           co_return;
                       });
        QSignalSpy resent(&entry, &OtpEntry::resent);
        entry.resend();
        QTRY_COMPARE(resent.size(), 1);
        QVERIFY(entry.errorText().isEmpty());

        fail = true;
        entry.resend();
        QTRY_VERIFY(!entry.resending());
        // Still the one signal from the first call: a failed resend reports through the error text
        // alone.
        QCOMPARE(resent.size(), 1);
        QCOMPARE(entry.errorText(), QString("Couldn't verify the code. Try again later."));
    }

    // Polls every interval while waiting; a pending answer keeps it waiting; the time-out stops
    // the polls and leaves the manual attempt.
    void externalWaitPollsUntilTimeout() {
        auto timers = std::make_shared<testsupport::ManualTimerSource>();
        int attempts = 0;
        bool confirmed = false;
        ExternalLoginWait wait(
            QStringLiteral("Google"),
            [&]() -> QCoro::Task<ExternalLoginAttempt> {
                ++attempts;
                // The first field marks the answer as pending and the second carries an error
                // text. A default attempt has neither and means signed in.
                co_return confirmed ? ExternalLoginAttempt{} : ExternalLoginAttempt{true, {}};
            },
            []() -> QCoro::Task<> { co_return; }, timers, ExternalLoginTiming{});
        QSignalSpy closed(&wait, &DialogEntry::closed);
        wait.start();
        QVERIFY(wait.polling());

        // Starting does not poll at once: the first attempt is due after a full 2 s, so 1999 ms
        // bring none and one more millisecond brings it.
        timers->advance(1999ms);
        QCOMPARE(attempts, 0);
        timers->advance(1ms);
        QTRY_COMPARE(attempts, 1);
        // The clock goes from 2 s to 12 s, with polls at 4, 6, 8, 10 and 12 s: five more make six.
        timers->advance(10s);
        QTRY_COMPARE(attempts, 6);
        QVERIFY(wait.errorText().isEmpty());

        // The last poll and the time-out fall due together: at most one poll per 2 s.
        timers->advance(170s);
        QTRY_VERIFY(wait.timedOut());
        QVERIFY(!wait.polling());
        // Lets an attempt that is still on its way finish before the count is taken as final.
        QTest::qWait(10);
        const int polls = attempts;
        // The 90th poll falls at 180 s. Whether it still runs depends on which of the two calls
        // due then goes first, so both counts are accepted.
        QVERIFY(polls >= 89 && polls <= 90);
        // Polling that went on would add 30 attempts in this minute.
        timers->advance(60s);
        QCOMPARE(attempts, polls);
        QCOMPARE(timers->pendingCalls(), std::size_t(0));

        // "I've signed in" still asks; not yet: a hint, and the time-out note goes.
        wait.confirm();
        QTRY_COMPARE(attempts, polls + 1);
        QTRY_VERIFY(!wait.attempting());
        QVERIFY(!wait.timedOut());
        QVERIFY(wait.errorText().startsWith("We couldn't confirm your session yet."));

        confirmed = true;
        wait.confirm();
        QTRY_COMPARE(closed.size(), 1);
        QCOMPARE(closed.first().at(0), QVariant(true));
    }

    void externalWaitStopsOnAnError() {
        auto timers = std::make_shared<testsupport::ManualTimerSource>();
        int attempts = 0;
        ExternalLoginWait wait(
            QStringLiteral("Apple"),
            [&]() -> QCoro::Task<ExternalLoginAttempt> {
                ++attempts;
                // Neither pending nor signed in: an error text is a final answer and ends the
                // polling, but leaves the dialog open.
                co_return ExternalLoginAttempt{false, QStringLiteral("Account locked")};
            },
            []() -> QCoro::Task<> { co_return; }, timers, ExternalLoginTiming{});
        wait.start();
        timers->advance(2s);
        QTRY_COMPARE(wait.errorText(), QString("Account locked"));
        QVERIFY(!wait.polling());
        timers->advance(20s);
        QCOMPARE(attempts, 1);
        QVERIFY(!wait.isClosed());
    }

    void externalWaitReopenFailure() {
        auto timers = std::make_shared<testsupport::ManualTimerSource>();
        int opened = 0;
        ExternalLoginWait wait(
            QStringLiteral("Microsoft"),
            []() -> QCoro::Task<ExternalLoginAttempt> {
                co_return ExternalLoginAttempt{true, {}};
            },
            [&]() -> QCoro::Task<> {
                // The first opening works and the second throws. The exception carries the
                // address, while the text shown is a fixed sentence without it.
                if (++opened > 1) {
                    throw ExternalLoginBrowserException(QStringLiteral("https://idp.example/"));
                }
                co_return;
            },
            timers, ExternalLoginTiming{});
        wait.reopenBrowser();
        QTRY_VERIFY(!wait.reopening());
        QVERIFY(wait.errorText().isEmpty());
        wait.reopenBrowser();
        QTRY_VERIFY(!wait.reopening());
        QCOMPARE(wait.errorText(), QString("We couldn't open the browser."));
    }

    void closingTheWaitStopsPolling() {
        auto timers = std::make_shared<testsupport::ManualTimerSource>();
        int attempts = 0;
        ExternalLoginWait wait(
            QStringLiteral("Google"),
            [&]() -> QCoro::Task<ExternalLoginAttempt> {
                ++attempts;
                co_return ExternalLoginAttempt{true, {}};
            },
            []() -> QCoro::Task<> { co_return; }, timers, ExternalLoginTiming{});
        wait.start();
        // Closed before the first poll is due. The 200 s that follow would reach the polls and the
        // time-out, so no attempt and no pending call means that closing cancelled both.
        wait.close(false);
        timers->advance(200s);
        QCOMPARE(attempts, 0);
        QCOMPARE(timers->pendingCalls(), std::size_t(0));
    }

    void passwordConfirm() {
        QStringList tried;
        // The callback answers nullopt to accept the password and a text to reject it; tried keeps
        // the passwords that got that far.
        PasswordConfirmEntry entry(QStringLiteral("ana@x.es"),
                                   [&](QString password) -> QCoro::Task<std::optional<QString>> {
                                       tried << password;
                                       if (password == "right") {
                                           co_return std::nullopt;
                                       }
                                       co_return QStringLiteral("Invalid email or password");
                                   });
        QSignalSpy closed(&entry, &DialogEntry::closed);
        // An empty password is refused before the callback is reached, so it is missing from tried
        // at the end too.
        entry.submit(QString());
        QCOMPARE(entry.errorText(), QString("This field is required"));
        QVERIFY(tried.isEmpty());
        entry.edited();
        QVERIFY(entry.errorText().isEmpty());

        entry.submit(QStringLiteral("wrong"));
        QTRY_COMPARE(entry.errorText(), QString("Invalid email or password"));
        // A rejection must leave the entry open and idle, or the second submit below could not go
        // through.
        QVERIFY(!entry.submitting());
        QVERIFY(closed.isEmpty());

        entry.submit(QStringLiteral("right"));
        QTRY_COMPARE(closed.size(), 1);
        QCOMPARE(closed.first().at(0), QVariant(true));
        QCOMPARE(tried, (QStringList{"wrong", "right"}));
    }
};

// Runs with a core application only: the models need an event loop for their tasks, but no window
// system.
QTEST_GUILESS_MAIN(TstLoginForm)
#include "tst_login_form.moc"
