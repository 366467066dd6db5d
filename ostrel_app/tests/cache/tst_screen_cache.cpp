/*
 * Drives a cached screen provider through opening, closing, expiry, user changes and reloads
 * without real time or a real service. Every fetch parks its coroutine in a shared queue until the
 * test finishes or fails it, so the states in between can be checked. The provider watches the
 * user id and passes its fetch through the screen cache, while the fixture supplies a switchable
 * user and a manual clock. Closing a screen is settled in a later event loop turn, so tests call
 * nextTurns() before they judge what was kept.
 */
#include "ostrel_app/core/cache/revalidate_on_reveal.h"
#include "ostrel_app/core/cache/screen_cache.h"
#include "ostrel_app/features/auth/session_user_id.h"
#include "testsupport/manual_timer_source.h"

#include <QTest>

#include <coroutine>
#include <deque>

using namespace std::chrono_literals;

namespace {

// One load of the fake service; the test decides when and how it ends.
struct Load {
    // The user the fetch was started for, which lets a test tell whose data is being loaded.
    QString user;
    std::optional<QString> result;
    bool failed = false;
    // Set only while a coroutine is suspended on this load, so a non-empty handle means the load
    // is still running.
    std::coroutine_handle<> waiter;

    // The result is stored before resuming because await_resume() reads it straight away. The
    // waiting coroutine runs inside this call, so tests can check the new state as soon as it
    // returns.
    void finish(const QString& value) {
        result = value;
        resume();
    }
    void fail() {
        failed = true;
        resume();
    }
    void resume() {
        // The handle is taken out before it is resumed, so a second call finds it empty and does
        // nothing; resuming a finished coroutine would be undefined behaviour.
        if (const auto h = std::exchange(waiter, {})) {
            h.resume();
        }
    }
    struct Awaiter {
        Load* load;
        // A load that ended before it was awaited continues without suspending, so its result is
        // not lost.
        bool await_ready() const { return load->result || load->failed; }
        void await_suspend(std::coroutine_handle<> h) const { load->waiter = h; }
        // A failure is thrown into fetch() and leaves through its task, the way a real failed
        // request would.
        QString await_resume() const {
            if (load->failed) {
                throw std::runtime_error("load failed");
            }
            return *load->result;
        }
    };
};
// A deque keeps references to its elements valid on push_back, so the Load pointers held by
// suspended awaiters survive later loads. A vector could move the elements and leave them
// dangling.
std::deque<Load> loads;

// QCoro tasks start running when called, so the load is queued before fetch() returns, and tests
// can use loads.at(0) right after opening a screen. The user is taken by value because the
// coroutine outlives the caller's argument.
QCoro::Task<QString> fetch(QString user) {
    loads.push_back(Load{user, {}, false, {}});
    const Load::Awaiter awaiter{&loads.back()};
    QString value = co_await awaiter;
    co_return value;
}

class SignedInUser : public StateNotifier<std::optional<QString>> {
public:
    SignedInUser()
        : StateNotifier(std::nullopt) {}
    void signIn(const QString& id) { setState(id); }
    void signOut() { setState(std::nullopt); }
};
// KeepAlive holds the chosen user while nothing listens; tests sign in before the first screen
// opens and switch users after it has closed.
const NotifierProvider<SignedInUser> signedInUserProvider(
    QStringLiteral("signedInUserProvider"), [](Ref) { return std::make_unique<SignedInUser>(); },
    Lifetime::KeepAlive);

const FutureProvider<QString>
    screenDataProvider(QStringLiteral("screenDataProvider"), [](Ref ref) -> QCoro::Task<QString> {
        // Watching the id makes the provider rebuild for a new user, which starts a fetch under
        // that id. Signed out still loads, as "nobody", so the signed-out case has a successful
        // value that could be cached.
        const QString user = ref.watch(sessionUserIdProvider).value_or(QStringLiteral("nobody"));
        // g++ 12: build the task outside the co_await expression.
        auto task = cacheForScreen<QString>(ref, [user] { return fetch(user); });
        QString value = co_await std::move(task);
        co_return value;
    });

// The container as the app builds it, with a user switch and a clock the test controls.
struct Fixture {
    // Declared before the container because members are initialised in this order and the
    // container's overrides use the clock.
    std::shared_ptr<testsupport::ManualTimerSource> clock =
        std::make_shared<testsupport::ManualTimerSource>();
    ProviderContainer container{{{sessionUserIdProvider.overrideWith(
                                      [](Ref ref) { return ref.watch(signedInUserProvider); }),
                                  timerSourceProvider.overrideWithValue(clock)},
                                 {}}};

