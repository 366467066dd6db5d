// The rewards providers against the real stand-in service, signed in through the real session
// manager: the demo rewards read back whole in both languages, and one user's rewards never
// reach the next.

#include "ostrel_app/features/rewards/rewards_providers.h"
#include "testsupport/manual_timer_source.h"
#include "testsupport/screen_data_fixture.h"
#include "testsupport/standin_app.h"

#include <nlohmann/json.hpp>

#include <QFile>
#include <QTest>

using namespace ostrel::rewards;
using testsupport::awaitTask;
using testsupport::nextTurns;

namespace {

using Json = nlohmann::ordered_json;

// Null, numbers and other non-strings become a null string, where get<std::string>() alone would
// throw on them.
QString text(const Json& value) {
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
}

// A seed text is either an object keyed by language or one plain string for all languages. With
// "es", {"en":"Mug","es":"Taza"} gives "Taza", and a plain "Mug" gives "Mug". A missing key or
// language falls back to a null Json and so to a null string. The const reference keeps the
// temporary returned by value() alive.
QString localized(const Json& object, const char* key, const QString& language) {
    const Json& value = object.value(key, Json());
    return value.is_object() ? text(value.value(language.toStdString(), Json())) : text(value);
}

// The demo account ana lost the headphones raffle and holds a 4 € balance; a new participant
// has no draw result and no balance.
QString owner(const QList<Giveaway>& giveaways) {
    for (const Giveaway& giveaway : giveaways) {
        if (giveaway.id == "g-headphones") {
            // Three cases of an optional bool: holding false is the demo account, empty is the new
            // participant, and true matches neither. The second test asks whether the optional is
            // empty, not whether the result is false.
            return giveaway.hasWon == std::optional<bool>(false) ? "ana"
                   : !giveaway.hasWon                            ? "participant"
                                                                 : "?";
        }
    }
    // A list without that raffle belongs to nobody known, so settledFor goes on waiting instead of
    // accepting it.
    return "?";
}
// Tells the users apart by balance alone. Exact comparison works because 4 and 0 are represented
// exactly in floating point; any other balance gives "?".
QString owner(const RedeemablesSummary& summary) {
    return summary.totalBalance == 4 ? "ana" : summary.totalBalance == 0 ? "participant" : "?";
}

// The loading check keeps a value carried through a reload from counting as the answer for the new
// session.
template <typename V> bool settledFor(const V& state, const QString& who) {
    return state.hasValue() && !state.isLoading() && owner(state.value()) == who;
}

} // namespace

// One service and one parsed seed serve the whole class, while each data row builds its own app
// container and settings file.
class TstRewardsStandin : public QObject {
    Q_OBJECT

    testsupport::StandinService m_service;
    // Holds the settings files of all the apps and is removed together with the test object.
    QTemporaryDir m_dir;
    Json m_seed;
    int m_apps = 0;

    // The counter gives each app its own file, p1.ini, p2.ini and so on, so a session stored by
    // one row is not restored in the next. The session gets up to 10 seconds to finish loading. A
    // timeout returns null because QVERIFY cannot be used in a function that returns a value;
    // callers check the pointer instead.
    std::unique_ptr<ProviderContainer> newApp() {
        auto prefs = std::make_shared<QSettings>(m_dir.filePath(QString("p%1.ini").arg(++m_apps)),
                                                 QSettings::IniFormat);
        // No handle to this timer source is kept, so nothing in the tests can advance it. A
        // provider that disappears after logout therefore did not go because its keep time ran
        // out.
        auto app = testsupport::appContainerFor(m_service.base(), prefs,
                                                std::make_shared<testsupport::ManualTimerSource>());
        if (!QTest::qWaitFor([&] { return !app->notifier(authProvider).isLoading(); }, 10000)) {
            return nullptr;
        }
        return app;
    }

private slots:
    void initTestCase() {
        m_service.start();
        // The variable must point at the source root. If it is unset, the path starts at
        // "/standin", the open check fails, and QTest runs none of the class's tests.
        QFile seed(qEnvironmentVariable("OSTREL_SOURCE_DIR") + "/standin/seed/demo.json");
        QVERIFY(seed.open(QIODevice::ReadOnly));
        m_seed = Json::parse(seed.readAll().toStdString());
    }

