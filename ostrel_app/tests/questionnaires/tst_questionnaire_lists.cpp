// The questionnaire list and module list pages offscreen against a loopback service, driven by
// their identifiers: cards and their rules, layouts, loading, errors and retry, the "hide
// expired" filter, navigation, revalidation, sample data and the tour.

#include "ostrel_app/app_context.h"
#include "ostrel_app/core/cache/screen_cache.h"
#include "ostrel_app/core/locale_aware_api_client.h"
#include "ostrel_app/features/auth/session_access_token.h"
#include "ostrel_app/features/auth/session_user_id.h"
#include "ostrel_app/features/biometrics/biometric_login_service.h"
#include "ostrel_app/features/questionnaires/survey_providers.h"
#include "ostrel_app/features/settings/locale_notifier.h"
#include "ostrel_app/features/tour/tour_state.h"
#include "ostrel_app/router/app_router.h"
#include "testsupport/app_harness.h"
#include "testsupport/canned_http_server.h"
#include "testsupport/page_driver.h"
#include "testsupport/screen_data_fixture.h"

#include <QQuickStyle>
#include <QtQml/QQmlExtensionPlugin>

// The windows below import these QML modules from static plugins. Without the macros the linker
// may drop the plugins, and the imports would fail at run time.
Q_IMPORT_QML_PLUGIN(Ostrel_UiPlugin)
Q_IMPORT_QML_PLUGIN(Ostrel_AppPlugin)

using testsupport::CannedReply;

namespace {

// These keys must equal what SurveyServer::handleRequest builds: the path without "/api/v1", then
// "?" and the query as sent. Any difference ends in the 404 reply.
const QString kAllWaves = "/survey/waves?showExpired=true";
const QString kCurrentWaves = "/survey/waves?showExpired=false";
const QString kModules = "/survey/waves/7/modules";

// Wave 7 pending with modified questions, 8 completed with modified questions, 9 expired and
// 10 not applicable; three raffle entries.
const QByteArray kWaves = R"({"result":{"waves":[
 {"id":7,"name":"Spring wave","startDate":"2026-03-01T00:00:00Z","finishDate":"2026-06-30T00:00:00Z",
  "numModules":5,"numFinishedModules":2,"status":"PENDING","isExpired":false,
  "hasModifiedQuestionsFromLastTime":true},
 {"id":8,"name":"Winter wave","startDate":"2025-12-01T00:00:00Z","finishDate":"2026-02-28T00:00:00Z",
  "numModules":4,"numFinishedModules":4,"status":"COMPLETED","isExpired":false,
  "hasModifiedQuestionsFromLastTime":true},
 {"id":9,"name":"Old wave","startDate":"2025-01-01T00:00:00Z","finishDate":"2025-03-31T00:00:00Z",
  "numModules":3,"numFinishedModules":1,"status":"PENDING","isExpired":true,
  "hasModifiedQuestionsFromLastTime":true},
 {"id":10,"name":"Other wave","numModules":2,"status":"NOT_APPLICABLE","isExpired":false}],
 "entries":3}})";
// Differs from kWaves on purpose: wave 7 has 3 finished modules instead of 2, wave 8 is gone and
// wave 11 is new. A test can tell from the cards which of the two lists is on screen.
const QByteArray kCurrentOnly = R"({"result":{"waves":[
 {"id":7,"name":"Spring wave","numModules":5,"numFinishedModules":3,"status":"PENDING","isExpired":false},
 {"id":11,"name":"New wave","numModules":1,"status":"PENDING","isExpired":false}],"entries":3}})";
// Paired with kNoWaves as the current list, this gives the case where hiding expired waves leaves
// nothing.
const QByteArray kOnlyExpired = R"({"result":{"waves":[
 {"id":9,"name":"Old wave","numModules":3,"status":"PENDING","isExpired":true}],"entries":0}})";
const QByteArray kNoWaves = R"({"result":{"waves":[],"entries":0}})";

// Modules as space-separated codes: "c" completed, "o" open, "x" excluded; a "+" or "-" is the
// service's accessible flag and a "*" marks modified questions. Ids 11, 12, ...
QByteArray modulesJson(const QString& codes) {
    // "c o* x+" gives module 11 completed, 12 pending with modified questions, and 13 excluded but
    // flagged accessible. An empty string gives an empty result array, because empty parts are
    // skipped.
    QByteArrayList items;
    int number = 0;
    for (const QString& code : codes.split(u' ', Qt::SkipEmptyParts)) {
        ++number;
        // The first letter decides, and anything but "c" or "x" becomes pending.
        const char* status = code.startsWith(u'c')   ? "COMPLETED"
                             : code.startsWith(u'x') ? "EXCLUDED"
                                                     : "PENDING";
        // The id is 10 plus the position, while the name uses the position itself: the first
        // module has id 11 and is called "Module 1". The question counts are always 2 of 6.
        QByteArray item = "{\"id\":" + QByteArray::number(10 + number) + ",\"name\":\"Module " +
                          QByteArray::number(number) + "\",\"status\":\"" + status +
                          "\",\"completedQuestions\":2,\"totalQuestions\":6";
        // Without a sign the field is left out, so the page has to apply its own order rule
        // instead of a flag from the service.
        if (code.contains(u'+')) {
            item += ",\"isAccesible\":true";
        } else if (code.contains(u'-')) {
            item += ",\"isAccesible\":false";
        }
        if (code.contains(u'*')) {
            item += ",\"hasModifiedQuestionsFromLastTime\":true";
        }
        items << item + "}";
    }
    return "{\"result\":[" + items.join(',') + "]}";
}

