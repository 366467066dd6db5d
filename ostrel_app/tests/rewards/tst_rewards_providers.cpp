// The rewards providers against a canned service: what they ask for under which session, what
// the rewards screen is shown across token, language and user changes, and what is kept.

#include "ostrel_app/features/rewards/rewards_providers.h"
#include "testsupport/screen_data_fixture.h"

#include <QTest>

using namespace std::chrono_literals;
using namespace ostrel::rewards;
using testsupport::nextTurns;
using testsupport::ScreenDataFixture;

namespace {

// The two providers have different types, so a data row carries one of these values as an int and
// withProvider turns it back into the provider object.
enum Which { giveaways, redeemables };

// The callback is a generic lambda compiled for both providers, so its body must be valid for a
// giveaway list and for a redeemables summary. Any value other than giveaways selects the
// redeemables. A failing QVERIFY or QCOMPARE inside the callback returns only from the callback;
// the tests therefore make this call their last statement.
template <typename F> void withProvider(int which, F&& f) {
    if (which == giveaways) {
        return f(userGiveawaysProvider);
    }
    return f(userRedeemablesProvider);
}

// Answers both paths, so a test need not know which provider its row uses. The tag is spliced
// between raw string pieces: "A" gives the names "G-A" and "R-A", which later tell one served
// reply from another. The cost is sent as a string with a decimal comma, "2,5".
void serve(ScreenDataFixture& f, const QString& tag) {
    const QByteArray t = tag.toUtf8();
    f.answer("/giveaways/user", 200,
             R"({"result":[{"id":"g1","name":"G-)" + t + R"(","hasWon":null}]})");
    f.answer("/redeemables/user", 200,
             R"({"result":{"redeemables":[{"id":"r1","name":"R-)" + t +
                 R"(","cost":"2,5"}],"totalBalance":4,"waveBalances":[]}})");
}

// Gives both paths the same failure, so a row for either provider meets it.
void serveStatus(ScreenDataFixture& f, int status, const QByteArray& body) {
    f.answer("/giveaways/user", status, body);
    f.answer("/redeemables/user", status, body);
}

// An empty list gives a null string, which equals no "G-" or "R-" name. The overload for the other
// value type lets the shared test bodies call this without knowing the provider.
QString fingerprint(const QList<Giveaway>& value) {
    return value.isEmpty() ? QString() : value.first().name;
}
QString fingerprint(const RedeemablesSummary& value) {
    return value.redeemables.isEmpty() ? QString() : value.redeemables.first().name;
}

// Must use the same prefixes as serve: the tag "B" gives "G-B" for giveaways and "R-B" for
// redeemables.
QString expectedFingerprint(int which, const QString& tag) {
    return (which == giveaways ? "G-" : "R-") + tag;
}

// The recorded request path carries the "/api/v1" prefix, while serve and serveStatus register
// their answers without it.
QString expectedPath(int which) {
    return which == giveaways ? "/api/v1/giveaways/user" : "/api/v1/redeemables/user";
}

// During a reload the state still holds the old value, so the loading check is what separates a
// finished load from a stale one. hasValue comes first because value() is read after it.
template <typename V> bool settledWith(const V& state, const QString& expected) {
    return state.hasValue() && !state.isLoading() && fingerprint(state.value()) == expected;
}

void addProviderRows() {
    QTest::addColumn<int>("which");
    QTest::newRow("userGiveawaysProvider") << int(giveaways);
    QTest::newRow("userRedeemablesProvider") << int(redeemables);
}

} // namespace

class TstRewardsProviders : public QObject {
    Q_OBJECT

private slots:
    void requestsFollowTheSession_data() { addProviderRows(); }
    void requestsFollowTheSession() {
        QFETCH(int, which);
        withProvider(which, [which](const auto& provider) {
            ScreenDataFixture f;
            serve(f, "A");
            f.session().signIn("u1", "T1");
            // The handle has to live until the end of the callback: it is the listener that keeps
            // the provider in use through the token and language changes.
            auto screen = f.open(provider);
            QTRY_VERIFY(settledWith(f.container->read(provider), expectedFingerprint(which, "A")));
            QCOMPARE(f.server.seen.last().path, expectedPath(which));
            QCOMPARE(f.server.seen.last().header("Authorization"), QByteArray("Bearer T1"));
            QCOMPARE(f.server.seen.last().header("Accept-Language"), QByteArray("en"));

            // The answer is swapped before the session changes, so the reload it triggers reads
            // "B" and the name proves that a new request was made.
            serve(f, "B");
            f.session().signIn("u1", "T2"); // the same user's refreshed session
            // No wait comes between the sign-in and this read, so it catches the reload in
            // progress: loading, with the old value still shown because the user id is unchanged.
            const auto reloading = f.container->read(provider);
            QVERIFY(reloading.isLoading());
            QCOMPARE(fingerprint(reloading.value()), expectedFingerprint(which, "A"));
            QTRY_VERIFY(settledWith(f.container->read(provider), expectedFingerprint(which, "B")));
            QCOMPARE(f.server.seen.last().header("Authorization"), QByteArray("Bearer T2"));

            // Returning to "A" makes the language reload visible, since the settled value at this
            // point is "B" and cannot satisfy the next wait.
            serve(f, "A");
            f.setLanguage("es");
            QTRY_VERIFY(settledWith(f.container->read(provider), expectedFingerprint(which, "A")));
            QCOMPARE(f.server.seen.last().header("Accept-Language"), QByteArray("es"));
        });
    }

