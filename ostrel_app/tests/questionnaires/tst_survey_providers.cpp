// The questionnaire providers against a canned service: what they ask for under which session,
// what each screen is shown across token, language and user changes, what is kept per screen,
// and the pending-survey check over wave lists.

#include "ostrel_app/features/questionnaires/survey_providers.h"
#include "testsupport/await_task.h"
#include "testsupport/screen_data_fixture.h"

#include <QTest>

using namespace std::chrono_literals;
using namespace ostrel::survey;
using testsupport::nextTurns;
using testsupport::ScreenDataFixture;

namespace {

// The values travel through int test columns, and the names array in
// anotherUserNeverSeesThePreviousValue_data is indexed by them, so their order and the first and
// last entries matter.
enum Which { currentWaves, allWaves, waveModules, moduleDetail, pendingCheck };

// Calls f with the provider a row names. Wave 7, module 5.
template <typename F> void withProvider(int which, F&& f) {
    // The providers have different types, so f is a generic lambda that is compiled once for each
    // of them; its body may use only what all of them offer.
    switch (which) {
    case currentWaves:
        return f(questionnairesProvider(false));
    case allWaves:
        return f(questionnairesProvider(true));
    case waveModules:
        return f(moduleSummariesProvider(7));
    case moduleDetail:
        // The key takes the module first and the wave second: {5, 7} is requested as
        // /survey/waves/7/module/5.
        return f(moduleDetailProvider(ModuleDetailKey{5, 7}));
    default:
        return f(hasPendingModulesProvider);
    }
}

// What the service sends under a tag: "A" has a completed wave, anything else has not.
void serve(ScreenDataFixture& f, const QString& tag) {
    // The tag ends up in every name, so a value shows which reply it came from. The pending check
    // has no name to show, so the tag also decides the wave's status.
    const QByteArray status = tag == "A" ? "COMPLETED" : "PENDING";
    f.answer("/survey/waves", 200,
             R"({"result":{"waves":[{"id":7,"name":"W-)" + tag.toUtf8() + R"(","status":")" +
                 status + R"(","numModules":2}],"entries":1}})");
    f.answer("/survey/waves/7/modules", 200,
             R"({"result":[{"id":5,"name":"M-)" + tag.toUtf8() + R"("}]})");
    f.answer("/survey/waves/7/module/5", 200,
             R"({"result":{"id":5,"name":"D-)" + tag.toUtf8() + R"(","questions":[]}})");
}

// Sets the same failure on all three routes, so a test need not know which one its provider asks.
void serveStatus(ScreenDataFixture& f, int status, const QByteArray& body) {
    for (const char* path :
         {"/survey/waves", "/survey/waves/7/modules", "/survey/waves/7/module/5"}) {
        f.answer(QString::fromLatin1(path), status, body);
    }
}

// The fingerprint overloads reduce each provider's value to one comparable text, which lets the
// same test body serve all of them. An empty list gives a null text that matches no tag.
QString fingerprint(const SurveyWaves& value) {
    return value.waves.isEmpty() ? QString() : value.waves.first().title;
}
QString fingerprint(const QList<QuestionnaireModuleSummary>& value) {
    return value.isEmpty() ? QString() : value.first().title;
}
QString fingerprint(const SurveyModuleDetail& value) {
    return value.name;
}
// A bool carries no tag, so replies "A" and "B" are told apart as "none pending" and "pending".
QString fingerprint(bool pending) {
    return pending ? "pending" : "none pending";
}

QString expectedFingerprint(int which, const QString& tag) {
    switch (which) {
    case currentWaves:
    case allWaves:
        return "W-" + tag;
    case waveModules:
        return "M-" + tag;
    case moduleDetail:
        return "D-" + tag;
    default:
        // Follows serve(): only "A" has a completed wave, and one completed wave means nothing is
        // pending.
        return fingerprint(tag != "A");
    }
}

// The request a row's provider makes: path and query.
QPair<QString, QString> expectedRequest(int which) {
    switch (which) {
    case allWaves:
        return {"/api/v1/survey/waves", "showExpired=true"};
    case waveModules:
        return {"/api/v1/survey/waves/7/modules", ""};
    case moduleDetail:
        return {"/api/v1/survey/waves/7/module/5", ""};
    // Covers currentWaves and pendingCheck alike, because the pending check makes no request of
    // its own but waits for the current wave list.
    default:
        return {"/api/v1/survey/waves", "showExpired=false"};
    }
}

