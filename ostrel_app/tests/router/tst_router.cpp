/*
 * Checks routing from its pure rules up to the wired providers. Table tests cover redirects,
 * location matching, page files and navigation entries; the next group drives an AppRouter through
 * a hand-set session, and the last reads the router and overlay from a container. A router always
 * starts on the splash, even with a zero minimum, so tests wait for the questionnaires tab before
 * they navigate. After that, navigation and session changes take effect within the call and are
 * compared without waiting.
 */
#include "ostrel_app/core/cache/screen_cache.h"
#include "ostrel_app/core/loading_overlay_provider.h"
#include "ostrel_app/router/app_router.h"
#include "ostrel_app/router/router_providers.h"
#include "ostrel_app/router/routes.h"
#include "testsupport/recorded_events.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>

using namespace ostrel;
using testsupport::RecordedEvents;

// Lets QTest store the enum in a data column and QFETCH read it back. The macro has to stand at
// global scope with the qualified name.
Q_DECLARE_METATYPE(ostrel::AuthPhase)

namespace {

// A key identifies one page entry in a tab's stack, root first. Equal keys before and after a
// navigation mean the page was kept; an equal location alone would not show that.
QList<qulonglong> keys(const AppRouter& router, int tab) {
    QList<qulonglong> out;
    for (const QVariant& entry : router.stack(tab)) {
        out << entry.toMap().value("key").toULongLong();
    }
    return out;
}

// The locations of a tab's stack, root first: after going to "/questionnaires/q1" the
// questionnaires tab gives "/questionnaires" and "/questionnaires/q1".
QStringList locations(const AppRouter& router, int tab) {
    QStringList out;
    for (const QVariant& entry : router.stack(tab)) {
        out << entry.toMap().value("location").toString();
    }
    return out;
}

// A router past its splash with the given session.
struct Fixture {
    // The router is given a pointer to this source, so it is declared first and destroyed last.
    ManualAuthState auth;
    AppRouter router;

    // Session and minimum are set before start, which begins the splash. The router is still on
    // "/splash" when the constructor returns; tests reach the first real page with QTRY_COMPARE.
    explicit Fixture(AuthPhase phase, int splashMs = 0) {
        auth.setPhase(phase);
        router.setAuthState(&auth);
        router.setSplashMinimumMs(splashMs);
        router.start();
    }
};

} // namespace

class TstRouter : public QObject {
    Q_OBJECT

private slots:
    void redirect_data() {
        QTest::addColumn<QString>("location");
        QTest::addColumn<AuthPhase>("phase");
        QTest::addColumn<bool>("splashDone");
        QTest::addColumn<QString>("expected"); // null: stay

        const auto in = AuthPhase::AuthLoggedIn;
        const auto out = AuthPhase::AuthLoggedOut;
        const auto loading = AuthPhase::AuthLoading;
        // A session still loading leads to the splash even when the minimum has passed; the two
        // conditions are independent and both must be met to leave it.
        QTest::newRow("start while loading") << "/" << loading << true << "/splash";
        QTest::newRow("splash stays while loading") << "/splash" << loading << true << QString();
        QTest::newRow("signed in before the minimum") << "/" << in << false << "/splash";
        QTest::newRow("signed in on splash") << "/splash" << in << true << "/questionnaires";
        QTest::newRow("signed out on splash") << "/splash" << out << true << "/login";
        QTest::newRow("signed out opens settings") << "/settings" << out << true << "/login";
        QTest::newRow("signed out deep link") << "/scan/42" << out << true << "/login";
        // This page, registration and the forgotten password page stay open without a session; the
        // other signed-out rows end on the sign-in page.
        QTest::newRow("signed out account verified")
            << "/account-verified" << out << true << QString();
        QTest::newRow("signed out register") << "/register" << out << true << QString();
        QTest::newRow("signed out forgot") << "/forgot-password" << out << true << QString();
        // Only the sign-in page sends a signed-in user on to the questionnaires; registration and
        // the forgotten password page stay as they are.
        QTest::newRow("signed in login") << "/login" << in << true << "/questionnaires";
        QTest::newRow("signed in register stays") << "/register" << in << true << QString();
        QTest::newRow("signed in forgot stays") << "/forgot-password" << in << true << QString();
        QTest::newRow("signed in account verified")
            << "/account-verified" << in << true << QString();
        // An unfinished minimum wins even over a page that needs no session.
        QTest::newRow("account verified before the minimum")
            << "/account-verified" << out << false << "/splash";
        QTest::newRow("signed in shell page") << "/scan/42" << in << true << QString();
        QTest::newRow("query ignored") << "/login?from=x" << in << true << "/questionnaires";
    }