    SignedInUser& user() { return container.notifier(signedInUserProvider); }
    AsyncValue<QString> state() { return container.read(screenDataProvider); }
    // A screen showing the data; records every state it is shown.
    ProviderSubscription open(std::vector<AsyncValue<QString>>* shown = nullptr) {
        // The last argument delivers the current state during the call, so a test can read
        // shown.at(0) before any event is processed.
        return container.listen(
            screenDataProvider,
            [shown](const AsyncValue<QString>& v) {
                if (shown) {
                    shown->push_back(v);
                }
            },
            true);
    }
};

// Several passes are made because work handled in one turn can queue more for the next.
void nextTurns() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
    }
}

} // namespace

class TstScreenCache : public QObject {
    Q_OBJECT

private slots:
    // cleanup() of the previous test has already ended its suspended loads, so clearing drops no
    // coroutine that still waits.
    void init() { loads.clear(); }
    // Loads a test left running end now, so their coroutines finish (and free) like real ones.
    void cleanup() {
        for (Load& load : loads) {
            if (load.waiter) {
                load.fail();
            }
        }
    }

    void reopenedWithinTheTimeShowsCachedValueAndReloads() {
        Fixture f;
        f.user().signIn("u1");
        auto screen = f.open();
        QVERIFY(isFirstLoad(f.state()));
        loads.at(0).finish("first");
        screen.close();
        nextTurns();
        f.clock->advance(1min);
        nextTurns();
        QVERIFY(f.container.exists(screenDataProvider));

        std::vector<AsyncValue<QString>> shown;
        screen = f.open(&shown);
        QCOMPARE(shown.at(0).value(), QStringLiteral("first")); // at once, no loading indicator
        QVERIFY(!shown.at(0).isLoading());
        // The reload starts in a later turn, after the cached value was delivered; that is why the
        // first state shown is not marked as loading.
        nextTurns();
        QCOMPARE(loads.size(), 2u); // reloading in the background
        QVERIFY(f.state().isLoading());
        QCOMPARE(f.state().value(), QStringLiteral("first"));
        loads.at(1).finish("second");
        QCOMPARE(shown.back().value(), QStringLiteral("second"));
    }

    void reopenedAfterTheTimeLoadsAfresh() {
        Fixture f;
        f.user().signIn("u1");
        auto screen = f.open();
        loads.at(0).finish("first");
        screen.close();
        nextTurns();
        // Other tests still find the value after 1 and 4 minutes, so together with this one they
        // place the keeping time between 4 and 6 minutes.
        f.clock->advance(6min);
        nextTurns();
        QVERIFY(!f.container.exists(screenDataProvider));
        screen = f.open();
        QVERIFY(isFirstLoad(f.state()));
        QCOMPARE(loads.size(), 2u);
    }

