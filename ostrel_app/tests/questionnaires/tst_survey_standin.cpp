// The questionnaire providers against the real stand-in service, signed in through the real
// session manager: one user's data never reaches the next, a language switch reloads in the new
// language, and every demo module decodes into the models with nothing lost.

#include "ostrel_app/features/questionnaires/survey_providers.h"
#include "ostrel_app/features/rewards/rewards_providers.h"
#include "testsupport/manual_timer_source.h"
#include "testsupport/screen_data_fixture.h"
#include "testsupport/standin_app.h"

#include <nlohmann/json.hpp>

#include <QFile>
#include <QTest>

#include <algorithm>
#include <set>

using namespace ostrel::survey;
using testsupport::awaitTask;
using testsupport::nextTurns;

namespace {

using Json = nlohmann::ordered_json;

// The module id comes first and the wave id second, as in ModuleDetailKey{moduleId, waveId}
// further down; swapping the two numbers would still compile. Module 101 is also the one whose
// summary the owner() overload for module lists looks up.
const ModuleDetailKey kAccountSecurity{101, 1};

// Whose data a value is: the demo account ana has answered one question, completed the spring
// wave (two raffle entries) and so has nothing pending; a new participant has none of that.
QString owner(const SurveyWaves& waves) {
    // Entries and wave count must agree before a name is given. Two entries with one wave, for
    // example, falls through to "?", which settledFor() matches with neither user, so a
    // half-updated list makes a wait time out instead of passing.
    if (waves.entries == 2 && waves.waves.size() == 2) {
        return "ana";
    }
    return waves.entries == 0 && waves.waves.size() == 1 ? "participant" : "?";
}
QString owner(const QList<QuestionnaireModuleSummary>& modules) {
    for (const auto& module : modules) {
        if (module.id == "101") {
            // Ana has one answer stored in module 101 and a new participant has none. The count
            // tells users apart just until the participant answers something, which is why the
            // wave completion test reads the count itself instead of calling this.
            return module.answeredQuestions == 1   ? "ana"
                   : module.answeredQuestions == 0 ? "participant"
                                                   : "?";
        }
    }
    return "?";
}
QString owner(const SurveyModuleDetail& detail) {
    for (const auto& question : detail.questions) {
        // Question 1001 is the one ana has answered, so an empty userAnswer means a participant. A
        // detail without that question gives "?" and counts as nobody's.
        if (question.id == "1001") {
            return question.userAnswer.isEmpty() ? "participant" : "ana";
        }
    }
    return "?";
}
// With two possible values there is no "?" here: false reads as ana even when it simply means that
// nothing is pending. The wave completion test relies on that reading for a participant who has
// finished.
QString owner(bool pending) {
    return pending ? "participant" : "ana";
}

// The loading check matters because a reloading provider can still carry its previous value, as
// the language switch test shows. The owner() overloads have to be declared above this template:
// the calls inside are resolved from here, and argument-dependent lookup would not search this
// unnamed namespace for them.
template <typename V> bool settledFor(const V& state, const QString& who) {
    return state.hasValue() && !state.isLoading() && owner(state.value()) == who;
}

// Each recorded state is checked, including a loading one that still carries an old value; states
// without a value pass. An owner of "?" passes too, since just an exact match with who fails. A
// failing QVERIFY leaves this helper but not the calling test.
template <typename V> void verifyNeverShown(const std::vector<V>& shown, const QString& who) {
    for (const V& state : shown) {
        QVERIFY(!state.hasValue() || owner(state.value()) != who);
    }
}

// What the participant stores before the modules are read back: every answer kind, a typed
// value on a choice, matrix cells, dates and numbers, and choices that reveal and hide others.
struct Stored {
    // Passed to answerQuestion() by the decoding test. The wave completion test passes 1 directly,
    // so a row for another wave would need a change there.
    qint64 wave;
    qint64 module;
    // Filled by position: question id, chosen answer ids, matrix cell ids, typed values. The last
    // two lists pair with the answer ids by index, and either may be empty.
    SurveyAnswerRequest request;
};
// Rows must stay grouped by module, starting with 101. Both callers complete a module as soon as a
// row of the next one appears, so a row placed out of its group would be sent after its module was
// completed.
const QList<Stored>& storedAnswers() {
    // An empty string holds the place of a choice without typed text. In 1002 the values {"", "A
    // forum"} give nothing to 10021 and "A forum" to 10024; dropping the first entry would move
    // the text to the wrong choice.
    static const QList<Stored> answers = {
        {1, 101, {"1001", {10012}, {}, {}}},
        {1, 101, {"1002", {10021, 10024}, {}, {"", "A forum"}}},
        {1, 101, {"1003", {10031}, {}, {}}},
        {1, 101, {"1004", {10041, 10042}, {100411, 100422}, {}}},
        {1, 102, {"1011", {10111}, {}, {"3"}}},
        {1, 102, {"1012", {10121, 10122, 10123}, {}, {"2026-11-30", "2", "A USB disk"}}},
        {1, 102, {"1013", {10131}, {}, {}}},
        {1, 102, {"1014", {10141, 10142}, {101411, 101422}, {}}},
        {1, 103, {"1021", {10211}, {}, {}}},
        {1, 103, {"1022", {10222}, {}, {}}},
    };
    return answers;
}

// Lets seed values be compared with the models' strings whether the JSON holds a string or a
// number.
QString text(const Json& value) {
    if (value.is_null()) {
        return {};
    }
    // dump() on a string would keep the JSON quotes, so strings are taken out directly. A number
    // such as 101 becomes "101".
    return QString::fromStdString(value.is_string() ? value.get<std::string>() : value.dump());
}

// A seed text in one language ("" when absent).
QString localized(const Json& object, const char* key, const QString& language) {
    // The key is tested first because operator[] on a const JSON object has no defined result for
    // a missing key.
    if (!object.contains(key)) {
        return {};
    }
    const Json& value = object[key];
    // An object maps language codes to texts, and a language it lacks gives an empty string. A
    // value that is not an object is used for both languages.
    return value.is_object() ? text(value.value(language.toStdString(), Json())) : text(value);
}

// Keeps "no such key" apart from "key without text": a missing key gives no value, while a key
// holding null gives a present but empty string.
std::optional<QString> optionalText(const Json& object, const char* key) {
    return object.contains(key) ? std::optional<QString>(text(object[key])) : std::nullopt;
}

// What the demo holds, collected over every module read.
struct Coverage {
    // One instance is passed through the compareQuestion() calls of a whole run, so the sets grow
    // from module to module and are judged at the end of the test.
    std::set<SurveyQuestionType> questionTypes;
    std::set<SurveyWriteType> writeTypes;
    // The names must match the entries of kinds in everyDemoModuleDecodesWithoutLoss() letter for
    // letter, or a feature that was met is reported as missing.
    std::set<QString> seen; // named features
};

// Checks one decoded question against its seed entry and notes which features it had. A failed
// comparison returns from this function at once, leaving the rest unrecorded, so the caller has to
// look at currentTestFailed().
void compareQuestion(const Json& seed, const SurveyQuestion& decoded, const QString& language,
                     Coverage& coverage) {
    QCOMPARE(decoded.id, text(seed["id"]));
    QCOMPARE(decoded.internalId, text(seed["internalId"]));
    QCOMPARE(decoded.name, localized(seed, "name", language));
    QCOMPARE(decoded.description, localized(seed, "description", language));
    QCOMPARE(decoded.questionType, parseSurveyQuestionType(text(seed["questionType"])));
    // Both sides of the comparison above go through the same parser, so a type it does not know
    // would be unknown on both sides and match. This line catches that case.
    QVERIFY(decoded.questionType != SurveyQuestionType::unknown);
    QCOMPARE(decoded.rule, optionalText(seed, "rule"));
    // Compared before the loop because the loop uses one index for both lists.
    QCOMPARE(decoded.answers.size(), qsizetype(seed["answers"].size()));
    coverage.questionTypes.insert(decoded.questionType);
    if (decoded.rule) {
        coverage.seen.insert("question rule");
    }
    if (decoded.hidden) {
        coverage.seen.insert("hidden question");
    }
    for (qsizetype i = 0; i < decoded.answers.size(); ++i) {
        const Json& s = seed["answers"][i];
        const SurveyAnswer& d = decoded.answers.at(i);
        QCOMPARE(d.id, s["id"].get<qint64>());
        QCOMPARE(d.text, localized(s, "value", language));
        SurveyWriteType writeType = parseSurveyWriteType(text(s.value("writeType", Json())));
        // A choice that allows another value but names no write type of its own is expected to
        // decode as a text input. A write type given in the seed wins over allowOtherValue.
        if (writeType == SurveyWriteType::none && s.value("allowOtherValue", false)) {
            writeType = SurveyWriteType::text;
            coverage.seen.insert("free text on a choice");
        }
        QCOMPARE(d.writeType, writeType);
        // The seed has a single event per answer, so at most one of exclusive and terminates can
        // be expected to be true.
        QCOMPARE(d.exclusive, s.value("event", "") == "EXCLUDE");
        QCOMPARE(d.terminates, s.value("event", "") == "TERMINATE");
        QCOMPARE(d.required, s.value("required", false));
        // The seed's internalId has to be a number here, since get() throws for another type. The
        // expected side is wrapped in an optional, so a decoded answer that lost its option fails
        // instead of being skipped.
        QCOMPARE(d.option, std::optional<qint64>(s["internalId"].get<qint64>()));
        QCOMPARE(d.rule, optionalText(s, "rule"));
        // Answers without cells fall back to an empty array, so they are checked as well: the
        // decoded list must then be empty.
        const Json cells = s.value("answerMatrixOptions", Json::array());
        QCOMPARE(d.answerMatrixOptions.size(), qsizetype(cells.size()));
        for (qsizetype c = 0; c < d.answerMatrixOptions.size(); ++c) {
            QCOMPARE(d.answerMatrixOptions.at(c).id, cells[c]["id"].get<qint64>());
            QCOMPARE(d.answerMatrixOptions.at(c).option, cells[c]["internalId"].get<qint64>());
            const QString name = localized(cells[c], "name", language);
            // A cell without a name in this language must decode to no value, not to an empty
            // string; matrixColumnNames() is then what separates named from default columns below.
            QCOMPARE(d.answerMatrixOptions.at(c).name,
                     name.isEmpty() ? std::nullopt : std::optional<QString>(name));
        }
        coverage.writeTypes.insert(d.writeType);
        // std::pair deduces a bool and a const char* for each entry, whatever the length of its
        // text, which gives the braced list the one element type that the loop needs.
        for (const auto& [flag, name] :
             {std::pair{d.exclusive, "exclusive answer"},
              std::pair{d.terminates, "terminating answer"},
              std::pair{d.required, "required answer"}, std::pair{d.hidden, "hidden answer"},
              std::pair{d.rule.has_value(), "answer rule"}}) {
            if (flag) {
                coverage.seen.insert(name);
            }
        }
    }
    if (decoded.questionType == SurveyQuestionType::matrix) {
        coverage.seen.insert(decoded.matrixColumnNames() ? "named columns" : "default columns");
    }
    // Placeholders in the seed's texts of this language.
    if (localized(seed, "name", language).contains("$[")) {
        coverage.seen.insert("placeholder in a title");
    }
    if (localized(seed, "description", language).contains("$[")) {
        coverage.seen.insert("placeholder in a prompt");
    }
    // Placeholders are looked for in the seed text of the language being run, so each language
    // must contain its own title, prompt and answer placeholder.
    for (const Json& answer : seed["answers"]) {
        if (localized(answer, "value", language).contains("$[")) {
            coverage.seen.insert("placeholder in an answer");
        }
    }
}

// What was stored comes back as the question's answers.
void compareStored(const SurveyQuestion& decoded) {
    // A question the participant did not answer matches no row, and nothing is compared for it.
    // Rows are matched by question id alone, without wave or module.
    for (const Stored& stored : storedAnswers()) {
        if (stored.request.questionId != decoded.id) {
            continue;
        }
        QCOMPARE(decoded.userAnswer.size(), stored.request.answerIds.size());
        for (qsizetype i = 0; i < decoded.userAnswer.size(); ++i) {
            const SurveyUserAnswer& answer = decoded.userAnswer.at(i);
            // Order counts: the service has to return the choices in the order they were sent.
            QCOMPARE(answer.answerId, std::optional<qint64>(stored.request.answerIds.at(i)));
            if (!stored.request.matrixOptionIds.isEmpty()) {
                QCOMPARE(answer.matrixOptionId,
                         std::optional<qint64>(stored.request.matrixOptionIds.at(i)));
            }
            // value(i) gives an empty string past the end of the list, so rows with no typed
            // values need no special case; at(i) would fail there. For 1002, index 0 expects no
            // value and index 1 expects "A forum".
            const QString value = stored.request.values.value(i);
            QCOMPARE(answer.value, value.isEmpty() ? std::nullopt : std::optional<QString>(value));
        }
    }
}

// Gathers the column names, title, description and option texts of each question. A leftover "$["
// fails with the offending text as the message.
void verifyPlaceholdersResolved(const ModuleForm& form) {
    for (const ModuleQuestion& question : form.questions) {
        QStringList texts = question.columns;
        texts << question.title << question.description;
        for (const ModuleQuestionOption& option : question.options) {
            texts << option.text;
        }
        for (const QString& shown : texts) {
            QVERIFY2(!shown.contains("$["), qPrintable(shown));
        }
    }
}

} // namespace