    void redirect() {
        QFETCH(QString, location);
        QFETCH(AuthPhase, phase);
        QFETCH(bool, splashDone);
        QFETCH(QString, expected);
        const auto result = redirectFor(location, phase, splashDone);
        // Null and empty strings differ here: a null expectation means that no redirect may be
        // returned. The target is compared only when there is one, since dereferencing an empty
        // optional is undefined.
        QCOMPARE(result.has_value(), !expected.isNull());
        if (result) {
            QCOMPARE(*result, expected);
        }
    }

    // The tab is the index of the shell tab, 0 for rewards, 1 for analysis, 2 for questionnaires
    // and 3 for settings, with -1 for pages outside the shell. Levels counts the pages stacked for
    // a location: "/scan/42" has 2, the dashboard and the scan above it.
    void matching_data() {
        QTest::addColumn<QString>("location");
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<int>("levels");
        QTest::addColumn<QVariantMap>("params");
        QTest::newRow("dashboard") << "/" << 1 << "/" << 1 << QVariantMap{};
        QTest::newRow("scan") << "/scan/42" << 1 << "/scan/:id" << 2 << QVariantMap{{"id", "42"}};
        QTest::newRow("profile in the analysis tab")
            << "/profile" << 1 << "/profile" << 2 << QVariantMap{};
        // Three levels: the list, the questionnaire and the module. The top level's parameters
        // include the questionnaire id, so a module page need not look at the level below it.
        QTest::newRow("module") << "/questionnaires/q1/modules/m2" << 2
                                << "/questionnaires/:questionnaireId/modules/:moduleId" << 3
                                << QVariantMap{{"questionnaireId", "q1"}, {"moduleId", "m2"}};
        QTest::newRow("trailing slash") << "/rewards/" << 0 << "/rewards" << 1 << QVariantMap{};
        QTest::newRow("settings") << "/settings" << 3 << "/settings" << 1 << QVariantMap{};
        QTest::newRow("login is outside the shell")
            << "/login" << -1 << "/login" << 1 << QVariantMap{};
    }

    // Checks the top level, which is the page shown, and only the number of levels beneath it.
    void matching() {
        QFETCH(QString, location);
        QFETCH(int, tab);
        QFETCH(QString, pattern);
        QFETCH(int, levels);
        QFETCH(QVariantMap, params);
        const auto match = matchLocation(location);
        QVERIFY(match);
        QCOMPARE(match->tab, tab);
        QCOMPARE(match->top().pattern, pattern);
        QCOMPARE(match->levels.size(), levels);
        QCOMPARE(match->top().params, params);
    }

    void unknownLocations_data() {
        QTest::addColumn<QString>("location");
        QTest::newRow("nowhere") << "/nowhere";
        // A path that leads to a valid route need not be one itself: the pattern continues with a
        // module id, and nothing is registered for the part before it.
        QTest::newRow("questionnaire modules without id") << "/questionnaires/q1/modules";
        QTest::newRow("wrong segment") << "/questionnaires/q1/parts/m2";
        QTest::newRow("scan too deep") << "/scan/1/2";
    }

    void unknownLocations() {
        QFETCH(QString, location);
        QVERIFY(!matchLocation(location));
        // A signed-in session is used so that no redirect to sign-in hides the result. The router
        // keeps the unknown location, but reports an empty page name and leaves the shell.
        Fixture f(AuthPhase::AuthLoggedIn);
        QTRY_COMPARE(f.router.location(), QString("/questionnaires"));
        f.router.go(location);
        QCOMPARE(f.router.location(), location);
        QCOMPARE(f.router.page(), QString());
        QVERIFY(!f.router.inShell());
    }

