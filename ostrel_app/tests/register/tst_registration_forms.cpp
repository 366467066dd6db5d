// Registration and password-recovery forms: validation, the age rule and the state holders.

#include "ostrel_app/features/auth/auth_providers.h"
#include "ostrel_app/features/register/forgot_password_notifier.h"
#include "ostrel_app/features/register/register_form_notifier.h"
#include "ostrel_app/tests/register/fake_auth_api.h"
#include "testsupport/await_task.h"
#include "testsupport/manual_timer_source.h"

#include <QTest>

using testsupport::awaitTask;
using namespace std::chrono_literals;

namespace {

// A fixed date keeps the age cases from drifting. With it, a birth date of 14 March 2011 is
// exactly 15 years old and 15 March 2011 is one day short.
const QDate kToday(2026, 3, 14);

// Everything filled in correctly.
RegisterFormValues validValues() {
    // The starting point for the validation rows, most of which change one thing. It has to pass
    // by itself, or its own messages would turn up in the rows that edit something else.
    RegisterFormValues v;
    v.firstName = QStringLiteral("Ana");
    v.lastName = QStringLiteral("García López");
    v.email = QStringLiteral("ana@example.org");
    v.birthDate = QDate(1990, 5, 6);
    v.password = QStringLiteral("Abcdef1!");
    v.repeatPassword = QStringLiteral("Abcdef1!");
    // The four boxes share one consent message, so clearing a single one is enough to bring it up.
    v.privacyAccepted = v.cookiesAccepted = v.termsAccepted = v.ageConfirmed = true;
    return v;
}

// Field name -> message, for the fields that have one.
using Messages = QMap<QString, QString>;
// Fields without a message are left out of the map. Comparing whole maps therefore also catches a
// message on a field that should have none.
Messages messages(const RegisterFormErrors& e) {
    QMap<QString, QString> out;
    const auto put = [&](const char* name, const std::optional<QString>& text) {
        if (text) {
            out.insert(QString::fromLatin1(name), *text);
        }
    };
    put("firstName", e.firstName);
    put("lastName", e.lastName);
    put("email", e.email);
    put("birthDate", e.birthDate);
    put("password", e.password);
    put("repeatPassword", e.repeatPassword);
    put("consent", e.consent);
    return out;
}

using Edit = std::function<void(RegisterFormValues&)>;

// The kinds of outcome the forms have to tell apart. A data row names one and arm() turns it into
// a thrown exception.
enum class Failure { none, emailTaken, apiWithMessage, apiWithoutMessage, network, other };

// Replaces the fake's fail callback, so it can be called again in the middle of a test. The fake
// records a request before it runs the callback, which is why tests can still see what was sent by
// a call that failed.
void arm(FakeAuthApi& api, Failure failure) {
    switch (failure) {
    case Failure::none:
        // An empty callback makes the fake's calls succeed.
        api.fail = nullptr;
        break;
    case Failure::emailTaken:
        api.fail = [] { throw EmailAlreadyRegisteredException("taken"); };
        break;
    case Failure::apiWithMessage:
        api.fail = [] { throw ostrel::ApiException(400, QStringLiteral("Name is too long")); };
        break;
    case Failure::apiWithoutMessage:
        // Carries a status but no text, which makes the form choose its own wording or show none.
        api.fail = [] { throw ostrel::ApiException(500, std::nullopt); };
        break;
    case Failure::network:
        api.fail = [] {
            throw ostrel::NetworkException(QStringLiteral("http://x/api"), QStringLiteral("down"));
        };
        break;
    case Failure::other:
        api.fail = [] { throw std::runtime_error("boom"); };
        break;
    }
}

// A container whose forms talk to the fake service and whose timers move on command.
struct Fixture {
    // The order of the members matters: they are initialised as declared, and the container copies
    // the api and timers pointers. Declared after it, they would not exist yet when it is built.
    std::shared_ptr<FakeAuthApi> api = std::make_shared<FakeAuthApi>();
    std::shared_ptr<testsupport::ManualTimerSource> timers =
        std::make_shared<testsupport::ManualTimerSource>();
    // The overrides replace the service, the clock behind the timers and today's date. The casts
    // give each pointer the base type that its provider holds.
    ProviderContainer container{ProviderContainer::Options{
        {authApiProvider.overrideWithValue(std::static_pointer_cast<AuthApi>(api)),
         timerSourceProvider.overrideWithValue(std::static_pointer_cast<TimerSource>(timers)),
         registrationTodayProvider.overrideWithValue(
             std::function<QDate()>([] { return kToday; }))},
        {}}};
};

} // namespace