// A reloading state still holds its last value, so a matching value alone does not show that the
// load is over; isLoading has to be false too.
template <typename V> bool settledWith(const V& state, const QString& expected) {
    return state.hasValue() && !state.isLoading() && fingerprint(state.value()) == expected;
}

void addProviderRows() {
    QTest::addColumn<int>("which");
    // The cast is needed because the column is declared as int and QTest rejects a row value of
    // another type.
    QTest::newRow("questionnairesProvider(false)") << int(currentWaves);
    QTest::newRow("questionnairesProvider(true)") << int(allWaves);
    QTest::newRow("moduleSummariesProvider") << int(waveModules);
    QTest::newRow("moduleDetailProvider") << int(moduleDetail);
    QTest::newRow("hasPendingModulesProvider") << int(pendingCheck);
}

} // namespace

// Each case makes a fresh ScreenDataFixture, opens a provider as a screen would and switches the
// canned reply between tags "A" and "B". The tag seen afterwards tells whether a value was kept or
// loaded again.
class TstSurveyProviders : public QObject {
    Q_OBJECT

private slots:
    // The session's token and the app language reach the service; a new token or language
    // reloads while the screen keeps showing the last value.
    void requestsFollowTheSession_data() { addProviderRows(); }
    void requestsFollowTheSession() {
        QFETCH(int, which);
        // A failing check inside the lambda returns from the lambda only. That is enough because
        // withProvider is the last call in the test; statements added after it would still run.
        withProvider(which, [which](const auto& provider) {
            ScreenDataFixture f;
            serve(f, "A");
            // Signing in comes before opening, so the first request already carries T1.
            f.session().signIn("u1", "T1");
            auto screen = f.open(provider);
            QTRY_VERIFY(settledWith(f.container->read(provider), expectedFingerprint(which, "A")));
            const auto [path, query] = expectedRequest(which);
            QCOMPARE(f.server.seen.last().path, path);
            QCOMPARE(f.server.seen.last().query, query);
            QCOMPARE(f.server.seen.last().header("Authorization"), QByteArray("Bearer T1"));
            QCOMPARE(f.server.seen.last().header("Accept-Language"), QByteArray("en"));

            // The new reply is in place before the session changes, since that change is what
            // starts the reload.
            serve(f, "B");
            f.session().signIn("u1", "T2"); // the same user's refreshed session
            // Read at once, before the event loop can deliver the reply, to catch the state in
            // which "A" is still shown while "B" loads.
            const auto reloading = f.container->read(provider);
            QVERIFY(reloading.isLoading());
            QCOMPARE(fingerprint(reloading.value()), expectedFingerprint(which, "A"));
            QTRY_VERIFY(settledWith(f.container->read(provider), expectedFingerprint(which, "B")));
            QCOMPARE(f.server.seen.last().header("Authorization"), QByteArray("Bearer T2"));

            // Going back to "A" makes the language reload visible: the value has to change from
            // "B" again.
            serve(f, "A");
            f.setLanguage("es");
            QTRY_VERIFY(settledWith(f.container->read(provider), expectedFingerprint(which, "A")));
            QCOMPARE(f.server.seen.last().path, path);
            QCOMPARE(f.server.seen.last().header("Accept-Language"), QByteArray("es"));
        });
    }

    void anotherUserNeverSeesThePreviousValue_data() {
        QTest::addColumn<int>("which");
        QTest::addColumn<bool>("signOutBetween");
        const char* names[] = {"current waves", "all waves", "modules", "module", "pending"};
        // Walks the enum from first to last, so each provider gets both ways of changing user.
        for (int which = currentWaves; which <= pendingCheck; ++which) {
            QTest::addRow("%s, signed out between", names[which]) << which << true;
            QTest::addRow("%s, user switched", names[which]) << which << false;
        }
    }
    void anotherUserNeverSeesThePreviousValue() {
        QFETCH(int, which);
        QFETCH(bool, signOutBetween);
        withProvider(which, [which, signOutBetween](const auto& provider) {
            using Value = typename std::decay_t<decltype(provider)>::Value;
            ScreenDataFixture f;
            serve(f, "A");
            f.session().signIn("u1", "T1");
            // Collects the states the screen is given, so a value that appears only briefly is
            // caught as well as the final one.
            std::vector<Value> shown;
            auto screen = f.open(provider, &shown);
            QTRY_VERIFY(settledWith(f.container->read(provider), expectedFingerprint(which, "A")));

            // The first user's own states rightly hold "A" and must not be part of the check
            // below.
            shown.clear();
            if (signOutBetween) {
                // Set before signing out, so that the reload this causes is refused rather than
                // answered with "A" once more.
                serveStatus(f, 401, R"({"message":"Unauthorized"})"); // no token, no data
                f.session().signOut();
                QTRY_VERIFY(!f.container->read(provider).isLoading());
                // The signed-out states are in shown too, so this error must not carry the first
                // user's value along, unlike a failed reload within one session.
                QVERIFY(f.container->read(provider).hasError());
            }
            serve(f, "B");
            f.session().signIn("u2", "T9");
            QTRY_VERIFY(settledWith(f.container->read(provider), expectedFingerprint(which, "B")));
            // Without this the loop would pass when nothing had been recorded at all.
            QVERIFY(!shown.empty());
            for (const Value& state : shown) {
                // States with no value are fine here; what may not appear is the first user's "A",
                // whether loading, failed or settled.
                QVERIFY(!state.hasValue() ||
                        fingerprint(state.value()) != expectedFingerprint(which, "A"));
            }
        });
    }