    // Every page a route shows is in the page table, and its file is built into the app: a
    // misspelt or missing page fails here instead of showing a placeholder.
    void everyRoutePageResolves_data() {
        QTest::addColumn<QString>("location");
        // This list is kept by hand, so a new route is covered here only once a location for it is
        // added.
        for (const char* location :
             {"/splash", "/login", "/forgot-password", "/register", "/account-verified", "/",
              "/scan/s1", "/profile", "/rewards", "/settings", "/questionnaires",
              "/questionnaires/q1", "/questionnaires/q1/modules/m2"}) {
            QTest::newRow(location) << QString::fromLatin1(location);
        }
    }
    void everyRoutePageResolves() {
        QFETCH(QString, location);
        const auto match = matchLocation(location);
        QVERIFY(match);
        // The shell page is added by name because it surrounds the tabs and the check should cover
        // it along with the pages of the matched levels.
        QStringList pages{"MainShellPage"};
        for (const RouteLevel& level : match->levels) {
            pages << level.page;
        }
        for (const QString& page : pages) {
            const QString url = pageComponentUrl(page);
            QVERIFY2(url.startsWith("qrc:/"), qPrintable(page));
            // QFile opens resources as ":/…", not "qrc:/…", so the first three characters are cut:
            // "qrc:/Ostrel" becomes ":/Ostrel".
            QVERIFY2(QFile::exists(url.mid(3)), qPrintable(url));
        }
    }
    // Works from the table instead of the routes, so an entry that no tested location uses must
    // have its file too. The misspelt name at the end confirms that an unknown page gives an empty
    // URL.
    void pageTableFilesExist() {
        for (const auto& [page, file] : pageTable()) {
            QVERIFY2(QFile::exists(":/Ostrel/App/" + file), qPrintable(page + " → " + file));
        }
        QCOMPARE(pageComponentUrl("DashbordPage"), QString());
    }

    // Signed in at once: the splash still stays for its minimum, then the questionnaires tab.
    void splashMinimumHoldsASignedInStart() {
        ManualAuthState auth;
        auth.setPhase(AuthPhase::AuthLoggedIn);
        AppRouter slow;
        slow.setAuthState(&auth);
        // One hour, 3,600,000 ms, cannot run out during the test, so the splash is held by the
        // minimum alone although the session is already signed in.
        slow.setSplashMinimumMs(60 * 60 * 1000);
        slow.start();
        QCOMPARE(slow.location(), QString("/splash"));
        QCOMPARE(slow.page(), QString("SplashPage"));

        // With a zero minimum the splash still comes first and ends only once the event loop runs,
        // hence the plain comparison followed by a waiting one.
        Fixture f(AuthPhase::AuthLoggedIn);
        QCOMPARE(f.router.location(), QString("/splash"));
        QTRY_COMPARE(f.router.location(), QString("/questionnaires"));
        QVERIFY(f.router.inShell());
        QCOMPARE(f.router.currentTab(), int(TabQuestionnaires));
    }

    // A restore slower than the minimum keeps the splash until it ends.
    void slowRestoreKeepsTheSplash() {
        Fixture f(AuthPhase::AuthLoading);
        // Waiting for the minimum first leaves the loading session as the only thing that can hold
        // the splash.
        QTRY_VERIFY(f.router.splashDone());
        QCOMPARE(f.router.location(), QString("/splash"));
        f.auth.setPhase(AuthPhase::AuthLoggedOut);
        // Compared without waiting: the phase change itself moves the router.
        QCOMPARE(f.router.location(), QString("/login"));
    }