// The tests share one running service and one parsed seed, while each builds its own app through
// newApp(). What a participant stores therefore stays in the service for later tests, and the
// sign-in at the start of each test decides whose data is seen.
class TstSurveyStandin : public QObject {
    Q_OBJECT

    testsupport::StandinService m_service;
    // Holds the settings files of the apps; the directory is removed when the test object is
    // destroyed.
    QTemporaryDir m_dir;
    Json m_seed;
    int m_apps = 0;

    // The app's container with nobody signed in; null when the session manager never settled.
    std::unique_ptr<ProviderContainer> newApp() {
        // The counter is raised first, giving p1.ini, p2.ini and so on. A shared file would let
        // one test start with the settings an earlier one had saved.
        auto prefs = std::make_shared<QSettings>(m_dir.filePath(QString("p%1.ini").arg(++m_apps)),
                                                 QSettings::IniFormat);
        auto app = testsupport::appContainerFor(m_service.base(), prefs,
                                                std::make_shared<testsupport::ManualTimerSource>());
        // Waits up to ten seconds for the session manager to finish starting. QVERIFY cannot be
        // used in a function that returns a value, so failure is reported as null and each caller
        // checks it.
        if (!QTest::qWaitFor([&] { return !app->notifier(authProvider).isLoading(); }, 10000)) {
            return nullptr;
        }
        return app;
    }

private slots:
    void initTestCase() {
        m_service.start();
        // Without OSTREL_SOURCE_DIR the path starts at the root and the open fails, which makes Qt
        // Test skip the test functions. Malformed JSON makes parse() throw.
        QFile seed(qEnvironmentVariable("OSTREL_SOURCE_DIR") + "/standin/seed/demo.json");
        QVERIFY(seed.open(QIODevice::ReadOnly));
        m_seed = Json::parse(seed.readAll().toStdString());
    }