    // Reopening restarts the full time to keep once the screen closes again.
    void screenPresenceCancelsTheExpiry() {
        Fixture f;
        f.user().signIn("u1");
        auto screen = f.open();
        loads.at(0).finish("first");
        screen.close();
        nextTurns();
        f.clock->advance(4min);
        screen = f.open();
        nextTurns();
        loads.at(1).finish("second");
        // Far beyond the keeping time: had the timer from the first close survived, it would have
        // fired here.
        f.clock->advance(10min); // watched the whole time
        screen.close();
        nextTurns();
        // Counted from the second close: still kept at 4 minutes, gone at 4 + 2 = 6.
        f.clock->advance(4min);
        nextTurns();
        QVERIFY(f.container.exists(screenDataProvider));
        f.clock->advance(2min);
        nextTurns();
        QVERIFY(!f.container.exists(screenDataProvider));
    }

    void movedScreenDoesNotReload() {
        Fixture f;
        f.user().signIn("u1");
        auto screen = f.open();
        loads.at(0).finish("first");
        nextTurns();
        screen.close();
        screen = f.open(); // same turn: the page was moved, not closed
        nextTurns();
        // One load in total shows that the provider was neither disposed, which would need a fresh
        // first load, nor revalidated as a reopened screen.
        QCOMPARE(loads.size(), 1u);
    }

    void notKept_data() {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<bool>("fails");
        QTest::newRow("failed load") << true << true;
        QTest::newRow("signed out") << false << false;
    }
    // The clock is not advanced, so the provider must go as soon as the close is settled. In the
    // signed-out row the load succeeds, leaving the missing user as the only reason not to keep
    // it.
    void notKept() {
        QFETCH(bool, signedIn);
        QFETCH(bool, fails);
        Fixture f;
        if (signedIn) {
            f.user().signIn("u1");
        }
        auto screen = f.open();
        fails ? loads.at(0).fail() : loads.at(0).finish("value");
        QCOMPARE(hasFirstLoadError(f.state()), fails);
        screen.close();
        nextTurns();
        QVERIFY(!f.container.exists(screenDataProvider));
    }

    void anotherUserNeverSeesTheFirstUsersValue_data() {
        QTest::addColumn<bool>("screenStaysOpen");
        QTest::newRow("sign out, then another user opens the screen") << false;
        QTest::newRow("user changes while the screen is open") << true;
    }
    // Covers both ways a value could leak: a kept value found by the next user, and a previous
    // value carried into the reload when the id changes under an open screen.
    void anotherUserNeverSeesTheFirstUsersValue() {
        QFETCH(bool, screenStaysOpen);
        Fixture f;
        f.user().signIn("alice");
        std::vector<AsyncValue<QString>> shown;
        auto screen = f.open(&shown);
        loads.at(0).finish("alice's data");
        if (!screenStaysOpen) {
            screen.close();
            nextTurns();
            f.user().signOut();
            nextTurns();
            // Signing out drops the kept value at once, although its keeping time has not run out.
            QVERIFY(!f.container.exists(screenDataProvider));
            f.user().signIn("bob");
            shown.clear();
            screen = f.open(&shown);
        } else {
            // Cleared before the switch, because the change may notify the listener immediately
            // and that state must be checked too.
            shown.clear();
            f.user().signIn("bob");
        }
        nextTurns();
        QCOMPARE(loads.back().user, QStringLiteral("bob"));
        loads.back().finish("bob's data");
        QVERIFY(!shown.empty());
        for (const auto& v : shown) {
            // A loading state may carry an older value, so every state is tested for a value, not
            // just the finished ones.
            QVERIFY(!v.hasValue() || v.value() == QStringLiteral("bob's data"));
        }
        QVERIFY(isFirstLoad(shown.front()));
    }

    void refreshIfCachedReloadsOnlyWhatExists() {
        Fixture f;
        f.user().signIn("u1");
        // Nothing has been opened yet, so this must neither create the provider nor start a fetch.
        refreshIfCached(f.container, screenDataProvider);
        QVERIFY(!f.container.exists(screenDataProvider));
        QVERIFY(loads.empty());

        auto screen = f.open();
        loads.at(0).finish("first");
        screen.close();
        nextTurns();
        refreshIfCached(f.container, screenDataProvider); // kept, no screen: reloads now
        QCOMPARE(loads.size(), 2u);
        loads.back().finish("refreshed");
        nextTurns();
        QVERIFY(f.container.exists(screenDataProvider)); // still kept for later screens
        QCOMPARE(f.state().value(), QStringLiteral("refreshed"));
    }