// These let addColumn() and QFETCH carry the types. The macro specialises a Qt template, so it has
// to stand outside any namespace, although Edit and Failure are declared inside one.
Q_DECLARE_METATYPE(Edit)
Q_DECLARE_METATYPE(Failure)
Q_DECLARE_METATYPE(std::function<void()>)

class TstRegistrationForms : public QObject {
    Q_OBJECT

private slots:
    void validation_data() {
        QTest::addColumn<Edit>("edit");
        QTest::addColumn<Messages>("expected");

        using M = Messages;
        QTest::newRow("all valid") << Edit([](RegisterFormValues&) {}) << M{};
        // Seven messages together show that validation does not stop at the first problem. Both
        // passwords are empty and so equal, yet the repeat field asks to be filled in instead of
        // passing as a match.
        QTest::newRow("empty form: every field at once")
            << Edit([](RegisterFormValues& v) { v = RegisterFormValues{}; })
            << M{{"firstName", "Enter your first name"},
                 {"lastName", "Enter your last name"},
                 {"email", "Enter your email"},
                 {"birthDate", "Enter your date of birth"},
                 {"password", "Enter your password"},
                 {"repeatPassword", "Repeat the password"},
                 {"consent", "You must accept all the terms to continue"}};
        // A tab counts as blank just like spaces. The three fields left alone stay valid, so no
        // other message may appear.
        QTest::newRow("blank names and e-mail count as empty")
            << Edit([](RegisterFormValues& v) {
                   v.firstName = "  ";
                   v.lastName = "\t";
                   v.email = "   ";
               })
            << M{{"firstName", "Enter your first name"},
                 {"lastName", "Enter your last name"},
                 {"email", "Enter your email"}};
        QTest::newRow("e-mail is trimmed before the format check")
            << Edit([](RegisterFormValues& v) { v.email = "  ana@example.org "; }) << M{};
        QTest::newRow("e-mail without a dot after @")
            << Edit([](RegisterFormValues& v) { v.email = "ana@example"; })
            << M{{"email", "Enter a valid email"}};
        QTest::newRow("e-mail with two @")
            << Edit([](RegisterFormValues& v) { v.email = "ana@ex@ample.org"; })
            << M{{"email", "Enter a valid email"}};
        QTest::newRow("e-mail with an inner space")
            << Edit([](RegisterFormValues& v) { v.email = "ana maria@example.org"; })
            << M{{"email", "Enter a valid email"}};
        // The limit includes the birthday itself: from 14 March 2011 to 14 March 2026 is 15 full
        // years, which is enough.
        QTest::newRow("exactly 15 today")
            << Edit([](RegisterFormValues& v) { v.birthDate = QDate(2011, 3, 14); }) << M{};
        QTest::newRow("one day short of 15")
            << Edit([](RegisterFormValues& v) { v.birthDate = QDate(2011, 3, 15); })
            << M{{"birthDate", "You must be at least 15 years old to register"}};
        // An age of zero gets the age message, not the one for a missing date.
        QTest::newRow("born today")
            << Edit([](RegisterFormValues& v) { v.birthDate = kToday; })
            << M{{"birthDate", "You must be at least 15 years old to register"}};
        // Both fields are changed together, so they still match and the only message is the one
        // about the requirements.
        QTest::newRow("password missing a special character")
            << Edit([](RegisterFormValues& v) { v.password = v.repeatPassword = "Abcdef1x"; })
            << M{{"password", "The password doesn't meet all the requirements"}};
        QTest::newRow("repeat differs")
            << Edit([](RegisterFormValues& v) { v.repeatPassword = "Abcdef1?"; })
            << M{{"repeatPassword", "Passwords don't match"}};
        QTest::newRow("repeat is compared as typed, spaces included")
            << Edit([](RegisterFormValues& v) { v.repeatPassword = "Abcdef1! "; })
            << M{{"repeatPassword", "Passwords don't match"}};
        QTest::newRow("one consent missing")
            << Edit([](RegisterFormValues& v) { v.cookiesAccepted = false; })
            << M{{"consent", "You must accept all the terms to continue"}};
        // The age checkbox belongs to the consents. The birth date is still valid here, so the
        // message comes from the box and not from the age rule.
        QTest::newRow("age not confirmed")
            << Edit([](RegisterFormValues& v) { v.ageConfirmed = false; })
            << M{{"consent", "You must accept all the terms to continue"}};
    }
    void validation() {
        QFETCH(Edit, edit);
        QFETCH(Messages, expected);
        RegisterFormValues values = validValues();
        // The edit works on a fresh copy each time, so rows do not affect one another.
        edit(values);
        QCOMPARE(messages(validateRegisterForm(values, kToday)), expected);
    }