    void eachUserSeesOnlyTheirOwnQuestionnaires_data() {
        // With closed screens the providers must be gone after sign-out. With open screens they
        // stay alive and have to replace their content in place.
        QTest::addColumn<bool>("screensStayOpen");
        QTest::newRow("screens closed before signing out") << false;
        QTest::newRow("screens open across sign-out and sign-in") << true;
    }
    void eachUserSeesOnlyTheirOwnQuestionnaires() {
        QFETCH(bool, screensStayOpen);
        auto app = newApp();
        QVERIFY(app);
        awaitTask(
            app->notifier(authProvider).login(testsupport::kDemoAna, testsupport::kDemoPassword));
        // The listeners write into these vectors by reference. They are declared before the
        // subscriptions, so they are destroyed after them.
        std::vector<AsyncValue<SurveyWaves>> waves;
        std::vector<AsyncValue<QList<QuestionnaireModuleSummary>>> modules;
        std::vector<AsyncValue<SurveyModuleDetail>> detail;
        std::vector<AsyncValue<bool>> pending;
        // Builds a fresh set of listeners on each call, so the closed-screens row can open the
        // same four screens again for the second user. Dropping the returned vector closes them.
        auto open = [&] {
            std::vector<ProviderSubscription> screens;
            screens.push_back(app->listen(
                questionnairesProvider(false), [&](const auto& v) { waves.push_back(v); }, true));
            screens.push_back(app->listen(
                moduleSummariesProvider(1), [&](const auto& v) { modules.push_back(v); }, true));
            screens.push_back(app->listen(
                moduleDetailProvider(kAccountSecurity), [&](const auto& v) { detail.push_back(v); },
                true));
            screens.push_back(app->listen(
                hasPendingModulesProvider, [&](const auto& v) { pending.push_back(v); }, true));
            return screens;
        };
        auto screens = open();
        QTRY_VERIFY(settledFor(app->read(questionnairesProvider(false)), "ana"));
        QTRY_VERIFY(settledFor(app->read(moduleSummariesProvider(1)), "ana"));
        QTRY_VERIFY(settledFor(app->read(moduleDetailProvider(kAccountSecurity)), "ana"));
        QTRY_VERIFY(settledFor(app->read(hasPendingModulesProvider), "ana"));

        // Ana's own values were recorded while she was signed in. Clearing them here makes the
        // later checks cover just what was shown from sign-out onwards.
        waves.clear();
        modules.clear();
        detail.clear();
        pending.clear();
        if (!screensStayOpen) {
            screens.clear();
            // Gives the event loop its turns before sign-out, so providers that lost their last
            // listener can be dropped first.
            nextTurns();
        }
        awaitTask(app->notifier(authProvider).logout());
        nextTurns();
        if (!screensStayOpen) {
            // Nothing of the signed-out user is kept.
            QVERIFY(!app->exists(questionnairesProvider(false)));
            QVERIFY(!app->exists(moduleSummariesProvider(1)));
            QVERIFY(!app->exists(moduleDetailProvider(kAccountSecurity)));
            QVERIFY(!app->exists(hasPendingModulesProvider));
        } else {
            // Lets the signed-out reloads end before the next sign-in, so that the second user
            // does not start in the middle of them.
            QTRY_VERIFY(!app->read(questionnairesProvider(false)).isLoading());
            QTRY_VERIFY(!app->read(hasPendingModulesProvider).isLoading());
            QTRY_VERIFY(!app->read(moduleDetailProvider(kAccountSecurity)).isLoading());
        }

        testsupport::signInExternalParticipant(*app, m_service, ExternalLoginType::google);
        if (!screensStayOpen) {
            screens = open();
        }
        QTRY_VERIFY(settledFor(app->read(questionnairesProvider(false)), "participant"));
        QTRY_VERIFY(settledFor(app->read(moduleSummariesProvider(1)), "participant"));
        QTRY_VERIFY(settledFor(app->read(moduleDetailProvider(kAccountSecurity)), "participant"));
        QTRY_VERIFY(settledFor(app->read(hasPendingModulesProvider), "participant"));
        // Checked after the waits above, so the records include the states passed through on the
        // way and not just the final ones. A loading state that still carried ana's data would
        // fail here.
        verifyNeverShown(waves, "ana");
        verifyNeverShown(modules, "ana");
        verifyNeverShown(detail, "ana");
        verifyNeverShown(pending, "ana");
    }