    // Every raffle, item and wave balance of the seed arrives with its texts in the language of
    // the app, its amounts and its absolute image address.
    void demoRewardsReadBackWhole_data() {
        QTest::addColumn<QString>("language");
        QTest::newRow("en") << "en";
        QTest::newRow("es") << "es";
    }
    void demoRewardsReadBackWhole() {
        QFETCH(QString, language);
        auto app = newApp();
        QVERIFY(app);
        // Set before the sign-in and before the rewards are first read, so the first load is
        // already made in the row's language.
        app->notifier(localeNotifierProvider).set(QLocale(language));
        awaitTask(
            app->notifier(authProvider).login(testsupport::kDemoAna, testsupport::kDemoPassword));

        const QList<Giveaway> giveaways = awaitTask(app->future(userGiveawaysProvider));
        // Comparing the sizes first keeps the indexed reads below within both lists. Entries are
        // then matched by position, so the order of the seed is checked as well.
        QCOMPARE(giveaways.size(), qsizetype(m_seed["giveaways"].size()));
        for (qsizetype i = 0; i < giveaways.size(); ++i) {
            const Json& seed = m_seed["giveaways"][i];
            const Giveaway& giveaway = giveaways.at(i);
            QCOMPARE(giveaway.id, text(seed["id"]));
            QCOMPARE(giveaway.name, localized(seed, "name", language));
            QCOMPARE(giveaway.description, localized(seed, "description", language));
            // The seed stores only a path; the app must have put the service's origin in front of
            // it.
            QCOMPARE(giveaway.imageUrl,
                     std::optional<QString>(m_service.origin() + text(seed["imageUrl"])));
            QCOMPARE(giveaway.availableWaves.size(), qsizetype(seed["waves"].size()));
            for (qsizetype w = 0; w < giveaway.availableWaves.size(); ++w) {
                // A raffle in the seed lists its waves as bare numbers, so there is no name beside
                // them to compare with and only its presence is checked.
                QCOMPARE(giveaway.availableWaves.at(w).id, seed["waves"][w].get<qint64>());
                QVERIFY(!giveaway.availableWaves.at(w).name.isEmpty());
            }
        }
        QCOMPARE(owner(giveaways), QString("ana"));

        const RedeemablesSummary summary = awaitTask(app->future(userRedeemablesProvider));
        QCOMPARE(summary.totalBalance, 4.0);
        QCOMPARE(summary.redeemables.size(), qsizetype(m_seed["redeemables"].size()));
        for (qsizetype i = 0; i < summary.redeemables.size(); ++i) {
            const Json& seed = m_seed["redeemables"][i];
            QCOMPARE(summary.redeemables.at(i).id, text(seed["id"]));
            QCOMPARE(summary.redeemables.at(i).name, localized(seed, "name", language));
            QCOMPARE(summary.redeemables.at(i).cost, seed["cost"].get<double>());
        }
        // Every wave of the seed is expected, finished or not; for the demo account only the one
        // with id 2 counts as completed.
        QCOMPARE(summary.waveBalances.size(), qsizetype(m_seed["waves"].size()));
        for (qsizetype i = 0; i < summary.waveBalances.size(); ++i) {
            const Json& seed = m_seed["waves"][i];
            QCOMPARE(summary.waveBalances.at(i).name, localized(seed, "name", language));
            QCOMPARE(summary.waveBalances.at(i).reward, seed["reward"].get<double>());
            QCOMPARE(summary.waveBalances.at(i).isCompleted, seed["id"].get<qint64>() == 2);
        }
    }

    void eachUserSeesOnlyTheirOwnRewards_data() {
        QTest::addColumn<bool>("screenStaysOpen");
        QTest::newRow("screen closed before signing out") << false;
        QTest::newRow("screen open across sign-out and sign-in") << true;
    }
    void eachUserSeesOnlyTheirOwnRewards() {
        QFETCH(bool, screenStaysOpen);
        auto app = newApp();
        QVERIFY(app);
        awaitTask(
            app->notifier(authProvider).login(testsupport::kDemoAna, testsupport::kDemoPassword));
        // Both records are captured by reference in the listeners, so they are declared before the
        // subscriptions and outlive them.
        std::vector<AsyncValue<QList<Giveaway>>> giveaways;
        std::vector<AsyncValue<RedeemablesSummary>> redeemables;
        // Returns the subscriptions as one handle: clearing the vector closes the screen, and
        // calling this again reopens it with the same records.
        auto open = [&] {
            std::vector<ProviderSubscription> screen;
            screen.push_back(app->listen(
                userGiveawaysProvider, [&](const auto& v) { giveaways.push_back(v); }, true));
            screen.push_back(app->listen(
                userRedeemablesProvider, [&](const auto& v) { redeemables.push_back(v); }, true));
            return screen;
        };
        auto screen = open();
        QTRY_VERIFY(settledFor(app->read(userGiveawaysProvider), "ana"));
        QTRY_VERIFY(settledFor(app->read(userRedeemablesProvider), "ana"));

        // The demo account's own states are dropped here, so whatever is recorded later belongs to
        // the sign-out or to the next user.
        giveaways.clear();
        redeemables.clear();
        if (!screenStaysOpen) {
            screen.clear();
            nextTurns();
            QVERIFY(app->exists(userGiveawaysProvider)); // kept for a returning screen…
        }
        awaitTask(app->notifier(authProvider).logout());
        // Gives the container its event loop turns to drop providers that nobody listens to before
        // their existence is checked.
        nextTurns();
        if (!screenStaysOpen) {
            QVERIFY(!app->exists(userGiveawaysProvider)); // …but not past the session
            QVERIFY(!app->exists(userRedeemablesProvider));
        } else {
            // An open screen keeps its providers alive, so they reload without a session instead
            // of vanishing. Waiting for that to end makes the next sign-in a separate change.
            QTRY_VERIFY(!app->read(userGiveawaysProvider).isLoading());
            QTRY_VERIFY(!app->read(userRedeemablesProvider).isLoading());
        }

        // The second user comes in through an external login as a new participant, which is why
        // owner expects no draw result and a zero balance.
        testsupport::signInExternalParticipant(*app, m_service, ExternalLoginType::google);
        if (!screenStaysOpen) {
            screen = open();
        }
        QTRY_VERIFY(settledFor(app->read(userGiveawaysProvider), "participant"));
        QTRY_VERIFY(settledFor(app->read(userRedeemablesProvider), "participant"));
        // Covers each state delivered since the records were cleared, including values carried
        // through a reload, which the settled checks above would miss.
        for (const auto& state : giveaways) {
            QVERIFY(!state.hasValue() || owner(state.value()) != "ana");
        }
        for (const auto& state : redeemables) {
            QVERIFY(!state.hasValue() || owner(state.value()) != "ana");
        }
    }
};

QTEST_GUILESS_MAIN(TstRewardsStandin)
#include "tst_rewards_standin.moc"