    void ageInYears_data() {
        QTest::addColumn<QDate>("birth");
        QTest::addColumn<QDate>("today");
        QTest::addColumn<int>("years");

        QTest::newRow("birthday today") << QDate(2000, 6, 10) << QDate(2015, 6, 10) << 15;
        // The years differ by 15, but 11 June has not been reached on 10 June, so one is taken off
        // and 14 is left.
        QTest::newRow("birthday tomorrow") << QDate(2000, 6, 11) << QDate(2015, 6, 10) << 14;
        // Day 1 is before day 30, yet the birthday is still to come because July follows June.
        // Comparing days without months would give 15.
        QTest::newRow("birthday next month") << QDate(2000, 7, 1) << QDate(2015, 6, 30) << 14;
        // The reverse case: day 31 is after day 1, but May is already over, so the full 15 years
        // count.
        QTest::newRow("birthday last month") << QDate(2000, 5, 31) << QDate(2015, 6, 1) << 15;
        // In a year without 29 February the birthday counts from 1 March: 28 February 2015 still
        // gives 14 and the next day gives 15.
        QTest::newRow("29 February, non-leap 28 February")
            << QDate(2000, 2, 29) << QDate(2015, 2, 28) << 14;
        QTest::newRow("29 February, non-leap 1 March")
            << QDate(2000, 2, 29) << QDate(2015, 3, 1) << 15;
        QTest::newRow("29 February, leap year") << QDate(2000, 2, 29) << QDate(2016, 2, 29) << 16;
        QTest::newRow("new year's eve") << QDate(2000, 12, 31) << QDate(2015, 12, 30) << 14;
    }
    void ageInYears() {
        QFETCH(QDate, birth);
        QFETCH(QDate, today);
        QFETCH(int, years);
        // The leading :: is needed because the test slot has the same name and would hide the free
        // function.
        QCOMPARE(::ageInYears(birth, today), years);
    }

    void typedDate_data() {
        QTest::addColumn<QString>("day");
        QTest::addColumn<QString>("month");
        QTest::addColumn<QString>("year");
        QTest::addColumn<QDate>("date"); // invalid: none

        QTest::newRow("padded") << "06"
                                << "05"
                                << "1990" << QDate(1990, 5, 6);
        QTest::newRow("single digits") << "6"
                                       << "5"
                                       << "1990" << QDate(1990, 5, 6);
        // The day is checked against the month: 31 is a possible day, but April has 30.
        QTest::newRow("31 April") << "31"
                                  << "04"
                                  << "1990" << QDate();
        QTest::newRow("29 February, non-leap") << "29"
                                               << "02"
                                               << "2001" << QDate();
        QTest::newRow("29 February, leap") << "29"
                                           << "02"
                                           << "2000" << QDate(2000, 2, 29);
        QTest::newRow("month 13") << "01"
                                  << "13"
                                  << "1990" << QDate();
        // A short year is not completed to 1990; it gives no date.
        QTest::newRow("two-digit year") << "01"
                                        << "01"
                                        << "90" << QDate();
        // 199 could be read as a year of its own, so without this rule a date would appear while
        // the participant is still typing.
        QTest::newRow("year being typed") << "01"
                                          << "01"
                                          << "199" << QDate();
        QTest::newRow("empty day") << ""
                                   << "01"
                                   << "1990" << QDate();
        // One letter spoils the whole field; the leading 0 is not used by itself.
        QTest::newRow("letters") << "0a"
                                 << "01"
                                 << "1990" << QDate();
    }
    void typedDate() {
        QFETCH(QString, day);
        QFETCH(QString, month);
        QFETCH(QString, year);
        QFETCH(QDate, date);
        // No result is turned into an invalid QDate, which is how the table writes "none". The ::
        // picks the free function over this slot.
        QCOMPARE(::typedDate(day, month, year).value_or(QDate()), date);
    }