    void revalidationIsCoalescedAndSkipsRunningLoads() {
        Fixture f;
        f.user().signIn("u1");
        auto screen = f.open();
        // The same provider is listed twice, so repeats within one page must be merged as well as
        // repeated taps.
        RevalidateOnReveal reveal(f.container, {&screenDataProvider, &screenDataProvider});
        auto& revalidation = f.container.notifier(screenRevalidationProvider);

        revalidation.revalidateVisible(); // the first load still runs: left alone
        nextTurns();
        QCOMPARE(loads.size(), 1u);
        loads.at(0).finish("first");

        revalidation.revalidateVisible();
        revalidation.revalidateVisible(); // tapped twice in one turn
        // Two calls over two entries could ask for four reloads; the count going from 1 to 2 shows
        // they became one.
        nextTurns();
        QCOMPARE(loads.size(), 2u);
        QCOMPARE(f.state().value(), QStringLiteral("first")); // still shown while reloading
        loads.at(1).finish("second");

        reveal.setVisible(false); // its tab is hidden
        revalidation.revalidateVisible();
        nextTurns();
        QCOMPARE(loads.size(), 2u);
        // Becoming visible is enough to start the third load, with no further call to
        // revalidateVisible().
        reveal.setVisible(true); // shown again
        nextTurns();
        QCOMPARE(loads.size(), 3u);
    }

    void cachedStateHelpers_data() {
        // An index into the states array of cachedStateHelpers(), so the rows and that array must
        // keep the same order.
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("shows");
        QTest::addColumn<bool>("firstLoad");
        QTest::addColumn<bool>("firstLoadError");
        QTest::newRow("loading") << 0 << "loading" << true << false;
        QTest::newRow("data") << 1 << "data v" << false << false;
        QTest::newRow("reloading with a value") << 2 << "data v" << false << false;
        QTest::newRow("error") << 3 << "error" << false << true;
        // With no value to fall back on, a retry after an error looks like a first load again and
        // the error is no longer shown.
        QTest::newRow("error, reloading") << 4 << "loading" << true << false;
        // An existing value wins over the error, so a failed background reload does not replace
        // the screen's content.
        QTest::newRow("failed reload keeps the value") << 5 << "data v" << false << false;
    }
    void cachedStateHelpers() {
        QFETCH(int, state);
        QFETCH(QString, shows);
        QFETCH(bool, firstLoad);
        QFETCH(bool, firstLoadError);
        const auto error = std::make_exception_ptr(std::runtime_error("x"));
        const AsyncValue<QString> states[] = {
            AsyncValue<QString>::loading(),
            AsyncValue<QString>::data("v"),
            AsyncValue<QString>::data("v").reloading(),
            AsyncValue<QString>::error(error),
            AsyncValue<QString>::error(error).reloading(),
            AsyncValue<QString>::error(error, QStringLiteral("v")),
        };
        const AsyncValue<QString>& value = states[state];
        // Exactly one callback supplies the text, which shows the branch taken; "data v" also
        // proves that the value was passed through.
        const QString shown = whenCached(
            value, [] { return QStringLiteral("loading"); },
            [](const std::exception_ptr&) { return QStringLiteral("error"); },
            [](const QString& v) { return "data " + v; });
        QCOMPARE(shown, shows);
        QCOMPARE(isFirstLoad(value), firstLoad);
        QCOMPARE(hasFirstLoadError(value), firstLoadError);
    }
};

QTEST_GUILESS_MAIN(TstScreenCache)
#include "tst_screen_cache.moc"
