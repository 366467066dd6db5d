// The rewards page offscreen against a loopback service, driven by its identifiers at the three
// layout classes: tabs and their content, the draw result, load errors with retry, the redeem
// flow, revalidation and the tour's sample data.

#include "ostrel_app/app_context.h"
#include "ostrel_app/core/cache/screen_cache.h"
#include "ostrel_app/core/locale_aware_api_client.h"
#include "ostrel_app/features/auth/session_access_token.h"
#include "ostrel_app/features/auth/session_user_id.h"
#include "ostrel_app/features/biometrics/biometric_login_service.h"
#include "ostrel_app/features/rewards/rewards_providers.h"
#include "ostrel_app/features/settings/locale_notifier.h"
#include "ostrel_app/features/settings/shared_preferences.h"
#include "ostrel_app/features/tour/tour_state.h"
#include "testsupport/canned_http_server.h"
#include "testsupport/page_driver.h"
#include "testsupport/screen_data_fixture.h"

#include <QQuickStyle>
#include <QSignalSpy>
#include <QtQml/QQmlExtensionPlugin>

// With statically linked QML modules, this reference is what keeps the plugins in the program and
// registers them; the import of Ostrel.App in pageWindow depends on it.
Q_IMPORT_QML_PLUGIN(Ostrel_UiPlugin)
Q_IMPORT_QML_PLUGIN(Ostrel_AppPlugin)

using testsupport::CannedReply;

namespace {

// Four different waves over the first two raffles, with waves 1 and 3 completed. The last two
// raffles have none, so they add cards but no chips. g1 is won, which gives the default page a
// result to show.
const QByteArray kGiveaways = R"({"result":[
 {"id":"g1","name":"Tablet","description":"A tablet","hasWon":true,
  "availableWaves":[{"id":1,"name":"Spring","isCompleted":true},{"id":2,"name":"Summer"}]},
 {"id":"g2","name":"Headphones","description":"Wireless","hasWon":false,
  "availableWaves":[{"id":3,"name":"Autumn","isCompleted":true},{"id":4,"name":"Winter"}]},
 {"id":"g3","name":"Laptop","description":"A laptop","hasWon":false,"availableWaves":[]},
 {"id":"g4","name":"Phone","description":"A phone","hasWon":false,"availableWaves":[]}]})";

// Balance 5: "r-five" costs exactly that, "r-more" half a euro more.
const QByteArray kRedeemables = R"({"result":{"redeemables":[
 {"id":"r-five","name":"Coffee voucher","description":"A coffee","cost":5},
 {"id":"r-more","name":"Cinema ticket","description":"A film","cost":"5,5"}],
 "totalBalance":5,
 "waveBalances":[{"id":1,"name":"Spring","reward":5,"isCompleted":true},
                 {"id":2,"name":"Summer","reward":"2,5","isCompleted":false}]}})";

// Builds one raffle for each entry, with ids counted from g1. The entries go into the JSON
// unquoted, so they must be the literals true, false or null: {"false", "true"} gives a lost g1
// and a won g2 named "Prize 2".
QByteArray giveaways(const QStringList& results) {
    QByteArrayList items;
    for (int i = 0; i < results.size(); ++i) {
        // The first arg call fills both places marked %1, the id and the name; the second fills
        // hasWon.
        items << QStringLiteral(R"({"id":"g%1","name":"Prize %1","description":"d","hasWon":%2})")
                     .arg(i + 1)
                     .arg(results.at(i))
                     .toUtf8();
    }
    return "{\"result\":[" + items.join(',') + "]}";
}

// QML source for a window that holds the page. The width is written into the text, so the page is
// created at its layout class instead of being resized into it. The alias lets pageItem() reach
// the page, and tourRequests counts the tourRequested signals.
QByteArray pageWindow(int width) {
    return QByteArray(R"(
import QtQuick
import Ostrel.App
Window {
    id: window
    property alias page: page
    property int tourRequests: 0
    width: )") +
           QByteArray::number(width) +
           R"(; height: 900
    RewardsPage { id: page; anchors.fill: parent; onTourRequested: window.tourRequests++ }
}
)";
}

} // namespace