    // An invalid form is not sent; the messages show until the next edit.
    void invalidFormMakesNoCall() {
        Fixture f;
        RegisterFormNotifier& form = f.container.notifier(registerFormProvider);
        bool succeeded = false;
        // Submitted without typing anything, so validation stops it. The callback must stay silent
        // and the fake must have no record of a call.
        awaitTask(form.submit([&] { succeeded = true; }));
        QVERIFY(f.api->registrations.empty());
        QVERIFY(!succeeded);
        QCOMPARE(f.container.read(registerFormProvider).errors.email,
                 std::optional<QString>("Enter your email"));
        QVERIFY(!f.container.read(registerFormProvider).loading);

        RegisterFormValues values;
        // The other fields are still empty, yet their messages go too: an edit clears the messages
        // and does not validate again.
        values.firstName = "A";
        form.setValues(values);
        QVERIFY(f.container.read(registerFormProvider).errors.isEmpty());
    }

    // What is sent: trimmed e-mail and names, passwords exactly as typed.
    void successSendsTrimmedValuesAndEmptiesTheForm() {
        Fixture f;
        RegisterFormNotifier& form = f.container.notifier(registerFormProvider);
        RegisterFormValues values = validValues();
        values.firstName = " Ana ";
        values.lastName = " García López  ";
        values.email = " ana@example.org ";
        // The spaces are part of the password. Both fields carry the same ones, so the comparison
        // passes and they must reach the service unchanged.
        values.password = values.repeatPassword = " Abcdef1! ";
        form.setValues(values);
        bool succeeded = false;
        // Runs inside submit(), before the awaited task ends. A failing check leaves just this
        // lambda, so succeeded stays false and the check after the call fails as well.
        awaitTask(form.submit([&] {
            // The form is already empty when the dialog opens.
            QVERIFY(f.container.read(registerFormProvider).values == RegisterFormValues{});
            succeeded = true;
        }));
        QVERIFY(succeeded);
        QCOMPARE(f.api->registrations.size(), std::size_t(1));
        const auto& sent = f.api->registrations.front();
        QCOMPARE(sent.birthdate, QDate(1990, 5, 6));
        QCOMPARE(sent.email, QString("ana@example.org"));
        QCOMPARE(sent.name, QString("Ana"));
        QCOMPARE(sent.surname, QString("García López"));
        QCOMPARE(sent.password, QString(" Abcdef1! "));
        QCOMPARE(sent.repeatPassword, QString(" Abcdef1! "));

        // The values are gone but the success message stays in the state after submit() has
        // returned.
        const RegisterFormState state = f.container.read(registerFormProvider);
        QVERIFY(!state.loading);
        QVERIFY(state.errors.isEmpty());
        QCOMPARE(state.successMessage,
                 std::optional<QString>("Account created. You can sign in now."));
    }