    // The lists stay for a returning screen and reload; the open module does not.
    void keptOnlyWhereCached_data() {
        // The cached column says whether the provider outlives a minute without a screen.
        QTest::addColumn<int>("which");
        QTest::addColumn<bool>("cached");
        QTest::newRow("questionnairesProvider") << int(currentWaves) << true;
        QTest::newRow("moduleSummariesProvider") << int(waveModules) << true;
        QTest::newRow("moduleDetailProvider") << int(moduleDetail) << false;
    }
    void keptOnlyWhereCached() {
        QFETCH(int, which);
        QFETCH(bool, cached);
        withProvider(which, [which, cached](const auto& provider) {
            using Value = typename std::decay_t<decltype(provider)>::Value;
            ScreenDataFixture f;
            serve(f, "A");
            f.session().signIn("u1", "T1");
            auto screen = f.open(provider);
            QTRY_VERIFY(settledWith(f.container->read(provider), expectedFingerprint(which, "A")));
            screen.close();
            // Turns of the event loop are given before and after moving the clock, so that work
            // queued by the close and by timers can run.
            nextTurns();
            f.clock->advance(1min);
            nextTurns();
            // One minute is within the keep time of the lists, while the open module is already
            // gone.
            QCOMPARE(f.container->exists(provider), cached);

            serve(f, "B");
            // Counted before reopening, so that the check below sees only requests caused by the
            // return.
            const qsizetype requests = f.server.seen.size();
            std::vector<Value> shown;
            screen = f.open(provider, &shown);
            if (cached) {
                // The very first state is the settled "A": a returning screen gets the kept value
                // at once and "B" replaces it later.
                QVERIFY(settledWith(shown.front(), expectedFingerprint(which, "A")));
            } else {
                // Nothing was kept, so the screen starts as on a first visit, with no old value to
                // show.
                QVERIFY(isFirstLoad(shown.front()));
            }
            QTRY_VERIFY(settledWith(f.container->read(provider), expectedFingerprint(which, "B")));
            // Both kinds make exactly one new request; keeping a list saves the wait, not the
            // reload.
            QCOMPARE(f.server.seen.size(), requests + 1);

            // Gone once nothing watches it for the whole keep time.
            screen.close();
            nextTurns();
            // The one-minute check above and this one place the lists' keep time above one minute
            // and at most five.
            f.clock->advance(5min);
            nextTurns();
            QVERIFY(!f.container->exists(provider));
        });
    }

    // A failed reload shows the last good value, not the error.
    void failedReloadKeepsTheLastGoodValue_data() { addProviderRows(); }
    void failedReloadKeepsTheLastGoodValue() {
        QFETCH(int, which);
        withProvider(which, [which](const auto& provider) {
            ScreenDataFixture f;
            serve(f, "A");
            f.session().signIn("u1", "T1");
            auto screen = f.open(provider);
            QTRY_VERIFY(settledWith(f.container->read(provider), expectedFingerprint(which, "A")));

            serveStatus(f, 503, R"({"message":"Service unavailable"})");
            // Invalidating the pending check itself would not be enough, because the failure has
            // to come from the wave list it reads.
            if (which == pendingCheck) {
                f.container->invalidate(questionnairesProvider(false)); // what it waits for
            } else {
                f.container->invalidate(provider);
            }
            QTRY_VERIFY(!f.container->read(provider).isLoading());
            const auto state = f.container->read(provider);
            QVERIFY(state.hasError());
            // The state holds an error and a value together. hasFirstLoadError is false for it,
            // which separates this from a load that never had anything to show.
            QVERIFY(!hasFirstLoadError(state));
            QCOMPARE(fingerprint(state.value()), expectedFingerprint(which, "A"));
            try {
                // The error is kept as an exception pointer, so it is rethrown to reach its
                // status. An exception of another type is not caught here and fails the test.
                std::rethrow_exception(state.error());
            } catch (const ostrel::ApiException& e) {
                QCOMPARE(e.statusCode(), 503);
            }
        });
    }