    void anotherUserNeverSeesThePreviousValue_data() {
        QTest::addColumn<int>("which");
        QTest::addColumn<bool>("signOutBetween");
        QTest::newRow("giveaways, signed out between") << int(giveaways) << true;
        QTest::newRow("giveaways, user switched") << int(giveaways) << false;
        QTest::newRow("redeemables, signed out between") << int(redeemables) << true;
        QTest::newRow("redeemables, user switched") << int(redeemables) << false;
    }
    void anotherUserNeverSeesThePreviousValue() {
        QFETCH(int, which);
        QFETCH(bool, signOutBetween);
        withProvider(which, [which, signOutBetween](const auto& provider) {
            using Value = typename std::decay_t<decltype(provider)>::Value;
            ScreenDataFixture f;
            serve(f, "A");
            f.session().signIn("u1", "T1");
            // Declared before the screen, which is given its address: locals are destroyed in
            // reverse order, so the subscription ends before the record does.
            std::vector<Value> shown;
            auto screen = f.open(provider, &shown);
            QTRY_VERIFY(settledWith(f.container->read(provider), expectedFingerprint(which, "A")));

            // Drops the states the first user was rightly shown; from here on a recorded state
            // holding "A" is a leak.
            shown.clear();
            if (signOutBetween) {
                // The 401 must be in place before signing out, or the signed-out reload would be
                // answered with "A" again. The wait lets that reload finish, so the row covers an
                // error state between the two users.
                serveStatus(f, 401, R"({"message":"Unauthorized"})");
                f.session().signOut();
                QTRY_VERIFY(!f.container->read(provider).isLoading());
                QVERIFY(f.container->read(provider).hasError());
            }
            serve(f, "B");
            f.session().signIn("u2", "T9");
            QTRY_VERIFY(settledWith(f.container->read(provider), expectedFingerprint(which, "B")));
            // The screen saw the switch (an empty record would prove nothing) and ended on B.
            QVERIFY(!shown.empty());
            QVERIFY(settledWith(shown.back(), expectedFingerprint(which, "B")));
            // Loading and error states without a value pass. A reload that still carries the first
            // user's list fails, although the same carrying over is expected when one user's token
            // is refreshed.
            for (const Value& state : shown) {
                QVERIFY(!state.hasValue() ||
                        fingerprint(state.value()) != expectedFingerprint(which, "A"));
            }
        });
    }

    // A returning rewards screen shows the kept lists at once and reloads them; after the keep
    // time they are gone.
    void keptForAReturningScreen_data() { addProviderRows(); }
    void keptForAReturningScreen() {
        QFETCH(int, which);
        withProvider(which, [which](const auto& provider) {
            using Value = typename std::decay_t<decltype(provider)>::Value;
            ScreenDataFixture f;
            serve(f, "A");
            f.session().signIn("u1", "T1");
            auto screen = f.open(provider);
            QTRY_VERIFY(settledWith(f.container->read(provider), expectedFingerprint(which, "A")));
            screen.close();
            // Turning the event loop lets the container react to the close before the clock moves,
            // and to the clock before existence is checked. The keep time must outlast 4 minutes
            // here and be over within 5 minutes after the second close.
            nextTurns();
            f.clock->advance(4min);
            nextTurns();
            QVERIFY(f.container->exists(provider));

            // Changed while no screen is open, so "A" in the first state shown can only come from
            // the kept value and "B" only from the reload.
            serve(f, "B");
            std::vector<Value> shown;
            screen = f.open(provider, &shown);
            // Read without waiting: opening must deliver the kept state at once, already settled,
            // or front() would have nothing to return.
            QVERIFY(settledWith(shown.front(), expectedFingerprint(which, "A")));
            QTRY_VERIFY(settledWith(f.container->read(provider), expectedFingerprint(which, "B")));

            screen.close();
            nextTurns();
            f.clock->advance(5min);
            nextTurns();
            QVERIFY(!f.container->exists(provider));
        });
    }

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
            // Forces a reload with session and language unchanged, so the 503 is the only
            // difference from the first load.
            f.container->invalidate(provider);
            QTRY_VERIFY(!f.container->read(provider).isLoading());
            // Error and value are present together in this state. hasFirstLoadError must be false,
            // since an earlier load succeeded and there is still something to show.
            const auto state = f.container->read(provider);
            QVERIFY(state.hasError());
            QVERIFY(!hasFirstLoadError(state));
            QCOMPARE(fingerprint(state.value()), expectedFingerprint(which, "A"));
        });
    }

    // A malformed reply is not an error: the screen shows empty rewards.
    void malformedRepliesReadAsEmpty() {
        ScreenDataFixture f;
        // The giveaways result is an object where serve sends a list, and the redeemables fields
        // stand outside "result". Neither may be picked up in part: the balance of 9 must not
        // appear in the summary.
        f.answer("/giveaways/user", 200, R"({"result":{"id":"g1"}})");
        f.answer("/redeemables/user", 200, R"({"totalBalance":9,"redeemables":[{"id":"r1"}]})");
        f.session().signIn("u1", "T1");
        auto giveawaysScreen = f.open(userGiveawaysProvider);
        auto redeemablesScreen = f.open(userRedeemablesProvider);
        QTRY_VERIFY(!f.container->read(userGiveawaysProvider).isLoading());
        QTRY_VERIFY(!f.container->read(userRedeemablesProvider).isLoading());
        QCOMPARE(f.container->read(userGiveawaysProvider).value(), QList<Giveaway>());
        QCOMPARE(f.container->read(userRedeemablesProvider).value(), RedeemablesSummary());
    }
};

// Runs on a QCoreApplication, so no display is needed. The include below it is required because
// the Q_OBJECT class is defined in this .cpp.
QTEST_GUILESS_MAIN(TstRewardsProviders)
#include "tst_rewards_providers.moc"