    // Each tab keeps its stack, and the same page entries, while another tab is shown.
    void tabStacksSurviveSwitching() {
        Fixture f(AuthPhase::AuthLoggedIn);
        QTRY_COMPARE(f.router.location(), QString("/questionnaires"));
        f.router.go("/questionnaires/q1/modules/m2");
        // Taken as the reference before any switch; the three keys stand for the list, the
        // questionnaire and the module.
        const auto questionnaireKeys = keys(f.router, TabQuestionnaires);
        QCOMPARE(questionnaireKeys.size(), 3);
        f.router.go("/scan/42");
        const auto analysisKeys = keys(f.router, TabAnalysis);

        f.router.go("/rewards");
        QCOMPARE(f.router.currentTab(), int(TabRewards));
        QCOMPARE(keys(f.router, TabQuestionnaires), questionnaireKeys);
        QCOMPARE(keys(f.router, TabAnalysis), analysisKeys);

        // Going back into a tab keeps the pages the new location shares with its stack.
        f.router.go("/questionnaires/q1");
        QCOMPARE(locations(f.router, TabQuestionnaires),
                 (QStringList{"/questionnaires", "/questionnaires/q1"}));
        // The new location is a prefix of the old stack, so the first two keys must survive and
        // only the module page is dropped. The other tab's stack must not change.
        QCOMPARE(keys(f.router, TabQuestionnaires), questionnaireKeys.mid(0, 2));
        QCOMPARE(keys(f.router, TabAnalysis), analysisKeys);
    }

    // A row expects one revalidation when the starting location is already the tab's root, and
    // none when the tap has to move there from a deeper page.
    void goTab_data() {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("tab");
        QTest::addColumn<int>("revalidations");
        QTest::addColumn<QStringList>("stackAfter");
        QTest::newRow("analysis tab while on /") << "/"
                                                 << "/" << 1 << QStringList{"/"};
        QTest::newRow("analysis tab from a scan") << "/scan/42"
                                                  << "/" << 0 << QStringList{"/"};
        QTest::newRow("questionnaires tab again")
            << "/questionnaires"
            << "/questionnaires" << 1 << QStringList{"/questionnaires"};
        QTest::newRow("questionnaires tab from a module")
            << "/questionnaires/q/modules/m"
            << "/questionnaires" << 0 << QStringList{"/questionnaires"};
    }

    // Tapping the tab that is shown revalidates without moving; from deeper, it goes to the
    // tab's root without revalidating.
    void goTab() {
        QFETCH(QString, from);
        QFETCH(QString, tab);
        QFETCH(int, revalidations);
        QFETCH(QStringList, stackAfter);
        Fixture f(AuthPhase::AuthLoggedIn);
        QTRY_COMPARE(f.router.location(), QString("/questionnaires"));
        f.router.go(from);
        // Read after reaching the start location, so the stacks compared later belong to the tab
        // that was shown before the tap.
        const int tabIndex = f.router.currentTab();
        const auto rootKey = keys(f.router, tabIndex).value(0);
        // Both spies are created after the setup navigation, so they count only what goTab causes.
        QSignalSpy revalidate(&f.router, &AppRouter::revalidateRequested);
        QSignalSpy moved(&f.router, &AppRouter::stackChanged);

        f.router.goTab(tab);
        QCOMPARE(revalidate.count(), revalidations);
        QCOMPARE(f.router.location(), tab);
        QCOMPARE(locations(f.router, tabIndex), stackAfter);
        // The root page must be the same entry in either case, so returning from a deeper page
        // does not rebuild it.
        QCOMPARE(keys(f.router, tabIndex).value(0), rootKey);
        if (revalidations) {
            QCOMPARE(moved.count(), 1); // same stack re-published, nothing rebuilt
        }
    }

    // "My profile" opens on top of whatever tab is shown; back returns to where it was.
    void pushProfileOnTheCurrentStack() {
        Fixture f(AuthPhase::AuthLoggedIn);
        QTRY_COMPARE(f.router.location(), QString("/questionnaires"));
        f.router.go("/questionnaires/q1");
        // Navigating with go would select the analysis tab, where "/profile" matches. Push leaves
        // the tab alone and puts the page on top, giving depth 3: list, questionnaire, profile.
        f.router.push("/profile");
        QCOMPARE(f.router.currentTab(), int(TabQuestionnaires));
        QCOMPARE(f.router.location(), QString("/profile"));
        QCOMPARE(f.router.page(), QString("ProfilePage"));
        QCOMPARE(f.router.stackDepth(TabQuestionnaires), 3);
        // Two pops bring the stack from 3 entries to its root. The third returns false because a
        // tab's root cannot be popped.
        QVERIFY(f.router.pop());
        QCOMPARE(f.router.location(), QString("/questionnaires/q1"));
        QVERIFY(f.router.pop());
        QVERIFY(!f.router.pop());
    }