// The canned service, keyed by path and query: the two wave lists differ only in the query.
// Requests to a held key wait until the test releases them.
class SurveyServer : public testsupport::CannedHttpServer {
public:
    // Replaces an earlier reply for the same key. A held request is answered with whatever is set
    // when it is released, so the reply may be set after hold().
    void reply(const QString& key, int status, const QByteArray& body) {
        m_replies.insert(key, CannedReply{status, body, {}});
    }
    // Affects requests that arrive from now on; they are still counted on arrival.
    void hold(const QString& key) { m_holding.insert(key); }
    // Lifts the hold first, so later requests are answered at once, then answers the waiting ones
    // for this key. Requests held under other keys are moved to a new list and go on waiting.
    void release(const QString& key) {
        m_holding.remove(key);
        std::vector<std::pair<QString, QHttpServerResponder>> still;
        for (auto& [heldKey, responder] : m_held) {
            if (heldKey == key) {
                // There is no 404 default here as in handleRequest, so a reply for the key must
                // have been set before the release.
                write(responder, m_replies.value(key));
            } else {
                // A responder can be moved but not copied, so the ones that stay are moved over
                // one by one.
                still.emplace_back(heldKey, std::move(responder));
            }
        }
        m_held = std::move(still);
    }
    // Counts arrivals, not answers, so a test can wait here until a held request has reached the
    // server.
    int count(const QString& key) const { return int(m_keys.count(key)); }
    // Includes requests without a canned reply, which makes a total of zero a strong check that
    // nothing was asked.
    int total() const { return int(m_keys.size()); }

protected:
    // Logs the key first, then either keeps the responder for release() or answers immediately. It
    // returns true on both paths, because a held request is also taken care of.
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override {
        // Cuts off as many characters as the prefix has without comparing them, which relies on
        // the client's paths starting with "/api/v1".
        const QString path = request.url().path().mid(QStringLiteral("/api/v1").size());
        const QString query = request.url().query();
        const QString key = query.isEmpty() ? path : path + u'?' + query;
        m_keys.append(key);
        // The responder stands for the open reply, so it can be stored and written long after this
        // function has returned.
        QHttpServerResponder responder = makeResponder(request, socket);
        if (m_holding.contains(key)) {
            m_held.emplace_back(key, std::move(responder));
            return true;
        }
        // An unexpected request gets an ordinary service error rather than a hanging connection,
        // and still shows up in the counts.
        write(responder, m_replies.value(key, CannedReply{404, R"({"message":"nope"})", {}}));
        return true;
    }

private:
    // The parts must go out in this order: status line, headers, body. The explicit length tells
    // the client where the body ends while the connection stays open.
    static void write(QHttpServerResponder& responder, const CannedReply& reply) {
        responder.writeStatusLine(static_cast<QHttpServerResponder::StatusCode>(reply.status));
        responder.writeHeader("Content-Type", "application/json");
        responder.writeHeader("Content-Length", QByteArray::number(reply.body.size()));
        responder.writeBody(reply.body);
    }

    // Canned replies by key. Entries stay after use, so repeated loads get the same answer until a
    // test changes it.
    QHash<QString, CannedReply> m_replies;
    QSet<QString> m_holding;
    // A std::vector, because the responders are move-only and QList needs copyable elements for
    // much of its interface.
    std::vector<std::pair<QString, QHttpServerResponder>> m_held;
    // A list rather than a set, since repeated keys are exactly what count() measures.
    QStringList m_keys;
};

// QML for a window with the list page. The page alias is how pageItem() reaches the page, and
// tourRequests counts the page's signal so that tests can read it as a plain property.
QByteArray listWindow(int width) {
    return QByteArray(R"(
import QtQuick
import Ostrel.App
Window {
    id: window
    property alias page: page
    property int tourRequests: 0
    width: )") +
           QByteArray::number(width) + R"(; height: 900
    QuestionnairesPage { id: page; anchors.fill: parent; onTourRequested: window.tourRequests++ }
}
)";
}

// The wave id goes into a QML string literal unescaped, so callers must pass ids without quotes or
// backslashes.
QByteArray modulesWindow(int width, const QString& waveId) {
    return QByteArray(R"(
import QtQuick
import Ostrel.App
Window {
    property alias page: page
    width: )") +
           QByteArray::number(width) + R"(; height: 900
    QuestionnaireDetailsPage { id: page; anchors.fill: parent; questionnaireId: ")" +
           waveId.toUtf8() + R"(" }
}
)";
}

} // namespace

// Runs the real pages, providers and API client; only session, preferences and server address are
// replaced. init() sets up a server, and load() builds the container on first use, then an engine
// and a window. Tests that visit both pages drop only window and engine, so the second page starts
// with the container's existing state.
class TstQuestionnaireLists : public QObject {
    Q_OBJECT

    std::unique_ptr<SurveyServer> m_server;
    // Owns the preferences and the session that the container's overrides come from, so it must
    // outlive the container.
    std::unique_ptr<testsupport::AppHarness> m_harness;
    // Empty until makeContainer() or the first load(). A test that needs another starting state
    // creates it before opening a page.
    std::unique_ptr<ProviderContainer> m_container;
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QQuickWindow> m_window;
    // Looks at the window that load() assigned last. After m_window.reset() it must not be used
    // until the next load().
    testsupport::PageDriver m_page;

    // tourSeen: the questionnaire tour was seen, so the list does not ask for it by itself.
    void makeContainer(bool tourSeen = true) {
        // Call this before load(), which otherwise builds a container with the tour already seen.
        m_harness = std::make_unique<testsupport::AppHarness>();
        if (tourSeen) {
            // Written before the container exists, so providers find it on their first read.
            m_harness->prefs->setValue(tourSeenKey(TourKind::questionnaires), true);
        }
        // The router (pages navigate through it) sees a signed-in session.
        m_harness->session->setPhase(ostrel::AuthPhase::AuthLoggedIn);
        // Copied into the lambda by value, so the client factory does not depend on the test
        // object.
        const QString base = m_server->baseUrl();
        ProviderContainer::Options options;
        // The harness supplies the base set of overrides; the ones for user, token and client are
        // added after it.
        options.overrides = m_harness->overrides();
        options.overrides.push_back(
            sessionUserIdProvider.overrideWith([](Ref) { return std::optional<QString>("u1"); }));
        options.overrides.push_back(sessionAccessTokenProvider.overrideWith(
            [](Ref) { return std::optional<QString>("token-1"); }));
        // Builds a real ApiClient that differs only in its base address, so request paths, queries
        // and parsing are tested along with the pages.
        options.overrides.push_back(localeAwareApiClientProvider.overrideWith(
            [base](Ref ref, std::optional<QString> accessToken) {
                ostrel::ApiClientOptions client;
                client.accessToken = std::move(accessToken);
                client.baseUrl = base;
                // Watched rather than read once, so the client follows the language that load()
                // sets.
                client.languageCode = ref.watch(appLanguageCodeProvider);
                return std::make_shared<ostrel::ApiClient>(client);
            }));
        m_container = std::make_unique<ProviderContainer>(std::move(options));
    }

    // Creates the page in a fixed order: container, language, engine, context, window. A second
    // call in the same test reuses the container, but the previous window and engine should be
    // reset first.
    void load(const QByteArray& qml, const QString& language) {
        if (!m_container) {
            makeContainer();
        }
        // Set before the window exists, so the page comes up in this language and its first
        // requests already use it.
        m_container->notifier(localeNotifierProvider).set(QLocale(language));
        m_engine = std::make_unique<QQmlEngine>();
        uitest::setUpEngine(*m_engine);
        // The page's QML gets its data through this context, so it has to be in place before the
        // window is loaded.
        ostrel::AppContext::provide(*m_engine, *m_container);
        m_window = uitest::loadWindow(*m_engine, qml);
        QVERIFY(m_window);
        m_page.window = m_window.get();
    }