    // The open screens keep their value while the new language loads, then show it.
    void languageSwitchReloadsInTheNewLanguage() {
        auto app = newApp();
        QVERIFY(app);
        awaitTask(
            app->notifier(authProvider).login(testsupport::kDemoAna, testsupport::kDemoPassword));
        auto list = app->subscribe(questionnairesProvider(false));
        auto module = app->subscribe(moduleDetailProvider(kAccountSecurity));
        // value(0) gives a default wave for an empty list, so the title is empty instead of
        // failing while nothing is there.
        auto title = [&] {
            const auto state = app->read(questionnairesProvider(false));
            return state.hasValue() ? state.value().waves.value(0).title : QString();
        };
        auto moduleName = [&] {
            const auto state = app->read(moduleDetailProvider(kAccountSecurity));
            return state.hasValue() ? state.value().name : QString();
        };
        QTRY_COMPARE(title(), QString("Digital habits 2026"));
        QTRY_COMPARE(moduleName(), QString("Account security"));

        app->notifier(localeNotifierProvider).set(QLocale("es"));
        // No event loop turn passes between set() and this line, so the reload cannot have
        // finished yet. The next check then proves that the old title is still readable meanwhile.
        QVERIFY(app->read(questionnairesProvider(false)).isLoading());
        QCOMPARE(title(), QString("Digital habits 2026"));
        QTRY_COMPARE(title(), QString("Hábitos digitales 2026"));
        QTRY_COMPARE(moduleName(), QString("Seguridad de las cuentas"));
    }