    // Signing out from deep in the shell lands on the sign-in page and drops the stacks.
    void signOutLeavesTheShell() {
        Fixture f(AuthPhase::AuthLoggedIn);
        QTRY_COMPARE(f.router.location(), QString("/questionnaires"));
        f.router.go("/scan/42");
        f.auth.setPhase(AuthPhase::AuthLoggedOut);
        QCOMPARE(f.router.location(), QString("/login"));
        QVERIFY(!f.router.inShell());
        // All four tabs are checked, not just the one last shown, since the next user must not
        // find pages opened under the earlier session.
        for (int tab = 0; tab < 4; ++tab) {
            QCOMPARE(f.router.stackDepth(tab), 0);
        }
        // Signing in again starts on the questionnaires tab; the scan open before the sign-out is
        // not restored.
        f.auth.setPhase(AuthPhase::AuthLoggedIn);
        QCOMPARE(f.router.location(), QString("/questionnaires"));
        QCOMPARE(f.router.stackDepth(TabAnalysis), 0);
    }

    // Route tracking sees patterns and depths, never identifiers.
    void navigationReportsPatterns() {
        Fixture f(AuthPhase::AuthLoggedIn);
        QTRY_COMPARE(f.router.location(), QString("/questionnaires"));
        // Created after the first page is reached, so the splash and start navigations are not
        // counted.
        QSignalSpy spy(&f.router, &AppRouter::navigated);
        f.router.go("/scan/secret-id-42");
        QCOMPARE(spy.count(), 1);
        // The first argument is the route pattern in place of the visited id, the second the
        // depth: 2 for a scan above the dashboard.
        QCOMPARE(spy.at(0).at(0).toString(), QString("/scan/:id"));
        QCOMPARE(spy.at(0).at(1).toInt(), 2);
    }

    void activeEntry_data() {
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("entry");
        QTest::newRow("dashboard") << "/"
                                   << "analyze";
        QTest::newRow("scan") << "/scan/4"
                              << "analyze";
        // Although this location matches the analysis tab, it highlights no navigation entry, so
        // the entry cannot be derived from the tab index alone.
        QTest::newRow("profile marks none") << "/profile"
                                            << "";
        QTest::newRow("rewards") << "/rewards"
                                 << "rewards";
        QTest::newRow("module") << "/questionnaires/1/modules/2"
                                << "questionnaires";
        // The entry's name differs from the path: "/settings" belongs to "my_device".
        QTest::newRow("about") << "/settings"
                               << "my_device";
    }

    void activeEntry() {
        QFETCH(QString, location);
        QFETCH(QString, entry);
        QCOMPARE(activeNavEntry(location), entry);
    }

    // Unpaired hides never take the count below 0; nested waits keep the overlay up.
    void overlayCount() {
        LoadingOverlayNotifier overlay;
        QSignalSpy changes(&overlay, &LoadingOverlayNotifier::countChanged);
        // Hiding at 0 changes nothing and so emits no signal either.
        overlay.hide();
        QCOMPARE(overlay.count(), 0);
        QCOMPARE(changes.count(), 0);
        // show returns the count from before the call, 0 for the first wait and 1 for the nested
        // one.
        QCOMPARE(overlay.show(), 0);
        QCOMPARE(overlay.show(), 1);
        // The count goes from 2 to 1 and the overlay stays; the next hide brings it to 0, and the
        // two after that leave it there.
        overlay.hide();
        QVERIFY(overlay.isVisible());
        overlay.hide();
        overlay.hide();
        overlay.hide();
        QCOMPARE(overlay.count(), 0);
        QVERIFY(!overlay.isVisible());
    }