// Each test gets its own server from init() and its own container, engine and window from open().
// Whatever the first load should meet, such as replies, a running tour or a pending offer, has to
// be set up before open(); later changes act on the live page. Items are found by identifier
// through m_page, and traffic is judged by what the server has seen.
class TstRewardsPage : public QObject {
    Q_OBJECT

    std::unique_ptr<testsupport::CannedHttpServer> m_server;
    // One directory for all the tests, so prefs.ini outlives a single test and makeContainer has
    // to clear it.
    QTemporaryDir m_dir;
    std::unique_ptr<ProviderContainer> m_container;
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QQuickWindow> m_window;
    testsupport::PageDriver m_page;

    // Serves the reply under /api/v1. Called again for the same path, it replaces the earlier
    // reply, which loadErrorWithRetry uses to let the service recover.
    void answer(const QString& path, int status, const QByteArray& body) {
        m_server->answer(QStringLiteral("/api/v1") + path, CannedReply{status, body, {}});
    }

    // Counts the requests seen so far with exactly this method and path. "/redeemables/user" does
    // not include "/redeemables/user/r-five/redeem", so list loads and redemptions are counted
    // apart.
    int requests(const QByteArray& method, const QString& path) const {
        int count = 0;
        for (const auto& request : m_server->seen) {
            count += request.method == method && request.path == "/api/v1" + path;
        }
        return count;
    }

    // tourSeen: the rewards tour was seen, so the page does not ask for it by itself.
    void makeContainer(bool tourSeen = true) {
        // Copied into the client factory below by value, so the factory does not refer to m_server
        // itself.
        const QString base = m_server->baseUrl();
        auto prefs = std::make_shared<QSettings>(m_dir.filePath("prefs.ini"), QSettings::IniFormat);
        // Drops what an earlier test stored, above all the key saying that the tour was seen.
        prefs->clear();
        if (tourSeen) {
            prefs->setValue(tourSeenKey(TourKind::rewards), true);
        }
        ProviderContainer::Options options;
        options.overrides.push_back(sharedPreferencesProvider.overrideWithValue(prefs));
        // Pinned, so that the language does not depend on the machine running the test.
        options.overrides.push_back(deviceLocaleProvider.overrideWithValue(QLocale("en")));
        // A fixed user id and token stand for a signed-in session, so no login is needed before
        // the page loads its lists.
        options.overrides.push_back(
            sessionUserIdProvider.overrideWith([](Ref) { return std::optional<QString>("u1"); }));
        options.overrides.push_back(sessionAccessTokenProvider.overrideWith(
            [](Ref) { return std::optional<QString>("token-1"); }));
        // Sends the app's requests to the loopback server. The language code is watched, not just
        // read, which ties the client to the app language that open() sets.
        options.overrides.push_back(localeAwareApiClientProvider.overrideWith(
            [base](Ref ref, std::optional<QString> accessToken) {
                ostrel::ApiClientOptions client;
                client.accessToken = std::move(accessToken);
                client.baseUrl = base;
                client.languageCode = ref.watch(appLanguageCodeProvider);
                return std::make_shared<ostrel::ApiClient>(client);
            }));
        m_container = std::make_unique<ProviderContainer>(std::move(options));
    }

    // Makes a default container only if the test has not made one; tourRequests makes its own
    // first to choose whether the tour was seen. The language is set and the container handed to
    // the engine before the window loads, because the page uses both from its creation.
    void open(int width = 1280, const QString& language = "en") {
        if (!m_container) {
            makeContainer();
        }
        m_container->notifier(localeNotifierProvider).set(QLocale(language));
        m_engine = std::make_unique<QQmlEngine>();
        uitest::setUpEngine(*m_engine);
        ostrel::AppContext::provide(*m_engine, *m_container);
        m_window = uitest::loadWindow(*m_engine, pageWindow(width));
        QVERIFY(m_window);
        m_page.window = m_window.get();
        QVERIFY(m_page.shown("rewards.screen"));
    }

    QObject* pageItem() const { return m_window->property("page").value<QObject*>(); }

    // Waits for the redeemables list, not just for the tab to react, so callers can use the cards
    // and balances straight away.
    void openRedeemableTab() {
        QVERIFY(m_page.tap("rewards.redeemable_tab"));
        QVERIFY(m_page.shown("rewards.redeemables_scroll_view"));
    }