    // Waits only for the page's root, not for data. A test that needs cards has to wait for one
    // itself.
    void openList(int width = 1280, const QString& language = "en") {
        load(listWindow(width), language);
        QVERIFY(m_page.shown("questionnaires.root"));
    }

    // Any wave id is accepted: numeric ids are loaded from the server, others lead to the sample
    // modules.
    void openModules(const QString& waveId, int width = 1280, const QString& language = "en") {
        load(modulesWindow(width, waveId), language);
        QVERIFY(m_page.shown("questionnaire_modules.root"));
    }

    // Goes through the window's page alias, so it works with listWindow() and modulesWindow() but
    // not with the bare window of progressPill().
    QObject* pageItem() const { return m_window->property("page").value<QObject*>(); }

    // The router at `location`, as the shell would have it.
    ostrel::AppRouter* routerAt(const QString& location) {
        // Returns null if the splash phase has not ended within five seconds or if the router ends
        // up somewhere other than the requested location. Callers check the pointer before using
        // it.
        ostrel::AppRouter* router = ostrel::AppContext::of(m_engine.get())->router();
        if (!QTest::qWaitFor([&] { return router->splashDone(); }, 5000)) {
            return nullptr;
        }
        router->go(location);
        // go() may be redirected, so the result is compared instead of assumed.
        return router->location() == location ? router : nullptr;
    }

    // Read through accessibility, so the state a screen reader announces is tested as well.
    bool checked(const QString& name) const { return m_page.accessible(name, "checked").toBool(); }
    // Looks once and does not wait, unlike shown(). Where a fade or a load may still be running,
    // callers wrap it in QTRY_VERIFY.
    bool visibleNow(const QString& name) const {
        return testsupport::PageDriver::reallyShown(m_page.find(name));
    }

private slots:
    // The style has to be chosen before any QML with controls is loaded, hence once, ahead of the
    // tests. Fixing it keeps the measured sizes independent of the platform's own style.
    void initTestCase() { QQuickStyle::setStyle(QStringLiteral("Basic")); }

    // Runs before each data row too, so no reply, hold or count carries over from one row to the
    // next.
    void init() {
        m_server = std::make_unique<SurveyServer>();
        m_server->reply(kAllWaves, 200, kWaves);
        m_server->reply(kCurrentWaves, 200, kCurrentOnly);
        m_server->reply(kModules, 200, modulesJson("c o o"));
    }

    // Users go before what they use: the window before its engine, the engine before the container
    // it was given, the container before the harness behind its overrides, and the server last.
    void cleanup() {
        m_window.reset();
        m_engine.reset();
        m_container.reset();
        m_harness.reset();
        m_server.reset();
    }

    // Each wave's card: status text and colour, the warning only while pending, the reward
    // earned only when completed, "Open" only for a pending wave.
    void waveCards_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("wave");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QColor>("border");
        QTest::addColumn<bool>("warning");
        QTest::addColumn<bool>("earned");
        QTest::addColumn<bool>("open");
        QTest::addColumn<QString>("progress");