    // The container's router follows the session source it is given.
    void routerProvider() {
        auto session = std::make_shared<ManualAuthState>();
        session->setPhase(AuthPhase::AuthLoggedIn);
        // The session is converted to its base type for the override, and a zero minimum replaces
        // the real splash time so that the test need not wait for it.
        ProviderContainer container(
            {{routerAuthStateProvider.overrideWithValue(std::shared_ptr<AuthStateSource>(session)),
              splashMinDurationProvider.overrideWithValue(0)},
             {}});
        // The leading :: is needed because this test method has the same name as the provider and
        // would hide it.
        const auto router = container.read(::routerProvider);
        QCOMPARE(router->location(), QString("/splash"));
        QTRY_COMPARE(router->location(), QString("/questionnaires"));
        session->setPhase(AuthPhase::AuthLoggedOut);
        QCOMPARE(router->location(), QString("/login"));
        // A session change must move the existing router, not make the container build a new one,
        // or every holder of the old pointer would be left behind.
        QCOMPARE(container.read(::routerProvider), router);
    }

    // The container's router reports every screen (by route pattern, never ids) to telemetry,
    // turns re-tapped tabs into revalidation requests, and leaves the last screen on dispose.
    void routerProviderFeedsTrackingAndRevalidation() {
        // Created before the container so that the very first screen is recorded, and still there
        // to be read after the container is gone.
        testsupport::RecordedEvents events;
        auto session = std::make_shared<ManualAuthState>();
        session->setPhase(AuthPhase::AuthLoggedIn);
        // Held by a unique_ptr so the test can dispose of the container partway through and then
        // look at what was reported.
        auto container = std::make_unique<ProviderContainer>(ProviderContainer::Options{
            {routerAuthStateProvider.overrideWithValue(std::shared_ptr<AuthStateSource>(session)),
             splashMinDurationProvider.overrideWithValue(0)},
            {}});
        const auto router = container->read(::routerProvider);
        QTRY_COMPARE(router->location(), QString("/questionnaires"));
        router->goTab("/");
        router->push("/scan/42");
        QVERIFY(router->pop());

        QStringList screens;
        QStringList vias;
        for (const QJsonObject& e : events.named("app.screen.viewed")) {
            screens << RecordedEvents::attrs(e).value("screen").toString();
            vias << RecordedEvents::attrs(e).value("via").toString();
        }
        // One event per screen shown, in order: the splash is entered, the start redirect and the
        // tab change replace, the scan is pushed, and the pop reports the dashboard a second time.
        QCOMPARE(screens, (QStringList{"/splash", "/questionnaires", "/", "/scan/:id", "/"}));
        QCOMPARE(vias, (QStringList{"enter", "replace", "replace", "push", "pop"}));

        int requests = 0;
        // Counts changes from this point on. Tapping the shown tab and an explicit request add one
        // each, while moving to another tab adds none.
        auto sub = container->listen(screenRevalidationProvider, [&](const int&) { ++requests; });
        router->goTab("/"); // the tab already shown
        QCOMPARE(requests, 1);
        router->requestRevalidation(); // the window shown again
        QCOMPARE(requests, 2);
        router->goTab("/rewards");
        QCOMPARE(requests, 2);

        // Ends the subscription while its container still exists; the reset after it disposes the
        // router and so triggers the final report.
        sub = {};
        container.reset();
        // Ordinary navigation may report screens being left as well, so only the last event is
        // examined: it must name the current screen with "exit".
        const auto left = events.named("app.screen.left");
        QVERIFY(!left.isEmpty());
        QCOMPARE(RecordedEvents::attrs(left.last()).value("screen").toString(),
                 QString("/rewards"));
        QCOMPARE(RecordedEvents::attrs(left.last()).value("via").toString(), QString("exit"));
    }

    // Listeners of the overlay provider see every count, and the count stays at 0 or above.
    void overlayProvider() {
        ProviderContainer container;
        QList<int> seen;
        auto sub = container.listen(loadingOverlayProvider, [&](const int& n) { seen << n; });
        auto& overlay = container.notifier(loadingOverlayProvider);
        overlay.show();
        overlay.hide();
        overlay.hide();
        QCOMPARE(overlay.count(), 0);
        // Three calls give two notifications: the second hide finds the count at 0 already and
        // reports nothing.
        QCOMPARE(seen, (QList<int>{1, 0}));
    }
};

QTEST_GUILESS_MAIN(TstRouter)
#include "tst_router.moc"