    void failures_data() {
        QTest::addColumn<Failure>("failure");
        QTest::addColumn<QString>("emailError");
        QTest::addColumn<QString>("errorMessage");

        const QString taken = "An account with this email already exists";
        const QString fallback = "We couldn't complete the registration. Please try again.";
        // The only row with text in both columns: the same sentence appears at the e-mail field
        // and as the general message.
        QTest::newRow("e-mail taken marks the field too") << Failure::emailTaken << taken << taken;
        QTest::newRow("service message shown as is") << Failure::apiWithMessage << ""
                                                     << "Name is too long";
        QTest::newRow("service error without message")
            << Failure::apiWithoutMessage << "" << fallback;
        // The exception's own text, "down", must not reach the participant; the general sentence
        // is expected.
        QTest::newRow("network failure") << Failure::network << "" << fallback;
        QTest::newRow("anything else") << Failure::other << "" << fallback;
    }
    // A failed registration keeps what was typed, so the participant can fix and resend.
    void failures() {
        QFETCH(Failure, failure);
        QFETCH(QString, emailError);
        QFETCH(QString, errorMessage);
        Fixture f;
        arm(*f.api, failure);
        RegisterFormNotifier& form = f.container.notifier(registerFormProvider);
        form.setValues(validValues());
        bool succeeded = false;
        awaitTask(form.submit([&] { succeeded = true; }));
        QVERIFY(!succeeded);
        const RegisterFormState state = f.container.read(registerFormProvider);
        QVERIFY(!state.loading);
        // The whole form is compared, passwords included, so nothing has to be typed again.
        QCOMPARE(state.values, validValues());
        // No message becomes an empty string here, which is how the table writes it.
        QCOMPARE(state.errors.email.value_or(""), emailError);
        QCOMPARE(state.errorMessage.value_or(""), errorMessage);
        QVERIFY(!state.successMessage);
    }

    // The form outlives its page; only reset() empties it.
    void formIsKeptUntilReset() {
        Fixture f;
        {
            // Stands for an open page. It ends with the block, while the values were set when it
            // was still listening.
            ProviderSubscription page = f.container.listen(
                registerFormProvider, [](const RegisterFormState&) {}, false);
            f.container.notifier(registerFormProvider).setValues(validValues());
        }
        QTest::qWait(20); // an auto-dispose provider would be gone by now
        QVERIFY(f.container.exists(registerFormProvider));
        QCOMPARE(f.container.read(registerFormProvider).values, validValues());
        // Compared with a default state afterwards, so messages and the loading flag must be
        // cleared along with the values.
        f.container.notifier(registerFormProvider).reset();
        QCOMPARE(f.container.read(registerFormProvider), RegisterFormState{});
    }

    void externalSignInErrors_data() {
        QTest::addColumn<Failure>("failure");
        QTest::addColumn<QString>("errorMessage");

        // A sign-in that finishes leaves no message behind.
        QTest::newRow("finished") << Failure::none << "";
        QTest::newRow("service message") << Failure::apiWithMessage << "Name is too long";
        QTest::newRow("network") << Failure::network
                                 << "Couldn't reach the server. Check your connection and try "
                                    "again.";
        QTest::newRow("anything else")
            << Failure::other << "We couldn't complete the sign-in. Please try again.";
    }
    void externalSignInErrors() {
        QFETCH(Failure, failure);
        QFETCH(QString, errorMessage);
        Fixture f;
        arm(*f.api, failure);
        RegisterFormNotifier& form = f.container.notifier(registerFormProvider);
        std::optional<ExternalLoginType> started;
        bool loadingWhileRunning = false;
        // The captures of a coroutine lambda live in the lambda object, not in the running task.
        // As a named local, flow outlives the awaited call and its references stay valid.
        auto flow = [&](ExternalLoginType type) -> QCoro::Task<bool> {
            started = type;
            // Has to be read from inside the flow, since the loading flag is already off again
            // once submitExternal() has returned.
            loadingWhileRunning = f.container.read(registerFormProvider).loading;
            // The fake's callback is used here just as a source of exceptions; no service call is
            // made. What it throws reaches the form through the task.
            if (f.api->fail) {
                f.api->fail();
            }
            co_return true;
        };
        awaitTask(form.submitExternal(ExternalLoginType::apple, flow));
        QCOMPARE(started, std::optional<ExternalLoginType>(ExternalLoginType::apple));
        QVERIFY(loadingWhileRunning);
        const RegisterFormState state = f.container.read(registerFormProvider);
        QVERIFY(!state.loading);
        QCOMPARE(state.errorMessage.value_or(""), errorMessage);
    }