    // Answers refresh the module cards; completing the last module refreshes the wave lists, the
    // pending notice follows them, and the rewards kept for the rewards tab reload without it.
    void completingAWaveRefreshesWhatDependsOnIt() {
        auto app = newApp();
        QVERIFY(app);
        testsupport::signInExternalParticipant(*app, m_service, ExternalLoginType::apple);
        auto dashboard = app->subscribe(hasPendingModulesProvider);
        auto moduleList = app->subscribe(moduleSummariesProvider(1));
        QTRY_VERIFY(settledFor(app->read(hasPendingModulesProvider), "participant"));
        {
            // The subscription ends with this block, like a tab being left. The checks after it
            // show that the provider is kept anyway, and that the giveaways provider was not
            // created along the way.
            auto rewardsTab = app->subscribe(userRedeemablesProvider);
            QTRY_VERIFY(!app->read(userRedeemablesProvider).isLoading());
            QCOMPARE(app->read(userRedeemablesProvider).value().totalBalance, 0.0);
        }
        nextTurns();
        QVERIFY(app->exists(userRedeemablesProvider));
        QVERIFY(!app->exists(userGiveawaysProvider));

        // Gives -1 while the list is loading or the module is missing, so that an old count is not
        // taken for the refreshed one and "not there" differs from zero answers. The cast is
        // needed because both returns must have the same type.
        auto answered = [&](const QString& moduleId) {
            const auto state = app->read(moduleSummariesProvider(1));
            for (const auto& module :
                 state.valueOrNone().value_or(QList<QuestionnaireModuleSummary>{})) {
                if (module.id == moduleId && !state.isLoading()) {
                    return module.answeredQuestions;
                }
            }
            return qint64(-1);
        };
        QTRY_COMPARE(answered("101"), qint64(0));
        const auto api = app->read(surveyApiProvider);
        awaitTask(api->answerQuestion(1, storedAnswers().first().request));
        refreshAfterAnswer(*app, 1);
        QTRY_COMPARE(answered("101"), qint64(1));

        // The loop starts at the first row again, so question 1001 is sent a second time. The
        // first row of 102 completes 101, the first row of 103 completes 102, and the loop then
        // stops before sending anything for 103.
        qint64 module = 101;
        for (const Stored& stored : storedAnswers()) {
            if (stored.module != module) {
                awaitTask(api->completeModule(1, module));
                refreshAfterModuleCompleted(*app, 1);
                module = stored.module;
            }
            if (stored.module == 103) {
                break;
            }
            awaitTask(api->answerQuestion(1, stored.request));
        }
        // Module 103 is finished with this single answer. It picks 10212 where the stored rows use
        // 10211, and question 1022 is left unanswered.
        const SurveyAnswerRequest finishHere{"1021", {10212}, {}, {}};
        awaitTask(api->answerQuestion(1, finishHere));
        // Two completed modules are not enough: the notice must stay until the third is completed.
        QVERIFY(settledFor(app->read(hasPendingModulesProvider), "participant"));
        awaitTask(api->completeModule(1, 103));
        refreshAfterModuleCompleted(*app, 1);

        QTRY_VERIFY(settledFor(app->read(hasPendingModulesProvider), "ana")); // none pending now
        // Nobody is subscribed to the rewards here. The balance going from 0 to 5 shows that the
        // refresh reached the kept provider.
        QTRY_VERIFY(!app->read(userRedeemablesProvider).isLoading());
        QCOMPARE(app->read(userRedeemablesProvider).value().totalBalance, 5.0);
        QVERIFY(!app->exists(userGiveawaysProvider)); // never shown: nothing to refresh
        QTRY_VERIFY(!app->read(moduleSummariesProvider(1)).isLoading());
        // Held in a local so that the list the loop walks over outlives the loop.
        const auto modules = app->read(moduleSummariesProvider(1));
        for (const auto& summary : modules.value()) {
            QVERIFY2(summary.completed, qPrintable(summary.id));
        }
    }