    // One completed wave is enough for "nothing pending"; every other list, even an empty one,
    // counts as pending.
    void pendingAcrossWaves_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("pending");
        // The second wave has finished 1 of 3 modules, which is progress but not completion.
        QTest::newRow("no wave completed")
            << QByteArray(R"({"result":{"waves":[{"id":1,"status":"PENDING","numModules":2},
                           {"id":2,"status":"IN_PROGRESS","numModules":3,"numFinishedModules":1}],
                           "entries":0}})")
            << true;
        // The completed wave comes second, so the check has to look past the first one, which is
        // still pending.
        QTest::newRow("second of two completed")
            << QByteArray(R"({"result":{"waves":[{"id":1,"status":"PENDING","numModules":2},
                           {"id":2,"status":"COMPLETED"}],"entries":1}})")
            << false;
        // With no status the counts decide: 2 of 2 modules finished is completed.
        QTest::newRow("bare list, completed by its counts")
            << QByteArray(R"([{"id":1,"numModules":2,"numFinishedModules":2}])") << false;
        // A status that is present wins over the counts: 1 of 1 modules is finished, yet the wave
        // does not count as completed.
        QTest::newRow("closed status is not completed")
            << QByteArray(R"([{"id":1,"status":"NOT_COMPLETED","numModules":1,
                           "numFinishedModules":1}])")
            << true;
        QTest::newRow("empty list") << QByteArray(R"({"result":{"waves":[],"entries":0}})") << true;
        // The wave says COMPLETED but is not under result, so the list reads as empty and the
        // answer is the same as for no waves.
        QTest::newRow("object without result")
            << QByteArray(R"({"waves":[{"id":1,"status":"COMPLETED"}]})") << true;
    }
    void pendingAcrossWaves() {
        QFETCH(QByteArray, reply);
        ScreenDataFixture f;
        f.answer("/survey/waves", 200, reply);
        f.session().signIn("u1", "T1");
        // Awaits the provider's future with no screen open, so the single request counted below
        // comes from this one evaluation.
        QTEST(testsupport::awaitTask(f.container->future(hasPendingModulesProvider)), "pending");
        QCOMPARE(f.server.seen.size(), 1);
        QCOMPARE(f.server.seen.last().query, QString("showExpired=false"));
    }

    // Completing the last module refreshes the wave list; the notice follows without being
    // reloaded itself. An unreadable list is the notice's error.
    void pendingFollowsTheWaveList() {
        ScreenDataFixture f;
        serve(f, "B");
        f.session().signIn("u1", "T1");
        // The open screen keeps the notice watched for the whole test, as a dashboard would, so it
        // follows changes in the wave list.
        auto dashboard = f.open(hasPendingModulesProvider);
        QTRY_VERIFY(settledWith(f.container->read(hasPendingModulesProvider), "pending"));

        serve(f, "A");
        // Only the wave list is invalidated. The notice changes because it depends on that same
        // showExpired=false list.
        f.container->invalidate(questionnairesProvider(false));
        QTRY_VERIFY(settledWith(f.container->read(hasPendingModulesProvider), "none pending"));

        // The reply has status 200 but a field of the wrong type, so the failure arises in
        // decoding and not in the request.
        f.answer("/survey/waves", 200, R"({"result":{"waves":[{"id":1,"isExpired":"no"}]}})");
        f.container->invalidate(questionnairesProvider(false));
        QTRY_VERIFY(!f.container->read(hasPendingModulesProvider).isLoading());
        const auto state = f.container->read(hasPendingModulesProvider);
        QVERIFY(state.hasError());
        // The decode error comes through the notice with its own type, not wrapped in another
        // exception.
        QVERIFY_THROWS_EXCEPTION(SurveyDecodeError, std::rethrow_exception(state.error()));
    }
};

QTEST_GUILESS_MAIN(TstSurveyProviders)
#include "tst_survey_providers.moc"