    // The external sign-in state travels in the browser URL, the polled path and possibly a
    // reply text: a failure is logged by kind and status only.
    void externalSignInFailuresLogNoState_data() {
        QTest::addColumn<std::function<void()>>("fail");
        QTest::addColumn<QString>("kind");

        // Each row puts the marker text where that kind of failure would carry it: the browser
        // address, the request path together with its error text, or the reply.
        QTest::newRow("browser") << std::function<void()>([] {
            throw ExternalLoginBrowserException("https://idp.test/authorize?state=STATE-SECRET");
        }) << "ExternalLoginBrowserException";
        QTest::newRow("polling") << std::function<void()>([] {
            throw ostrel::NetworkException("http://x/api/v1/auth/user-logged/STATE-SECRET",
                                           "Error transferring /auth/user-logged/STATE-SECRET");
        }) << "NetworkException";
        // The status is expected in the log and the reply text is not, although elsewhere the form
        // shows such a text to the participant.
        QTest::newRow("reply text") << std::function<void()>([] {
            throw ostrel::ApiException(500, QStringLiteral("no client for STATE-SECRET"));
        }) << "ApiException 500";
        QTest::newRow("anything else")
            << std::function<void()>([] { throw std::runtime_error("unexpected STATE-SECRET"); })
            << "runtime_error";
    }
    void externalSignInFailuresLogNoState() {
        QFETCH(std::function<void()>, fail);
        QFETCH(QString, kind);
        Fixture f;
        // A message handler is a plain function pointer, so the lambda cannot capture and needs a
        // static list. The list survives from row to row, which is why it is cleared first.
        static QStringList log;
        log.clear();
        const QtMessageHandler previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext&, const QString& line) { log.append(line); });
        auto flow = [fail](ExternalLoginType) -> QCoro::Task<bool> {
            fail();
            co_return true;
        };
        awaitTask(f.container.notifier(registerFormProvider)
                      .submitExternal(ExternalLoginType::google, flow));
        // Restored before the checks, because a failing check returns at once and would leave the
        // handler in place for the tests that follow.
        qInstallMessageHandler(previous);

        const QString all = log.join('\n');
        QVERIFY2(!all.contains("STATE-SECRET"), qPrintable(all));
        // Makes sure that something was logged: an empty log would also pass the check for the
        // marker.
        QVERIFY2(all.contains("[ExternalLogin] Google start failed: " + kind), qPrintable(all));
        QVERIFY(!f.container.read(registerFormProvider).errorMessage.value_or("").isEmpty());
    }

    void recoveryInputErrors_data() {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("emailError");
        QTest::addColumn<QString>("errorMessage");

        // An empty address marks the field, while a malformed one gives the general message.
        // Exactly one of the two texts is expected in each row.
        QTest::newRow("empty") << ""
                               << "Enter your email"
                               << "";
        QTest::newRow("malformed") << "ana@example"
                                   << ""
                                   << "Enter a valid email";
        // Sent as typed: surrounding spaces make it malformed.
        QTest::newRow("not trimmed") << " ana@example.org"
                                     << ""
                                     << "Enter a valid email";
    }
    // Bad input never reaches the service.
    void recoveryInputErrors() {
        QFETCH(QString, email);
        QFETCH(QString, emailError);
        QFETCH(QString, errorMessage);
        Fixture f;
        // Keeps the provider alive for the whole test. Without a listener it could be dropped and
        // the typed e-mail lost before submit() runs.
        ProviderSubscription page =
            f.container.listen(forgotPasswordFormProvider, [](const ForgotPasswordState&) {});
        ForgotPasswordNotifier& form = f.container.notifier(forgotPasswordFormProvider);
        form.setEmail(email);
        QVERIFY(!awaitTask(form.submit()));
        QVERIFY(f.api->resetRequests.empty());
        const ForgotPasswordState state = f.container.read(forgotPasswordFormProvider);
        QCOMPARE(state.emailError.value_or(""), emailError);
        QCOMPARE(state.errorMessage.value_or(""), errorMessage);
        QVERIFY(!state.loading && !state.sent);
    }

    // A shown message clears itself after 4 s; a newer one gets its own full 4 s.
    void recoveryErrorClearsAfterFourSeconds() {
        Fixture f;
        ProviderSubscription page =
            f.container.listen(forgotPasswordFormProvider, [](const ForgotPasswordState&) {});
        ForgotPasswordNotifier& form = f.container.notifier(forgotPasswordFormProvider);
        const auto message = [&] {
            return f.container.read(forgotPasswordFormProvider).errorMessage.value_or("");
        };
        form.setEmail("bad");
        awaitTask(form.submit());
        QCOMPARE(message(), QString("Enter a valid email"));
        // The first message was due to clear at 4 s and the time is now 3 s.
        f.timers->advance(3s);

        arm(*f.api, Failure::apiWithMessage);
        form.setEmail("ana@example.org");
        awaitTask(form.submit());
        // The second message starts at 3 s and is due at 7 s. The next step goes to 6.999 s, past
        // the first deadline, and the last millisecond completes the four seconds.
        QCOMPARE(message(), QString("Name is too long"));
        f.timers->advance(3999ms); // the first timer would have fired by now
        QCOMPARE(message(), QString("Name is too long"));
        f.timers->advance(1ms);
        QCOMPARE(message(), QString());
        // The replaced timer must not be left waiting either.
        QCOMPARE(f.timers->pendingCalls(), std::size_t(0));
    }

    void recoveryOutcomes_data() {
        QTest::addColumn<Failure>("failure");
        QTest::addColumn<bool>("sent");
        QTest::addColumn<QString>("errorMessage");

        QTest::newRow("sent") << Failure::none << true << "";
        QTest::newRow("service message") << Failure::apiWithMessage << false << "Name is too long";
        // Unlike registration, this form has no general sentence for such failures: the message
        // stays empty and sent stays false.
        QTest::newRow("service error without message") << Failure::apiWithoutMessage << false << "";
        QTest::newRow("network error shows nothing") << Failure::network << false << "";
    }
    void recoveryOutcomes() {
        QFETCH(Failure, failure);
        QFETCH(bool, sent);
        QFETCH(QString, errorMessage);
        Fixture f;
        arm(*f.api, failure);
        ProviderSubscription page =
            f.container.listen(forgotPasswordFormProvider, [](const ForgotPasswordState&) {});
        ForgotPasswordNotifier& form = f.container.notifier(forgotPasswordFormProvider);
        form.setEmail("ana@example.org");
        QCOMPARE(awaitTask(form.submit()), sent);
        // The request is expected in the failing rows too, since the fake records it before
        // throwing. A single entry also shows that nothing was sent twice.
        QCOMPARE(f.api->resetRequests, std::vector<QString>{"ana@example.org"});
        const ForgotPasswordState state = f.container.read(forgotPasswordFormProvider);
        QVERIFY(!state.loading);
        QCOMPARE(state.sent, sent);
        QCOMPARE(state.errorMessage.value_or(""), errorMessage);
    }

    // Leaving the page drops the form and its message timer.
    void recoveryFormIsFreshOnEveryVisit() {
        Fixture f;
        {
            ProviderSubscription page =
                f.container.listen(forgotPasswordFormProvider, [](const ForgotPasswordState&) {});
            ForgotPasswordNotifier& form = f.container.notifier(forgotPasswordFormProvider);
            form.setEmail("bad");
            awaitTask(form.submit());
            // Shows that the clearing timer is running before the page is left; otherwise the zero
            // further down would prove nothing.
            QCOMPARE(f.timers->pendingCalls(), std::size_t(1));
        }
        // The provider is dropped on a later turn of the event loop, not when the subscription
        // ends, so the test has to wait for it.
        QTRY_VERIFY(!f.container.exists(forgotPasswordFormProvider));
        // The waiting timer must go with the form, or it would fire later for a form that no
        // longer exists.
        QCOMPARE(f.timers->pendingCalls(), std::size_t(0));
        ProviderSubscription again =
            f.container.listen(forgotPasswordFormProvider, [](const ForgotPasswordState&) {});
        // Equal to a default state, so neither the typed "bad" nor its message comes back with the
        // new visit.
        QCOMPARE(f.container.read(forgotPasswordFormProvider), ForgotPasswordState{});
    }
};

// No window is needed because the forms are tested through their state; the event loop is still
// there for the tasks and the delayed disposal.
QTEST_GUILESS_MAIN(TstRegistrationForms)
#include "tst_registration_forms.moc"