    // Every module of every demo wave, read back through the providers after a participant
    // answered the open wave, matches the seed field by field in both languages, and the demo
    // covers every question type, write type, answer kind and placeholder position.
    void everyDemoModuleDecodesWithoutLoss_data() {
        QTest::addColumn<QString>("language");
        QTest::newRow("en") << "en";
        QTest::newRow("es") << "es";
    }
    void everyDemoModuleDecodesWithoutLoss() {
        QFETCH(QString, language);
        auto app = newApp();
        QVERIFY(app);
        // Set before sign-in, so that the questionnaire data is first loaded in the language under
        // test.
        app->notifier(localeNotifierProvider).set(QLocale(language));
        testsupport::signInExternalParticipant(*app, m_service, ExternalLoginType::microsoft);
        const auto api = app->read(surveyApiProvider);
        // Zero means that no module has been started, so the first row completes nothing. Modules
        // 101 and 102 are completed when the next one begins; 103 gets its answers but is left
        // open.
        qint64 module = 0;
        for (const Stored& stored : storedAnswers()) {
            if (module != 0 && module != stored.module) {
                awaitTask(api->completeModule(1, module));
            }
            module = stored.module;
            awaitTask(api->answerQuestion(stored.wave, stored.request));
        }

        // New for each language row, so English and Spanish must each show every listed feature.
        Coverage coverage;
        // With true the list must be as long as the seed's. The tests above pass false, which
        // gives a new participant a single wave.
        const SurveyWaves waves = awaitTask(app->future(questionnairesProvider(true)));
        QCOMPARE(waves.waves.size(), qsizetype(m_seed["waves"].size()));
        int read = 0;
        for (const Json& seedWave : m_seed["waves"]) {
            const qint64 waveId = seedWave["id"].get<qint64>();
            const auto summaries = awaitTask(app->future(moduleSummariesProvider(waveId)));
            QCOMPARE(summaries.size(), qsizetype(seedWave["modules"].size()));
            for (const Json& seedModule : seedWave["modules"]) {
                const qint64 moduleId = seedModule["id"].get<qint64>();
                const SurveyModuleDetail detail =
                    awaitTask(app->future(moduleDetailProvider(ModuleDetailKey{moduleId, waveId})));
                QCOMPARE(detail.name, localized(seedModule, "name", language));
                QCOMPARE(detail.questions.size(), qsizetype(seedModule["questions"].size()));
                for (qsizetype i = 0; i < detail.questions.size(); ++i) {
                    compareQuestion(seedModule["questions"][i], detail.questions.at(i), language,
                                    coverage);
                    compareStored(detail.questions.at(i));
                    // The helpers return on failure but this function would go on. Stopping here
                    // keeps the first failure readable and logs which question it was.
                    if (QTest::currentTestFailed()) {
                        qWarning() << "module" << moduleId << "question" << i;
                        return;
                    }
                }
                // The comparisons above expect the decoded texts to equal the seed, placeholders
                // included. Replacing them is the job of buildModuleForm(), so the check is made
                // on its result.
                verifyPlaceholdersResolved(buildModuleForm(detail, language));
                ++read;
            }
        }
        // An empty seed would satisfy the size comparisons above with no module read; a fixed
        // count rules that out.
        QCOMPARE(read, 5);
        // The sets must be equal, so a type missing from the demo and a type not listed here both
        // fail.
        QCOMPARE(coverage.questionTypes,
                 (std::set<SurveyQuestionType>{
                     SurveyQuestionType::unique, SurveyQuestionType::multiple,
                     SurveyQuestionType::matrix, SurveyQuestionType::singleInput,
                     SurveyQuestionType::multiInput, SurveyQuestionType::externalList}));
        QCOMPARE(coverage.writeTypes,
                 (std::set<SurveyWriteType>{SurveyWriteType::none, SurveyWriteType::text,
                                            SurveyWriteType::numeric, SurveyWriteType::date}));
        const std::set<QString> kinds = {"question rule",           "hidden question",
                                         "free text on a choice",   "exclusive answer",
                                         "terminating answer",      "required answer",
                                         "hidden answer",           "answer rule",
                                         "named columns",           "default columns",
                                         "placeholder in a title",  "placeholder in a prompt",
                                         "placeholder in an answer"};
        QStringList missing;
        // Needs both ranges sorted the same way, which two std::set<QString> are. The result holds
        // names in kinds that were not seen; extra names in seen are ignored.
        std::ranges::set_difference(kinds, coverage.seen, std::back_inserter(missing));
        QVERIFY2(missing.isEmpty(), qPrintable("not in the demo: " + missing.join(", ")));
    }
};

// Runs with an event loop but no display, which is enough for the timers and tasks used here.
QTEST_GUILESS_MAIN(TstSurveyStandin)
#include "tst_survey_standin.moc"