    QString modalMessage(const QString& modal) const {
        return m_page.textOf(modal + ".description");
    }

private slots:
    // The style has to be chosen before any QML that uses Qt Quick Controls is loaded, so it is
    // done once here and not in open().
    void initTestCase() { QQuickStyle::setStyle(QStringLiteral("Basic")); }

    // Both lists succeed by default. A test that needs another reply overrides it before calling
    // open().
    void init() {
        m_server = std::make_unique<testsupport::CannedHttpServer>();
        answer("/giveaways/user", 200, kGiveaways);
        answer("/redeemables/user", 200, kRedeemables);
    }

    // Users go before what they use: the window's items before their engine, the engine before the
    // container provided to it, and the container before the server its clients call.
    void cleanup() {
        m_window.reset();
        m_engine.reset();
        m_container.reset();
        m_server.reset();
    }

    // The raffles tab at each layout class: chips 2 or 4 to a row, cards 1 or 2 to a row.
    void rafflesTabLayout_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("chipsPerRow");
        QTest::addColumn<int>("cardsPerRow");
        // One width for each layout class. Tablet and expanded expect the same arrangement, so
        // only compact differs here.
        QTest::newRow("compact") << 420 << 2 << 1;
        QTest::newRow("tablet") << 860 << 4 << 2;
        QTest::newRow("expanded") << 1280 << 4 << 2;
    }
    void rafflesTabLayout() {
        QFETCH(int, width);
        QFETCH(int, chipsPerRow);
        QFETCH(int, cardsPerRow);
        open(width);
        QVERIFY(m_page.shown("rewards.raffles_scroll_view"));
        QCOMPARE(m_page.accessible("rewards.raffles_tab", "selected").toBool(), true);
        QCOMPARE(m_page.accessible("rewards.redeemable_tab", "selected").toBool(), false);

        // Four waves from two raffles, in first-seen order; completed ones are selected.
        QCOMPARE(
            m_page.accessible("rewards.participations_questionnaire_chip.0", "name").toString(),
            QString("Spring"));
        QCOMPARE(
            m_page.accessible("rewards.participations_questionnaire_chip.0", "selected").toBool(),
            true);
        QCOMPARE(
            m_page.accessible("rewards.participations_questionnaire_chip.1", "selected").toBool(),
            false);
        // The last of the four, counted from 0. Waiting for it makes sure that the whole set is
        // laid out before positions are measured.
        QVERIFY(m_page.shown("rewards.participations_questionnaire_chip.3"));
        // Four chips: one row of four, or two rows of two.
        const QRectF chip0 = m_page.sceneRect("rewards.participations_questionnaire_chip.0");
        const QRectF chip1 = m_page.sceneRect("rewards.participations_questionnaire_chip.1");
        const QRectF chip2 = m_page.sceneRect("rewards.participations_questionnaire_chip.2");
        QCOMPARE(chip1.top(), chip0.top());
        // The third chip tells the layouts apart: with two to a row it starts the second row, with
        // four it stays beside the others and both sides of the comparison are false.
        QCOMPARE(chip2.top() > chip0.bottom(), chipsPerRow == 2);
        const qreal gap = chipsPerRow == 2 ? 8 : 12;
        // Chip widths can be fractions of a pixel, so the gap of 8 or 12 is matched to within one
        // pixel.
        QVERIFY(qAbs(chip1.left() - chip0.right() - gap) < 1);

        const QRectF first = m_page.sceneRect("rewards.raffle_card.g1");
        const QRectF second = m_page.sceneRect("rewards.raffle_card.g2");
        if (cardsPerRow == 1) {
            // Stacked cards need a gap of at least 20. In the other branch the cards share a row,
            // and the gap is exactly 20.
            QVERIFY(second.top() >= first.bottom() + 20);
            QCOMPARE(second.left(), first.left());
        } else {
            QCOMPARE(second.top(), first.top());
            QCOMPARE(second.left(), first.right() + 20);
        }
    }

    void resultBanner_data() {
        QTest::addColumn<QStringList>("results");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("grouped");
        QTest::addColumn<int>("rest");

        // One win decides the banner even though the first raffle is lost, and the message names
        // the winner. Both cards sit in the result group.
        QTest::newRow("won and lost")
            << QStringList{"false", "true"} << "Congratulations!"
            << "You won Prize 2! Check your email to redeem it." << 2 << 0;
        // A raffle with null has not been drawn: no banner appears and all three cards stay
        // outside the group.
        QTest::newRow("no result") << QStringList{"null", "null", "null"} << ""
                                   << "" << 0 << 3;
        // Only two of the four lost raffles join the group under the banner; the other two stay in
        // the ordinary grid.
        QTest::newRow("four lost")
            << QStringList{"false", "false", "false", "false"} << "Oh no!"
            << "You did not win the draw this time. Thanks for taking part!" << 2 << 2;
    }
    void resultBanner() {
        QFETCH(QStringList, results);
        QFETCH(QString, title);
        QFETCH(QString, message);
        QFETCH(int, grouped);
        QFETCH(int, rest);
        answer("/giveaways/user", 200, giveaways(results));
        open(860);
        QVERIFY(m_page.shown("rewards.raffles_scroll_view"));
        if (title.isEmpty()) {
            // Absence can only be shown by waiting, so the banner gets 300 ms in which it must not
            // turn up.
            QVERIFY(!m_page.shown("rewards.raffle_result_banner", 300));
        } else {
            QCOMPARE(m_page.textOf("rewards.raffle_result_banner.title"), title);
            QCOMPARE(m_page.textOf("rewards.raffle_result_banner.message"), message);
        }
        int inGroup = 0;
        for (int i = 1; i <= results.size(); ++i) {
            QQuickItem* card = m_page.shown(QStringLiteral("rewards.raffle_card.g%1").arg(i));
            QVERIFY(card);
            // within() yields true or false and adds 1 or 0. Each card must be shown either way,
            // so those not counted here are the ones outside the group.
            inGroup += testsupport::PageDriver::within(card, "rewards.raffle_result_group");
        }
        QCOMPARE(inGroup, grouped);
        QCOMPARE(int(results.size()) - inGroup, rest);
        // The won raffle is reported as selected.
        QCOMPARE(m_page.accessible("rewards.raffle_card.g2", "selected").toBool(),
                 results.value(1) == "true");
    }

    // The redeemable tab: the panel beside the grid with boxes on wide windows, above it with
    // one line and chips on compact ones.
    void redeemableTabLayout_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("compact");
        QTest::newRow("compact") << 420 << true;
        QTest::newRow("tablet") << 860 << false;
        QTest::newRow("expanded") << 1280 << false;
    }
    void redeemableTabLayout() {
        QFETCH(int, width);
        QFETCH(bool, compact);
        open(width);
        openRedeemableTab();
        QCOMPARE(m_page.accessible("rewards.redeemable_tab", "selected").toBool(), true);
        // The compact panel shows the total under an identifier of its own.
        const QString total =
            compact ? "rewards.total_balance.amount_compact" : "rewards.total_balance.amount";
        QCOMPARE(m_page.textOf(total), QString("5€"));
        // Balance rows are named by wave id, not by position as the chips are: row 2 is Summer
        // with "2,5", and row 1 is Spring, which is completed and so checked.
        QCOMPARE(m_page.textOf("rewards.wave_balance_row.2.amount"), QString("2,5€"));
        QCOMPARE(m_page.accessible("rewards.wave_balance_row.1", "checked").toBool(), true);
        const QRectF panel = m_page.sceneRect("rewards.balance_sidebar");
        const QRectF card = m_page.sceneRect("rewards.redeemable_card.r-five");
        if (compact) {
            // The panel ends at least 20 above the first card; the half pixel absorbs rounding in
            // the layout.
            QVERIFY(panel.bottom() + 20 <= card.top() + 0.5);
        } else {
            QVERIFY(panel.right() < card.left());
            QCOMPARE(panel.top(), card.top());
        }
    }

    // Switching tabs and back creates the tab content anew, so its entrance plays again; the
    // open tab chosen again changes nothing.
    void tabSwitchReplaysTheEntrance() {
        open(1280);
        QObject* screen = m_page.shown("rewards.screen");
        // A QPointer becomes null when its object is destroyed, so the later comparison stays
        // valid after the tab switch has removed this content.
        QPointer<QObject> first = screen->property("content").value<QObject*>();
        QVERIFY(first);
        // The first entrance has to end here. Otherwise the running state checked after the switch
        // would prove nothing about a new one.
        QTRY_VERIFY(!first->property("running").toBool());
        QVERIFY(m_page.tap("rewards.raffles_tab"));
        QCOMPARE(screen->property("content").value<QObject*>(), first.data());

        openRedeemableTab();
        QVERIFY(m_page.tap("rewards.raffles_tab"));
        QObject* again = screen->property("content").value<QObject*>();
        QVERIFY(again && again != first);
        QCOMPARE(again->property("tabName").toString(), QString("raffles"));
        QCOMPARE(again->property("running").toBool(), true);
        // Two real switches, to the redeemables and back. The tap on the tab that was already open
        // did not count.
        QCOMPARE(again->property("switchKey").toInt(), 2);
    }

    void loadErrorWithRetry_data() {
        QTest::addColumn<bool>("redeemable");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<QString>("retry");
        QTest::addColumn<QString>("loaded");

        QTest::newRow("raffles") << false << "en"
                                 << "Couldn't load the raffles"
                                 << "rewards.raffles_retry_button"
                                 << "rewards.raffles_scroll_view";
        QTest::newRow("redeemables, es") << true << "es"
                                         << "No se han podido cargar los canjeables"
                                         << "rewards.redeemables_retry_button"
                                         << "rewards.redeemables_scroll_view";
    }
    void loadErrorWithRetry() {
        QFETCH(bool, redeemable);
        QFETCH(QString, language);
        QFETCH(QString, notice);
        QFETCH(QString, retry);
        QFETCH(QString, loaded);
        const QString path = redeemable ? "/redeemables/user" : "/giveaways/user";
        // Set before open(), so the very first load of this list fails.
        answer(path, 500, R"({"message":"down"})");
        open(420, language);
        if (redeemable) {
            QVERIFY(m_page.tap("rewards.redeemable_tab"));
        }
        QQuickItem* empty = m_page.shown("rewards.empty_state");
        QVERIFY(empty);
        // Retried until it matches, because the item can be on screen before it carries the text
        // for the error.
        QTRY_COMPARE(empty->property("text").toString(), notice);
        // The service recovers before the tap, so the retry gets a good reply and the list takes
        // the place of the notice.
        answer(path, 200, redeemable ? kRedeemables : kGiveaways);
        QVERIFY(m_page.tap(retry));
        QVERIFY(m_page.shown(loaded));
    }

    void emptyLists_data() {
        QTest::addColumn<bool>("redeemable");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("notice");
        QTest::newRow("raffles") << false << "en"
                                 << "There is no active raffle";
        QTest::newRow("raffles, es") << false << "es"
                                     << "No hay ningún sorteo activo";
        QTest::newRow("redeemables") << true << "en"
                                     << "No redeemables available";
    }
    void emptyLists() {
        QFETCH(bool, redeemable);
        QFETCH(QString, language);
        QFETCH(QString, notice);
        answer("/giveaways/user", 200, R"({"result":[]})");
        answer("/redeemables/user", 200,
               R"({"result":{"redeemables":[],"totalBalance":3,"waveBalances":[]}})");
        open(860, language);
        if (redeemable) {
            QVERIFY(m_page.tap("rewards.redeemable_tab"));
        }
        QTRY_COMPARE(m_page.textOf("rewards.empty_state"), notice);
        // An empty list is a valid answer and not a failed load, so no retry is offered with it.
        QVERIFY(!m_page.shown("rewards.raffles_retry_button", 200));
    }

    // The confirmation, then the request and the result; a cost equal to the balance is allowed.
    void redeemWithConfirmation_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("confirmation");
        QTest::addColumn<QString>("result");
        QTest::addColumn<int>("reloads");

        QTest::newRow("accepted")
            << "en" << 200 << "This action will use 5€ from your balance. Do you want to continue?"
            << "Please check your email. We've sent you a link with the redeemed reward." << 1;
        QTest::newRow("accepted, es")
            << "es" << 200 << "Esta acción consumirá 5€ de tu saldo. ¿Deseas continuar?"
            << "Por favor, revisa tu correo. Se te ha enviado un enlace con el premio canjeado."
            << 1;
        // The customer sees a general text and not the "Not enough balance" sent by the service,
        // and a refusal does not reload the list.
        QTest::newRow("refused by the service")
            << "en" << 400 << "This action will use 5€ from your balance. Do you want to continue?"
            << "The redemption couldn't be completed. Check your balance and try again later." << 0;
    }
    void redeemWithConfirmation() {
        QFETCH(QString, language);
        QFETCH(int, status);
        QFETCH(QString, confirmation);
        QFETCH(QString, result);
        QFETCH(int, reloads);
        // The body is the same in each row, so the status alone decides between success and
        // refusal.
        answer("/redeemables/user/r-five/redeem", status, R"({"message":"Not enough balance"})");
        open(1280, language);
        openRedeemableTab();
        // Opening the tab has already loaded the list, so reloads are counted from here.
        const int loadsBefore = requests("GET", "/redeemables/user");
        QVERIFY(m_page.tap("rewards.redeemable_card.r-five.redeem_button"));
        QCOMPARE(modalMessage("rewards.redeem_confirm_modal"), confirmation);
        // Opening the confirmation must not send anything; the request belongs to the accept
        // button.
        QCOMPARE(requests("POST", "/redeemables/user/r-five/redeem"), 0);
        QVERIFY(m_page.tap("rewards.redeem_confirm_modal.accept_button"));
        QCOMPARE(modalMessage("rewards.redeem_modal"), result);
        QCOMPARE(requests("POST", "/redeemables/user/r-five/redeem"), 1);
        QTRY_COMPARE(requests("GET", "/redeemables/user"), loadsBefore + reloads);
        QVERIFY(m_page.tap("rewards.redeem_modal.accept_button"));
        QTRY_VERIFY(!m_page.shown("rewards.redeem_modal.barrier", 0));
        // Closing the result dialog must not load the list once more, so the count is checked
        // again after it has gone.
        QCOMPARE(requests("GET", "/redeemables/user"), loadsBefore + reloads);
        // The amount comes from the service and is not worked out on the page: the canned summary
        // still says 5 after the reload, where subtracting the cost would give 0.
        QCOMPARE(m_page.textOf("rewards.total_balance.amount"), QString("5€"));
    }

    // Too expensive: the not-enough-balance dialog, and nothing is sent. Cancelling or closing
    // the confirmation sends nothing either.
    void redeemStopsWithoutARequest_data() {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("press");
        QTest::addColumn<QString>("message");

        // r-more costs 5,5 against a balance of 5, so the result dialog opens at once, without a
        // confirmation. Its accept button only closes it.
        QTest::newRow("insufficient")
            << "r-more"
            << "rewards.redeem_modal"
            << "rewards.redeem_modal.accept_button"
            << "You don't have enough balance to redeem Cinema ticket. Try again once you have "
               "enough balance.";
        QTest::newRow("cancelled") << "r-five"
                                   << "rewards.redeem_confirm_modal"
                                   << "rewards.redeem_confirm_modal.cancel_button"
                                   << "";
        QTest::newRow("closed") << "r-five"
                                << "rewards.redeem_confirm_modal"
                                << "rewards.redeem_confirm_modal.close_button"
                                << "";
    }
    void redeemStopsWithoutARequest() {
        QFETCH(QString, item);
        QFETCH(QString, first);
        QFETCH(QString, press);
        QFETCH(QString, message);
        open(420);
        openRedeemableTab();
        QVERIFY(m_page.tap("rewards.redeemable_card." + item + ".redeem_button"));
        QVERIFY(m_page.shown(first + ".barrier"));
        if (!message.isEmpty()) {
            QCOMPARE(modalMessage(first), message);
        }
        QVERIFY(m_page.tap(press));
        QTRY_VERIFY(!m_page.shown(first + ".barrier", 0));
        // Gives a late request or a second dialog time to appear before the checks that neither
        // did.
        QTest::qWait(200);
        QVERIFY(!m_page.shown("rewards.redeem_modal.barrier", 0));
        QCOMPARE(requests("POST", "/redeemables/user/" + item + "/redeem"), 0);
    }

    // While one redemption runs, its button is busy and without action; the others stay usable.
    void redeemingCardIsBusy() {
        // The reply is held back until release(), which keeps the redemption running for as long
        // as the checks need.
        m_server->hold("/api/v1/redeemables/user/r-five/redeem",
                       CannedReply{200, R"({"message":"ok"})", {}});
        open(860);
        openRedeemableTab();
        QVERIFY(m_page.tap("rewards.redeemable_card.r-five.redeem_button"));
        QVERIFY(m_page.tap("rewards.redeem_confirm_modal.accept_button"));
        // The request has reached the server and waits there, so the busy state below belongs to a
        // redemption under way.
        QTRY_COMPARE(requests("POST", "/redeemables/user/r-five/redeem"), 1);
        QQuickItem* busy = m_page.shown("rewards.redeemable_card.r-five.redeem_button");
        QTRY_VERIFY(busy->property("loading").toBool());
        QVERIFY(!busy->property("interactive").toBool());
        QVERIFY(m_page.interactive("rewards.redeemable_card.r-more.redeem_button"));
        m_server->release();
        QVERIFY(m_page.shown("rewards.redeem_modal.barrier"));
        // Reads the button found before the release, so the card has to live through the list
        // reload that follows a success.
        QTRY_VERIFY(!busy->property("loading").toBool());
        QVERIFY(busy->property("interactive").toBool());
    }

    // Revealing the page again (its tab shown again) reloads the open tab's list only.
    void revalidatesTheOpenTabOnReveal() {
        open(1280);
        QVERIFY(m_page.shown("rewards.raffles_scroll_view"));
        QTRY_COMPARE(requests("GET", "/giveaways/user"), 1);
        QObject* page = pageItem();
        page->setProperty("visible", false);
        // Lets the page take notice of being hidden. Setting visible back in the same turn could
        // pass without a reveal.
        testsupport::nextTurns();
        page->setProperty("visible", true);
        QTRY_COMPARE(requests("GET", "/giveaways/user"), 2);
        // A revalidation while that reload runs joins it: wait for its answer first.
        QTRY_VERIFY(!m_container->read(userGiveawaysProvider).isLoading());
        // Asks for a reload without hiding the page, the second way to refresh the visible screen.
        m_container->notifier(screenRevalidationProvider).revalidateVisible();
        QTRY_COMPARE(requests("GET", "/giveaways/user"), 3);
        QTest::qWait(100);
        // The redeemables tab was never opened, so its list has not been loaded even once.
        QCOMPARE(requests("GET", "/redeemables/user"), 0);
    }

    // While the rewards tour runs the page shows its samples, moves between its stages and
    // carries the tour's keys; afterwards the service's data comes back.
    void tourShowsSampleData() {
        open(1280);
        QVERIFY(m_page.shown("rewards.raffle_card.g1"));
        // Leaves the raffles tab first, so that the start of the tour has to switch back to it.
        openRedeemableTab();
        m_container->notifier(activeTourProvider).set(TourKind::rewards);
        // Starting the tour opens the raffles tab at its first stage.
        QVERIFY(m_page.shown("rewards.raffle_card.tour-raffle-4"));
        QCOMPARE(m_page.accessible("rewards.raffles_tab", "selected").toBool(), true);
        // The first stage shows undrawn samples; the banner belongs to the "won" and "lost" stages
        // that follow.
        QVERIFY(!m_page.shown("rewards.raffle_result_banner", 200));
        QCOMPARE(m_page.find("rewards.participations_card")->property("tourKey").toString(),
                 QString("tour.rewards.participations_card"));
        QCOMPARE(m_page.find("rewards.raffle_grid")->property("tourKey").toString(),
                 QString("tour.rewards.prize_grid"));

        // Moves the page to a stage by name through its setTourStage method, as the tour would
        // while it runs.
        const auto stage = [&](const char* name) {
            QMetaObject::invokeMethod(pageItem(), "setTourStage", Q_ARG(QString, name));
        };
        stage("won");
        QCOMPARE(m_page.textOf("rewards.raffle_result_banner.title"), QString("Congratulations!"));
        QCOMPARE(m_page.find("rewards.raffle_result_group")->property("tourKey").toString(),
                 QString("tour.rewards.raffle_result"));
        stage("lost");
        QCOMPARE(m_page.textOf("rewards.raffle_result_banner.title"), QString("Oh no!"));
        stage("redeemable");
        QVERIFY(m_page.shown("rewards.redeemable_card.tour-redeemable-6"));
        QCOMPARE(m_page.textOf("rewards.total_balance.amount"), QString("5€"));
        QCOMPARE(m_page.textOf("rewards.wave_balance_row.3.amount"), QString("7,5€"));
        QCOMPARE(m_page.find("rewards.redeemable_card.tour-redeemable-1")
                     ->property("tourKey")
                     .toString(),
                 QString("tour.rewards.redeemable_card"));
        QCOMPARE(m_page.find("rewards.wave_balance_row.1")->property("tourKey").toString(),
                 QString("tour.rewards.balance_first_wave"));

        // Redeeming a sample asks and succeeds without a request.
        const int posts = int(m_server->seen.size());
        QVERIFY(m_page.tap("rewards.redeemable_card.tour-redeemable-1.redeem_button"));
        QVERIFY(m_page.tap("rewards.redeem_confirm_modal.accept_button"));
        QCOMPARE(
            modalMessage("rewards.redeem_modal"),
            QString("Please check your email. We've sent you a link with the redeemed reward."));
        QVERIFY(m_page.tap("rewards.redeem_modal.accept_button"));
        QCOMPARE(int(m_server->seen.size()), posts);

        // Ending the tour leaves the redeemables tab open, so the service's own r-five must
        // replace the samples there, and the tour keys must be gone.
        m_container->notifier(activeTourProvider).set(std::nullopt);
        QVERIFY(m_page.shown("rewards.redeemable_card.r-five"));
        QVERIFY(m_page.find("rewards.balance_sidebar")->property("tourKey").toString().isEmpty());
    }

    // The first visit asks for the tour by itself unless it was seen, another tour runs or the
    // biometric offer is pending (then once the offer is gone); "Guide" asks unless one runs.
    void tourRequests_data() {
        QTest::addColumn<bool>("seen");
        QTest::addColumn<bool>("offer");
        QTest::addColumn<bool>("otherTour");
        QTest::addColumn<int>("onOpen");
        QTest::addColumn<int>("afterOffer");
        QTest::addColumn<int>("afterGuide");

        // The three numbers are running totals: after opening, after the offer is cleared, and
        // after a tap on "Guide". Here the page asks once by itself, clearing an absent offer adds
        // nothing, and the tap makes it 2.
        QTest::newRow("first visit") << false << false << false << 1 << 1 << 2;
        QTest::newRow("seen") << true << false << false << 0 << 0 << 1;
        // The automatic request is postponed, not dropped: 0 while the offer is pending, 1 once it
        // is cleared, 2 after the tap.
        QTest::newRow("offer pending") << false << true << false << 0 << 1 << 2;
        // Neither the first visit nor "Guide" may interrupt a running tour, so the total stays at
        // 0 throughout.
        QTest::newRow("another tour runs") << false << false << true << 0 << 0 << 0;
    }
    void tourRequests() {
        QFETCH(bool, seen);
        QFETCH(bool, offer);
        QFETCH(bool, otherTour);
        QFETCH(int, onOpen);
        QFETCH(int, afterOffer);
        QFETCH(int, afterGuide);
        // Made before open() so that the seen flag, the offer and the running tour are in place
        // when the page decides whether to ask.
        makeContainer(seen);
        if (offer) {
            m_container->notifier(biometricOfferProvider).set(StoredCredential{"a@b.c", "x"});
        }
        if (otherTour) {
            m_container->notifier(activeTourProvider).set(TourKind::analysis);
        }
        open(860);
        const auto requested = [&] { return m_window->property("tourRequests").toInt(); };
        // Leaves time for the automatic request, so that a 0 means that none was made and not that
        // it was still to come.
        QTest::qWait(100);
        QCOMPARE(requested(), onOpen);
        m_container->notifier(biometricOfferProvider).set(std::nullopt);
        // Compared without waiting, so a postponed request has to be made while the offer is being
        // cleared.
        QCOMPARE(requested(), afterOffer);
        QVERIFY(m_page.tap("rewards.header.tour_button"));
        QCOMPARE(requested(), afterGuide);
    }
};

// The page needs a window, hence a GUI application; the guiless variant would not do here.
QTEST_MAIN(TstRewardsPage)
#include "tst_rewards_page.moc"