        // Only this wave is both pending and not expired, so it alone has the warning and an
        // active button. The progress "2/5" is its finished modules over its total.
        QTest::newRow("pending") << "en"
                                 << "7"
                                 << "Not completed" << QColor("#FFA533") << true << false << true
                                 << "2/5";
        QTest::newRow("completed")
            << "en"
            << "8"
            << "Completed" << QColor("#3DE1D0") << false << true << false << "4/4";
        // The service sends this wave as PENDING with modified questions, but the expired flag
        // wins: the status says expired, and both the warning and the button are off.
        QTest::newRow("expired") << "en"
                                 << "9"
                                 << "Expired" << QColor("#4C4C4C") << false << false << false
                                 << "1/3";
        // The service sends no finished count for wave 10, which has to read as 0.
        QTest::newRow("not applicable")
            << "en"
            << "10"
            << "Not applicable" << QColor("#FF4E50") << false << false << false << "0/2";
        QTest::newRow("pending, es")
            << "es"
            << "7"
            << "No completado" << QColor("#FFA533") << true << false << true << "2/5";
        QTest::newRow("expired, es")
            << "es"
            << "9"
            << "Vencido" << QColor("#4C4C4C") << false << false << false << "1/3";
    }
    void waveCards() {
        QFETCH(QString, language);
        QFETCH(QString, wave);
        QFETCH(QString, status);
        QFETCH(QColor, border);
        QFETCH(bool, warning);
        QFETCH(bool, earned);
        QFETCH(bool, open);
        QFETCH(QString, progress);
        openList(1280, language);
        const QString card = "questionnaires.card." + wave;
        QQuickItem* item = m_page.shown(card);
        QVERIFY(item);
        QCOMPARE(m_page.textOf(card + ".status"), status);
        // The border is a grouped property, so its object has to be fetched before the colour can
        // be read from it.
        QCOMPARE(item->property("border").value<QObject*>()->property("color").value<QColor>(),
                 border);
        QCOMPARE(visibleNow("questionnaires.modified_warning." + wave), warning);
        QCOMPARE(visibleNow("questionnaires.reward." + wave + ".check"), earned);
        // The reward is checked twice, as the visible mark and as the checked state reported to
        // assistive tools; the two must agree.
        QCOMPARE(checked("questionnaires.reward." + wave), earned);
        QCOMPARE(m_page.interactive("questionnaires.access_button." + wave), open);
        QCOMPARE(m_page.accessible("questionnaires.progress." + wave, "name").toString(), progress);
        // Only the first wave's dates and warning text are compared. The Spanish row expects the
        // same day/month/year order, while the text is translated.
        if (wave == "7") {
            QCOMPARE(m_page.textOf(card + ".start_date"), QString("01/03/2026"));
            QCOMPARE(m_page.textOf(card + ".end_date"), QString("30/06/2026"));
            QCOMPARE(m_page.find("questionnaires.modified_warning.7")->property("text").toString(),
                     language == "en"
                         ? QString("Review your saved answers and update any data that has "
                                   "changed.")
                         : QString("Revise las respuestas guardadas y actualice cualquier dato "
                                   "que haya cambiado."));
        }
    }

    // Compact: one column under the entries card, 16 apart; tablet: two columns under it; wide:
    // 400 × 128 cards in rows (32 and 24 apart) beside the entries card.
    void listLayout_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("columns");
        QTest::newRow("compact") << 420 << 1;
        QTest::newRow("tablet") << 860 << 2;
        QTest::newRow("wide") << 1280 << 2;
    }
    void listLayout() {
        QFETCH(int, width);
        QFETCH(int, columns);
        openList(width);
        const QRectF entries = m_page.sceneRect("questionnaires.participations_card");
        const QRectF first = m_page.sceneRect("questionnaires.card.7");
        const QRectF second = m_page.sceneRect("questionnaires.card.8");
        const QRectF third = m_page.sceneRect("questionnaires.card.9");
        QVERIFY(!entries.isEmpty() && !first.isEmpty());
        QCOMPARE(m_page.accessible("questionnaires.participations_card", "name").toString(),
                 QString("Your entries: 3"));
        // From 1024 up, the entries card sits at the left of the cards instead of above them. The
        // third card starting 24 below the first one shows that a row holds two.
        if (width >= 1024) {
            QCOMPARE(first.size(), QSizeF(400, 128));
            QCOMPARE(entries.top(), first.top());
            QCOMPARE(first.left(), entries.right() + 32);
            QCOMPARE(second.left(), first.right() + 32);
            QCOMPARE(second.top(), first.top());
            QCOMPARE(third.top(), first.bottom() + 24);
            return;
        }
        QVERIFY(entries.bottom() < first.top());
        // In one column the cards line up with each other and are as wide as the entries card
        // above them.
        if (columns == 1) {
            QCOMPARE(second.top(), first.bottom() + 16);
            QCOMPARE(second.left(), first.left());
            QCOMPARE(first.width(), entries.width());
        } else {
            QCOMPARE(second.top(), first.top());
            QCOMPARE(second.left(), first.right() + 16);
            // The third card is back at the left edge, so the tablet layout has two columns and
            // not three.
            QCOMPARE(third.left(), first.left());
        }
    }

    // Loading until the first answer; a failed first load shows the notice with a retry that
    // reloads what the filter needs; once loaded, the cards.
    void firstLoadErrorAndRetry_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("hideExpired");
        QTest::addColumn<QString>("notice");
        // The last two columns are the extra requests expected from the retry, not totals.
        QTest::addColumn<int>("allReloads");
        QTest::addColumn<int>("currentReloads");

        QTest::newRow("all waves") << "en" << false << "Couldn't load the questionnaires" << 1 << 0;
        // Both lists are loaded again here: the filter needs the current one, and the entries are
        // taken from the one with expired waves.
        QTest::newRow("hiding expired, es")
            << "es" << true << "No se han podido cargar los cuestionarios" << 1 << 1;
    }
    void firstLoadErrorAndRetry() {
        QFETCH(QString, language);
        QFETCH(bool, hideExpired);
        QFETCH(QString, notice);
        QFETCH(int, allReloads);
        QFETCH(int, currentReloads);
        // Held before the page opens, otherwise the reply could arrive before the loading state is
        // looked at. The 500 set on the next line is what release() sends.
        m_server->hold(kAllWaves);
        m_server->reply(kAllWaves, 500, R"({"message":"down"})");
        m_server->reply(kCurrentWaves, 500, R"({"message":"down"})");
        openList(860, language);
        QVERIFY(m_page.shown("questionnaires.loading"));
        QVERIFY(!visibleNow("questionnaires.notice"));
        m_server->release(kAllWaves);
        QTRY_COMPARE(m_page.textOf("questionnaires.notice"), notice);
        // Retried, because the indicator fades out and may still be visible when the notice
        // appears.
        QTRY_VERIFY(!visibleNow("questionnaires.loading"));
        // Switching the filter sends the first request for the current list. It fails as well, so
        // the same notice must come back.
        if (hideExpired) {
            QVERIFY(m_page.tap("questionnaires.hide_expired_toggle"));
            QTRY_COMPARE(m_server->count(kCurrentWaves), 1);
            QTRY_COMPARE(m_page.textOf("questionnaires.notice"), notice);
        }
        // Taken after the failures and before the retry, so the differences below belong to the
        // retry alone.
        const int all = m_server->count(kAllWaves);
        const int current = m_server->count(kCurrentWaves);
        // Both replies are repaired before the tap, since the retry sends its requests straight
        // away.
        m_server->reply(kAllWaves, 200, kWaves);
        m_server->reply(kCurrentWaves, 200, kCurrentOnly);
        QVERIFY(m_page.tap("questionnaires.retry_button"));
        QVERIFY(m_page.shown("questionnaires.card.7"));
        QTRY_COMPARE(m_server->count(kAllWaves), all + allReloads);
        QCOMPARE(m_server->count(kCurrentWaves), current + currentReloads);
        QTRY_VERIFY(!visibleNow("questionnaires.notice"));
        // Wave 9 is the expired one, so its card may exist only while the filter is off.
        QCOMPARE(m_page.find("questionnaires.card.9") != nullptr, !hideExpired);
    }

    // An empty list says why: hiding expired waves left nothing, or there is nothing at all.
    void emptyNotices_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QByteArray>("allWaves");
        QTest::addColumn<QByteArray>("currentWaves");
        QTest::addColumn<bool>("hideExpired");
        QTest::addColumn<QString>("notice");

        // The notice depends on both lists: the current one is empty, but the full one is not, so
        // the filter is named as the reason.
        QTest::newRow("only expired, hidden")
            << "en" << kOnlyExpired << kNoWaves << true << "No expired questionnaires";
        QTest::newRow("only expired, hidden, es")
            << "es" << kOnlyExpired << kNoWaves << true << "No hay cuestionarios vencidos";
        // With the full list empty too, the general text is shown.
        QTest::newRow("none") << "en" << kNoWaves << kNoWaves << false << "No questionnaires";
        QTest::newRow("none, es") << "es" << kNoWaves << kNoWaves << false
                                  << "No hay cuestionarios";
    }
    void emptyNotices() {
        QFETCH(QString, language);
        QFETCH(QByteArray, allWaves);
        QFETCH(QByteArray, currentWaves);
        QFETCH(bool, hideExpired);
        QFETCH(QString, notice);
        m_server->reply(kAllWaves, 200, allWaves);
        m_server->reply(kCurrentWaves, 200, currentWaves);
        openList(420, language);
        // Waiting for the expired card first makes sure that the full list has loaded, so the
        // change of notice comes from the filter.
        if (hideExpired) {
            QVERIFY(m_page.shown("questionnaires.card.9"));
            QVERIFY(m_page.tap("questionnaires.hide_expired_toggle"));
            QVERIFY(checked("questionnaires.hide_expired_toggle"));
        }
        QTRY_COMPARE(m_page.textOf("questionnaires.notice"), notice);
        // The button exists but is hidden, because an empty list is a valid answer and there is
        // nothing to retry.
        QVERIFY(!m_page.find("questionnaires.retry_button")->isVisible());
        QTRY_VERIFY(!visibleNow("questionnaires.card.9"));
    }

    // Flipping the filter keeps the cards on screen (the last list, filtered anew) while the
    // other list loads, then shows that list; flipping back shows the kept one at once.
    void filterKeepsTheLastListWhileLoading() {
        // Keeps the second list from arriving, so the state in between can be examined for as long
        // as needed.
        m_server->hold(kCurrentWaves);
        openList(1280);
        QVERIFY(m_page.shown("questionnaires.card.9"));
        // The first load's indicator has faded out.
        QTRY_VERIFY(!visibleNow("questionnaires.loading"));
        QVERIFY(m_page.tap("questionnaires.hide_expired_toggle"));
        // The request has now reached the server and waits there, so what is shown next can only
        // come from the list already loaded.
        QTRY_COMPARE(m_server->count(kCurrentWaves), 1);
        QTRY_VERIFY(!visibleNow("questionnaires.card.9"));
        // Wave 8 is missing from kCurrentOnly. Seeing it here shows that the old list is being
        // filtered, and its disappearance below marks the switch to the new one.
        QVERIFY(visibleNow("questionnaires.card.8"));
        QVERIFY(!visibleNow("questionnaires.loading"));
        m_server->release(kCurrentWaves);
        // Wave 11 exists only in the reply that has just been released.
        QVERIFY(m_page.shown("questionnaires.card.11"));
        QTRY_VERIFY(!m_page.find("questionnaires.card.8"));
        // The full list would give "2/5", so this value shows that the card was updated for the
        // wave both lists contain.
        QCOMPARE(m_page.accessible("questionnaires.progress.7", "name").toString(), QString("3/5"));
        // The entries come from the list with expired waves either way.
        QCOMPARE(m_page.accessible("questionnaires.participations_card", "name").toString(),
                 QString("Your entries: 3"));

        QVERIFY(m_page.tap("questionnaires.hide_expired_toggle"));
        QVERIFY(!checked("questionnaires.hide_expired_toggle"));
        QVERIFY(m_page.shown("questionnaires.card.9", 300));
        // The full list was kept, so going back needs no loading state.
        QVERIFY(!visibleNow("questionnaires.loading"));
    }

    // Opening a wave pushes its route; opening a module pushes the module's; back pops.
    void openingPushesRoutes() {
        openList(1280);
        ostrel::AppRouter* router = routerAt("/questionnaires");
        QVERIFY(router);
        QVERIFY(m_page.tap("questionnaires.access_button.7"));
        QCOMPARE(router->location(), QString("/questionnaires/7"));
        // Wave 8 is completed, so its button is inactive and the tap must leave the route as it
        // was.
        QVERIFY(m_page.tap("questionnaires.access_button.8"));
        QCOMPARE(router->location(), QString("/questionnaires/7"));

        // The window goes before the engine that created it. The container stays, so the module
        // page uses the same session and router state.
        m_window.reset();
        m_engine.reset();
        openModules("7");
        router = routerAt("/questionnaires/7");
        QVERIFY(router);
        // With "c o o", module 12 is the first unfinished one and can be opened; module 13 has to
        // wait for it, so the tap on it below changes nothing.
        QVERIFY(m_page.tap("questionnaire_modules.access_button.12"));
        QCOMPARE(router->location(), QString("/questionnaires/7/modules/12"));
        QVERIFY(m_page.tap("questionnaire_modules.access_button.13"));
        QCOMPARE(router->location(), QString("/questionnaires/7/modules/12"));
        // Returns to the wave's route, so that the back button has the step to the list left to
        // do.
        router->pop();
        QVERIFY(m_page.tap("questionnaire_modules.header.back_button"));
        QCOMPARE(router->location(), QString("/questionnaires"));
    }

    // Which module can be opened, what each card says, and the wave's progress and reward.
    void moduleCards_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("modules");
        // One digit for each module in order, "1" meaning active or shown: "010" says that only
        // module 12 can be opened. The warnings column is read the same way.
        QTest::addColumn<QString>("access");
        QTest::addColumn<QString>("warnings");
        QTest::addColumn<QStringList>("states");
        QTest::addColumn<QString>("progress");
        QTest::addColumn<bool>("earned");

        QTest::newRow("answered in order")
            << "en"
            << "c o o"
            << "010"
            << "000" << QStringList{"Completed", "Not completed", "Not completed"} << "1/3"
            << false;
        // The accessible flag lifts the order rule for that one module: 13 opens although 12 is
        // unfinished.
        QTest::newRow("the service opens a later one") << "en"
                                                       << "c o o+"
                                                       << "011"
                                                       << "000" << QStringList{} << "1/3" << false;
        // The flag does not help an excluded module. Exclusion does count as done, though, so the
        // next module opens and the progress is 1 of 2.
        QTest::newRow("excluded is never opened")
            << "en"
            << "x+ o"
            << "01"
            << "00" << QStringList{"Excluded", "Not completed"} << "1/2" << false;
        QTest::newRow("warning only while open") << "en"
                                                 << "c* o* o"
                                                 << "010"
                                                 << "010" << QStringList{} << "1/3" << false;
        // Two completed plus one excluded make 3 of 5. Module 12 is the first open one, so module
        // 15 stays closed.
        QTest::newRow("2 of 5 completed, 1 excluded") << "en"
                                                      << "c o x c o"
                                                      << "01000"
                                                      << "00000" << QStringList{} << "3/5" << false;
        // Nothing is left to answer, so the reward is earned even though one module was excluded
        // rather than completed.
        QTest::newRow("all done, es")
            << "es"
            << "c x"
            << "00"
            << "00" << QStringList{"Completado", "Excluido"} << "2/2" << true;
    }
    void moduleCards() {
        QFETCH(QString, language);
        QFETCH(QString, modules);
        QFETCH(QString, access);
        QFETCH(QString, warnings);
        QFETCH(QStringList, states);
        QFETCH(QString, progress);
        QFETCH(bool, earned);
        m_server->reply(kModules, 200, modulesJson(modules));
        openModules("7", 1280, language);
        QVERIFY(m_page.shown("questionnaire_modules.card.11"));
        // Index 0 belongs to id 11, as modulesJson() numbers them. The length of the access string
        // sets how many modules are checked.
        for (int i = 0; i < access.size(); ++i) {
            const QString id = QString::number(11 + i);
            QCOMPARE(m_page.interactive("questionnaire_modules.access_button." + id),
                     access.at(i) == u'1');
            QCOMPARE(visibleNow("questionnaire_modules.modified_warning." + id),
                     warnings.at(i) == u'1');
            // Rows that are not about the status text leave the list empty and skip this check.
            if (!states.isEmpty()) {
                QCOMPARE(m_page.textOf("questionnaire_modules.card." + id + ".status"),
                         states.at(i));
            }
        }
        QCOMPARE(m_page.accessible("questionnaire_modules.current_wave", "name").toString(),
                 progress);
        QCOMPARE(visibleNow("questionnaire_modules.reward.check"), earned);
        // Every row has at least two modules, so id 12 is there, with the fixed 2 of 6 from
        // modulesJson().
        QCOMPARE(m_page.accessible("questionnaire_modules.progress.12", "name").toString(),
                 QString("2/6"));
        // The wave's title and entries come from the wave list.
        QTRY_COMPARE(m_page.find("questionnaire_modules.header.title")->property("text").toString(),
                     QString("Spring wave"));
        // Retried like the title, because the wave list is a separate request that may finish
        // after the modules.
        QTRY_COMPARE(
            m_page.accessible("questionnaire_modules.participations_card", "name").toString(),
            (language == "en" ? QString("Your entries") : QString("Tus participaciones")) + ": 3");
    }

    // Compact: the wave panel above one column of cards 40 apart; tablet: two columns; wide:
    // the panel in a 312-wide side column beside 336 × 128 cards in rows.
    void moduleLayout_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("modules");
        QTest::newRow("compact") << 420 << "c o o o";
        QTest::newRow("tablet") << 860 << "c o o o";
        QTest::newRow("tablet, one module") << 860 << "o";
        QTest::newRow("wide") << 1280 << "c o o o";
    }
    void moduleLayout() {
        QFETCH(int, width);
        QFETCH(QString, modules);
        m_server->reply(kModules, 200, modulesJson(modules));
        openModules("7", width);
        const QRectF panel = m_page.sceneRect("questionnaire_modules.current_wave");
        const QRectF entries = m_page.sceneRect("questionnaire_modules.participations_card");
        const QRectF first = m_page.sceneRect("questionnaire_modules.card.11");
        QVERIFY(!first.isEmpty());
        // The length of the code string, not a count of modules, but it is 1 only for the row with
        // the single module "o".
        if (modules.size() == 1) {
            // Half the width, as if the other column held a card.
            QCOMPARE(first.width(), (entries.width() - 24) / 2);
            return;
        }
        const QRectF second = m_page.sceneRect("questionnaire_modules.card.12");
        const QRectF third = m_page.sceneRect("questionnaire_modules.card.13");
        if (width >= 1024) {
            QCOMPARE(entries.width(), 312.0);
            QCOMPARE(first.size(), QSizeF(336, 128));
            QCOMPARE(first.left(), entries.right() + 32);
            // Allows a difference of less than one pixel between the side panel and the first
            // card, while the gaps around it are compared exactly.
            QVERIFY(qAbs(first.top() - panel.top()) < 1);
            QCOMPARE(second.left(), first.right() + 32);
            QCOMPARE(third.top(), first.bottom() + 24);
            return;
        }
        QVERIFY(entries.bottom() < first.top());
        // Below 760 the cards are stacked; from there to 1023 they share a row and have equal
        // widths, 24 apart.
        if (width < 760) {
            QCOMPARE(second.top(), first.bottom() + 40);
            QCOMPARE(second.left(), first.left());
        } else {
            QCOMPARE(second.top(), first.top());
            QCOMPARE(second.left(), first.right() + 24);
            QCOMPARE(second.width(), first.width());
        }
    }

    // Loading until the first answer; a failed first load shows the notice and a retry that
    // reloads the modules; an empty list says so.
    void moduleLoadErrorAndRetry() {
        // The hold makes the loading state last until the test has seen it; the failure is
        // delivered on release.
        m_server->hold(kModules);
        m_server->reply(kModules, 500, R"({"message":"down"})");
        openModules("7", 420);
        QVERIFY(m_page.shown("questionnaire_modules.loading"));
        m_server->release(kModules);
        QTRY_COMPARE(m_page.textOf("questionnaire_modules.notice"),
                     QString("Couldn't load the questionnaires"));
        QTRY_VERIFY(!visibleNow("questionnaire_modules.loading"));
        // An empty code string gives a valid reply without modules, so the retry succeeds and the
        // notice changes from failure to emptiness.
        m_server->reply(kModules, 200, modulesJson(""));
        QVERIFY(m_page.tap("questionnaire_modules.retry_button"));
        QTRY_COMPARE(m_page.textOf("questionnaire_modules.notice"), QString("No questionnaires"));
        QVERIFY(!m_page.find("questionnaire_modules.retry_button")->isVisible());
        m_server->reply(kModules, 200, modulesJson("o"));
        // An empty list offers no retry button, so the reload is triggered through the provider.
        m_container->invalidate(moduleSummariesProvider(7));
        QVERIFY(m_page.shown("questionnaire_modules.card.11"));
        // The failed first load, the retry and the invalidation, with no automatic retry in
        // between.
        QCOMPARE(m_server->count(kModules), 3);
    }

    // A wave id that is not a number shows the samples, the sample wave's title (else the
    // default one) and two entries, without asking the service anything.
    void sampleModules_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("waveId");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("firstModule");
        // True only for the wave used in the tour, whose first module is still open. The other ids
        // show that module as finished.
        QTest::addColumn<bool>("firstOpen");

        QTest::newRow("the tour's wave") << "en"
                                         << "digital-habits"
                                         << "Digital habits"
                                         << "Account security" << true;
        QTest::newRow("the tour's wave, es") << "es"
                                             << "digital-habits"
                                             << "Hábitos digitales"
                                             << "Seguridad de cuentas" << true;
        QTest::newRow("another sample wave") << "en"
                                             << "cybersecurity"
                                             << "Cybersecurity"
                                             << "Account security" << false;
        // The modules are the same samples, but no sample wave has this id, so the title falls
        // back to the general one.
        QTest::newRow("unknown") << "en"
                                 << "q1"
                                 << "Questionnaires"
                                 << "Account security" << false;
        QTest::newRow("unknown, es") << "es"
                                     << "q1"
                                     << "Cuestionarios"
                                     << "Seguridad de cuentas" << false;
    }
    void sampleModules() {
        QFETCH(QString, language);
        QFETCH(QString, waveId);
        QFETCH(QString, title);
        QFETCH(QString, firstModule);
        QFETCH(bool, firstOpen);
        openModules(waveId, 860, language);
        QVERIFY(m_page.shown("questionnaire_modules.card.device-protection"));
        QCOMPARE(m_page.find("questionnaire_modules.header.title")->property("text").toString(),
                 title);
        QCOMPARE(m_page.textOf("questionnaire_modules.card.account-security.title"), firstModule);
        QCOMPARE(m_page.interactive("questionnaire_modules.access_button.account-security"),
                 firstOpen);
        // In the samples the open module is also the one with modified questions, so a single flag
        // covers the button and the warning.
        QCOMPARE(visibleNow("questionnaire_modules.modified_warning.account-security"), firstOpen);
        QVERIFY(!m_page.interactive("questionnaire_modules.access_button.privacy"));
        // One open module of four gives "3/4"; where that module is finished as well, all four
        // count.
        QCOMPARE(m_page.accessible("questionnaire_modules.current_wave", "name").toString(),
                 firstOpen ? QString("3/4") : QString("4/4"));
        // Only the number is compared, which leaves the translated label out of this test.
        QVERIFY(m_page.accessible("questionnaire_modules.participations_card", "name")
                    .toString()
                    .endsWith(": 2"));
        // Outside the tour the samples carry no tour key.
        QVERIFY(m_page.find("questionnaire_modules.card.account-security")
                    ->property("tourKey")
                    .toString()
                    .isEmpty());
        // A request sent late would need a moment to arrive, so the zero is checked after a pause.
        // It covers the wave list as well as the modules.
        QTest::qWait(100);
        QCOMPARE(m_server->total(), 0);
    }

    // Revealing a page again (its tab shown again) reloads what it shows.
    void revalidatesOnReveal() {
        openList(1280);
        QVERIFY(m_page.shown("questionnaires.card.7"));
        // The first load has to be counted before the page is hidden, otherwise the second request
        // could not be told from it.
        QTRY_COMPARE(m_server->count(kAllWaves), 1);
        pageItem()->setProperty("visible", false);
        // Lets the page notice that it was hidden; changing the property back at once might go
        // unnoticed.
        testsupport::nextTurns();
        pageItem()->setProperty("visible", true);
        QTRY_COMPARE(m_server->count(kAllWaves), 2);
        // The filter is off, so only the list on screen is loaded again.
        QCOMPARE(m_server->count(kCurrentWaves), 0);

        m_window.reset();
        m_engine.reset();
        openModules("7");
        QVERIFY(m_page.shown("questionnaire_modules.card.11"));
        QTRY_COMPARE(m_server->count(kModules), 1);
        pageItem()->setProperty("visible", false);
        testsupport::nextTurns();
        pageItem()->setProperty("visible", true);
        QTRY_COMPARE(m_server->count(kModules), 2);
        // Waits for the reload to finish, so that the next revalidation starts from a settled
        // state and its request stands apart.
        QTRY_VERIFY(!m_container->read(moduleSummariesProvider(7)).isLoading());
        // Asks for the same reload directly, without hiding the page: whatever is visible must be
        // fetched again.
        m_container->notifier(screenRevalidationProvider).revalidateVisible();
        QTRY_COMPARE(m_server->count(kModules), 3);
    }

    // Titles from the service are shown as they are written, never as markup.
    void serviceTextIsPlain() {
        const QByteArray bold = R"(<b>x</b>)";
        // Escaped twice, for C++ and for JSON: the literal yields \" in the reply, which the
        // parser turns into a plain quote, as the comparison below expects.
        const QByteArray image = "<img src=\\\"/etc/hostname\\\">";
        m_server->reply(kAllWaves, 200,
                        R"({"result":{"waves":[{"id":7,"name":")" + bold +
                            R"(","numModules":1,"status":"PENDING"}],"entries":0}})");
        m_server->reply(kModules, 200,
                        R"({"result":[{"id":11,"name":")" + image + R"(","status":"PENDING"}]})");
        openList(1280);
        QQuickItem* title = m_page.shown("questionnaires.card.7.title");
        QVERIFY(title);
        QCOMPARE(title->property("text").toString(), QString("<b>x</b>"));
        // The text property holds the raw string in any format, so only the format shows that the
        // tags are not interpreted.
        QCOMPARE(title->property("textFormat").toInt(), int(Qt::PlainText));

        m_window.reset();
        m_engine.reset();
        openModules("7");
        QQuickItem* module = m_page.shown("questionnaire_modules.card.11.title");
        QVERIFY(module);
        QCOMPARE(module->property("text").toString(), QString("<img src=\"/etc/hostname\">"));
        QCOMPARE(module->property("textFormat").toInt(), int(Qt::PlainText));
        QQuickItem* header = m_page.find("questionnaire_modules.header.title");
        // The header takes the wave's title from the list reply, so service text reaches the page
        // by this way too.
        QTRY_COMPARE(header->property("text").toString(), QString("<b>x</b>"));
        QCOMPARE(header->property("textFormat").toInt(), int(Qt::PlainText));
    }

    // While the questionnaire tour runs both pages show its samples with the tour's keys and
    // load nothing; the filter goes off; afterwards the service's data comes back.
    void tourShowsSamples() {
        openList(1280);
        QVERIFY(m_page.shown("questionnaires.card.7"));
        // Switched on beforehand so that the start of the tour has something to switch off.
        QVERIFY(m_page.tap("questionnaires.hide_expired_toggle"));
        QTRY_COMPARE(m_server->count(kCurrentWaves), 1);
        // Taken once both lists have been requested, so any later increase would come from the
        // tour.
        const int requests = m_server->total();

        m_container->notifier(activeTourProvider).set(TourKind::questionnaires);
        QVERIFY(m_page.shown("questionnaires.card.data-protection"));
        QVERIFY(!checked("questionnaires.hide_expired_toggle"));
        // Item names with the keys the tour uses to find its targets. Renaming one on the page
        // without the other would leave a tour step without its item.
        const QList<std::pair<QString, QString>> keys{
            {"questionnaires.card.digital-habits", "tour.questionnaire.pending_card"},
            {"questionnaires.card.data-protection", "tour.questionnaire.expired_card"},
            {"questionnaires.card.cybersecurity", "tour.questionnaire.completed_card"},
            {"questionnaires.hide_expired_toggle", "tour.questionnaire.hide_expired_toggle"},
            {"questionnaires.participations_card", "tour.questionnaire.participations_card"}};
        for (const auto& [name, key] : keys) {
            QCOMPARE(m_page.find(name)->property("tourKey").toString(), key);
        }
        QCOMPARE(m_page.textOf("questionnaires.card.digital-habits.title"),
                 QString("Digital habits"));
        QVERIFY(visibleNow("questionnaires.modified_warning.digital-habits"));
        QVERIFY(m_page.interactive("questionnaires.access_button.digital-habits"));
        QVERIFY(visibleNow("questionnaires.reward.cybersecurity.check"));
        // The samples have two entries where the service reported three, so the card must have
        // changed its source as well.
        QCOMPARE(m_page.accessible("questionnaires.participations_card", "name").toString(),
                 QString("Your entries: 2"));
        // Revealing the page again loads nothing while the samples are shown.
        m_container->notifier(screenRevalidationProvider).revalidateVisible();
        // The pause gives an unwanted request time to reach the server before the totals are
        // compared.
        QTest::qWait(100);
        QCOMPARE(m_server->total(), requests);

        // Wave 9 returning shows two things: the service's data is back, and the filter the tour
        // switched off has stayed off.
        m_container->notifier(activeTourProvider).set(std::nullopt);
        QVERIFY(m_page.shown("questionnaires.card.9"));
        QVERIFY(m_page.find("questionnaires.participations_card")
                    ->property("tourKey")
                    .toString()
                    .isEmpty());

        // The module list in the tour: the samples even for a numeric wave, and the module key.
        m_window.reset();
        m_engine.reset();
        // Set while no page exists, so the module page starts in the tour instead of changing over
        // to it.
        m_container->notifier(activeTourProvider).set(TourKind::questionnaires);
        // One baseline for both windows below, since neither may ask the service for anything.
        const int before = m_server->total();
        openModules("digital-habits");
        QCOMPARE(m_page.find("questionnaire_modules.card.account-security")
                     ->property("tourKey")
                     .toString(),
                 QString("tour.questionnaire.module_card"));
        m_window.reset();
        m_engine.reset();
        // This id would normally load modules 11 to 13; a sample card in their place shows that
        // the running tour takes precedence.
        openModules("7");
        QVERIFY(m_page.shown("questionnaire_modules.card.safe-browsing"));
        QTest::qWait(100);
        QCOMPARE(m_server->total(), before);
    }

    // The first visit asks for the tour by itself unless it was seen, another tour runs or the
    // biometric offer is pending (then once the offer is gone); "Guide" asks unless one runs,
    // and asking switches the filter off first.
    void tourRequests_data() {
        QTest::addColumn<bool>("seen");
        QTest::addColumn<bool>("offer");
        QTest::addColumn<bool>("otherTour");
        // The three counts are running totals taken at successive points, not requests per step.
        QTest::addColumn<int>("onOpen");
        QTest::addColumn<int>("afterOffer");
        QTest::addColumn<int>("afterGuide");

        // One request when the page opens, none when the offer is cleared, since there was none,
        // and a second one from the button.
        QTest::newRow("first visit") << false << false << false << 1 << 1 << 2;
        QTest::newRow("seen") << true << false << false << 0 << 0 << 1;
        // The request is postponed, not dropped: 0 while the offer is pending, 1 once it is gone,
        // 2 after the button.
        QTest::newRow("offer pending") << false << true << false << 0 << 1 << 2;
        QTest::newRow("another tour runs") << false << false << true << 0 << 0 << 0;
    }
    void tourRequests() {
        QFETCH(bool, seen);
        QFETCH(bool, offer);
        QFETCH(bool, otherTour);
        QFETCH(int, onOpen);
        QFETCH(int, afterOffer);
        QFETCH(int, afterGuide);
        // Called here because load() would otherwise build the default container, in which the
        // tour was already seen. Offer and running tour are also set before the page opens, as it
        // decides then.
        makeContainer(seen);
        if (offer) {
            m_container->notifier(biometricOfferProvider).set(StoredCredential{"a@b.c", "x"});
        }
        if (otherTour) {
            m_container->notifier(activeTourProvider).set(TourKind::rewards);
        }
        openList(860);
        const auto requested = [&] { return m_window->property("tourRequests").toInt(); };
        // Needed most by the rows expecting zero, where a request that came late would otherwise
        // be missed.
        QTest::qWait(100);
        QCOMPARE(requested(), onOpen);
        // Rows without an offer run this step as well, which shows that clearing nothing triggers
        // no second request.
        m_container->notifier(biometricOfferProvider).set(std::nullopt);
        QCOMPARE(requested(), afterOffer);
        // The filter is put on so that the last check can see whether asking for the tour switched
        // it off.
        QVERIFY(m_page.tap("questionnaires.hide_expired_toggle"));
        QVERIFY(checked("questionnaires.hide_expired_toggle"));
        QVERIFY(m_page.tap("questionnaires.header.tour_button"));
        QCOMPARE(requested(), afterGuide);
        // Equal counts mean that the button did not ask, and only then may the filter stay on.
        // This is the case for the running rewards tour, with 0 and 0.
        QCOMPARE(checked("questionnaires.hide_expired_toggle"), afterGuide == afterOffer);
    }

    // The progress pill: the share of done in total, clamped, empty for a total below 1; the
    // end marker fills in once full.
    void progressPill_data() {
        QTest::addColumn<int>("done");
        QTest::addColumn<int>("total");
        QTest::addColumn<double>("fraction");
        QTest::addColumn<bool>("full");

        QTest::newRow("part") << 3 << 5 << 0.6 << false;
        QTest::newRow("all") << 5 << 5 << 1.0 << true;
        // 7 of 5 would be 1.4, so the bar is limited to 1 and the marker still counts as full.
        QTest::newRow("more than all") << 7 << 5 << 1.0 << true;
        // A total of 0 must give an empty bar instead of a division by zero, and 2 done must not
        // count as full.
        QTest::newRow("no total") << 2 << 0 << 0.0 << false;
        QTest::newRow("negative") << -1 << 5 << 0.0 << false;
    }
    void progressPill() {
        QFETCH(int, done);
        QFETCH(int, total);
        QFETCH(double, fraction);
        QFETCH(bool, full);
        // Loads the pill alone in a small window. The container is still set up by load(), and the
        // text is English.
        load(QStringLiteral(R"(
import QtQuick
import Ostrel.Ui
Window {
    width: 300; height: 100
    QuestionnaireProgressPill { objectName: "pill"; done: %1; total: %2 }
}
)")
                 .arg(done)
                 .arg(total)
                 .toUtf8(),
             "en");
        QVERIFY(m_page.shown("pill"));
        // QCOMPARE allows for rounding in doubles, so 3 divided by 5 may be compared with 0.6.
        QCOMPARE(m_page.find("pill.bar")->property("fraction").toDouble(), fraction);
        QCOMPARE(m_page.find("pill.end")->property("filled").toBool(), full);
        // The spoken text keeps the numbers as given, so "7/5" and "-1/5" stay unclamped while the
        // bar is limited.
        QCOMPARE(m_page.accessible("pill", "name").toString(),
                 QStringLiteral("%1/%2").arg(done).arg(total));
    }
};

// The pages need a GUI application, unlike tests of plain logic. The moc include follows because
// the class with Q_OBJECT is defined in this source file.
QTEST_MAIN(TstQuestionnaireLists)
#include "tst_questionnaire_lists.moc"
