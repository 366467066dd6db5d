/*
 * Drives a ProviderContainer through building, caching, recomputing, overriding and disposal, and
 * checks the steps by counting builds and disposals. The shared providers record into one global
 * World, which init() replaces before each test so that counts start at zero. Async builds suspend
 * on a Gate, and the test resumes them with open() or fail(), which lets it choose the order in
 * which results arrive. Disposal is queued, so a test has to call settle() before it can see a
 * provider go.
 */
#include "ostrel_app/core/providers/provider.h"
#include "testsupport/await_task.h"

#include <QPointer>
#include <QTest>

#include <coroutine>
#include <deque>

namespace {

// A one-shot result that the test hands to a waiting build when it chooses.
struct Gate {
    // Either field, once set, stays set, so a wait that begins after open() or fail() does not
    // suspend and gets its result at once.
    std::optional<QString> value;
    std::optional<QString> failure;
    // Room for a single waiting coroutine; a second wait on the same closed gate would overwrite
    // the first handle.
    std::coroutine_handle<> waiter;

    // The coroutine continues inside this call, up to its next suspension or its end. Tests can
    // therefore check a provider's state on the very next line.
    void open(const QString& v) {
        value = v;
        resume();
    }
    void fail(const QString& message) {
        failure = message;
        resume();
    }
    void resume() {
        // The handle is taken out before it is resumed, so a finished coroutine cannot be resumed
        // a second time through this gate. With nobody waiting, the result is just kept for a
        // later wait().
        if (const auto h = std::exchange(waiter, {})) {
            h.resume();
        }
    }
    struct Awaiter {
        Gate* gate;
        bool await_ready() const { return gate->value || gate->failure; }
        void await_suspend(std::coroutine_handle<> h) const { gate->waiter = h; }
        QString await_resume() const {
            // A failure is thrown into the waiting build at its co_await, which makes the build
            // itself fail with std::runtime_error.
            if (gate->failure) {
                throw std::runtime_error(gate->failure->toStdString());
            }
            return *gate->value;
        }
    };
    Awaiter wait() { return Awaiter{this}; }
};

struct World {
    // Counts runs of build functions, not providers: a rebuild of the same provider adds one.
    int builds = 0;
    int disposals = 0;
    // A deque, because suspended builds hold a reference and a pointer to their gate.
    // emplace_back() on a deque leaves existing elements where they are, while a vector could move
    // them and leave those pointers dangling.
    std::deque<Gate> gates;
    std::map<QString, int> buildsByKey;
};
World world;

class Counter : public StateNotifier<int> {
public:
    explicit Counter(int initial = 0)
        : StateNotifier<int>(initial) {}
    void set(int value) { setState(value); }
};

class RecordingObserver : public ProviderObserver {
public:
    // One list for all kinds of event, so a test can compare their order as well as their content.
    QStringList events;
    void didAddProvider(const ProviderBase& p, const ProviderValueInfo& info) override {
        events << "added " + p.name() + describe(info);
    }
    void didUpdateProvider(const ProviderBase& p, const ProviderValueInfo& info) override {
        events << "updated " + p.name() + describe(info);
    }
    void didDisposeProvider(const ProviderBase& p) override { events << "disposed " + p.name(); }
    void providerDidFail(const ProviderBase& p, const std::exception_ptr& e) override {
        // The type's name is recorded and not the message: a std::runtime_error("b") is written as
        // "std::runtime_error".
        events << "failed " + p.name() + " " + errorTypeName(e);
    }
    // Synchronous providers add nothing to the event. For async ones the space belongs to each
    // later part, so a finished load reads " [ value]" and a reload that still has its old value
    // reads " [loading value]".
    static QString describe(const ProviderValueInfo& info) {
        if (!info.isAsync) {
            return {};
        }
        return QStringLiteral(" [%1%2%3]")
            .arg(info.isLoading ? "loading" : "", info.hasValue ? " value" : "",
                 info.hasError ? " error" : "");
    }
};

const NotifierProvider<Counter> counterProvider(QStringLiteral("counterProvider"),
                                                [](Ref) { return std::make_unique<Counter>(); });

// The dispose hook is registered anew by each build, so world.disposals counts builds that have
// ended, including those replaced by a recompute while the provider itself lives on.
const Provider<int> doubledProvider(QStringLiteral("doubledProvider"), [](Ref ref) {
    ++world.builds;
    ref.onDispose([] { ++world.disposals; });
    return ref.watch(counterProvider) * 2;
});

// Stands between the counter and the label so that a counter change can leave the watched value
// equal: 0 and 2 both give true.
const Provider<bool> parityProvider(QStringLiteral("parityProvider"),
                                    [](Ref ref) { return ref.watch(counterProvider) % 2 == 0; });

const Provider<QString> parityLabelProvider(QStringLiteral("parityLabelProvider"), [](Ref ref) {
    ++world.builds;
    return ref.watch(parityProvider) ? QStringLiteral("even") : QStringLiteral("odd");
});

// Lifetime::KeepAlive exempts it from auto-dispose, so it outlives its last listener.
const Provider<int> keptProvider(
    QStringLiteral("keptProvider"),
    [](Ref) {
        ++world.builds;
        return 7;
    },
    Lifetime::KeepAlive);

// Kept outside the build so that the test can ask whether the link is still active after an
// invalidation.
KeepAliveLink selfLink;
const Provider<int> selfKeptProvider(QStringLiteral("selfKeptProvider"), [](Ref ref) {
    ++world.builds;
    selfLink = ref.keepAlive();
    return 1;
});

// Counts per argument, so a test can tell which member was built: labelFamily(1) raises
// buildsByKey["1"] only.
const ProviderFamily<QString, int> labelFamily(QStringLiteral("labelFamily"), [](Ref, int n) {
    ++world.buildsByKey[QString::number(n)];
    return QStringLiteral("label %1").arg(n);
});

const FutureProvider<QString> gatedProvider(QStringLiteral("gatedProvider"),
                                            [](Ref) -> QCoro::Task<QString> {
                                                // Each build appends its own gate, so world.gates[n]
                                                // belongs to the n-th build counted from zero, and
                                                // an invalidated build can still be finished
                                                // separately from its successor.
                                                world.gates.emplace_back();
                                                Gate& gate = world.gates.back();
                                                QString v = co_await gate.wait();
                                                co_return v;
                                            });

// Waits for another async provider, the way derived screen data does.
const FutureProvider<QString> shoutedProvider(QStringLiteral("shoutedProvider"),
                                              [](Ref ref) -> QCoro::Task<QString> {
                                                  ++world.builds;
                                                  // ref.future() also makes this provider depend on
                                                  // gatedProvider: when that one gets a new value,
                                                  // this build runs again from the top.
                                                  auto task = ref.future(gatedProvider);
                                                  QString v = co_await std::move(task);
                                                  co_return v + "!";
                                              });

// Has no build function; reading it throws MustOverrideError unless the container was given an
// override.
const Provider<QString> needsStartupProvider(QStringLiteral("needsStartupProvider"),
                                             MustOverride{});

} // namespace

// A const at namespace scope has internal linkage by default, so this extern declaration is what
// lets cycleBProvider name a provider defined further down. The lambdas run only when a container
// reads them, long after both objects are initialised, so the order of definition does no harm.
extern const Provider<int> cycleAProvider;
const Provider<int> cycleBProvider(QStringLiteral("cycleBProvider"),
                                   [](Ref ref) { return ref.watch(cycleAProvider) + 1; });
const Provider<int> cycleAProvider(QStringLiteral("cycleAProvider"),
                                   [](Ref ref) { return ref.watch(cycleBProvider) + 1; });

class TstProviderContainer : public QObject {
    Q_OBJECT

    // Lets queued work (dispose checks, resumed waiters, deferred deletes) run.
    static void settle() {
        // Two passes, because work done in the first can queue more. Deferred deletes are then
        // sent explicitly, since processEvents() does not deliver them here, and tests that expect
        // a state holder to be gone need them.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

private slots:
    // Qt Test calls init() before each test slot, so no count or gate carries over from the
    // previous one.
    void init() { world = World(); }

    void computedOnceOnFirstUse() {
        ProviderContainer container;
        // Asking whether a provider exists must not build it, or the build count of 1 below could
        // not hold.
        QVERIFY(!container.exists(doubledProvider));
        QCOMPARE(container.read(doubledProvider), 0);
        QCOMPARE(container.read(doubledProvider), 0);
        QCOMPARE(world.builds, 1);
        QVERIFY(container.exists(doubledProvider));
    }

    // Auto-dispose: gone one turn after the last listener left, with its dependencies; a
    // listener that leaves and comes back within one turn keeps the value.
    void autoDisposeAfterLastListener() {
        auto observer = std::make_shared<RecordingObserver>();
        // The first member of the container's argument takes overrides, the second takes
        // observers.
        ProviderContainer container({{}, {observer}});
        auto subscription = container.listen(doubledProvider, [](int) {});
        subscription.close();
        auto again = container.listen(doubledProvider, [](int) {});
        settle();
        QVERIFY(container.exists(doubledProvider));
        // Still the first build: the value was kept, not dropped and computed again for the new
        // listener.
        QCOMPARE(world.builds, 1);

        again.close();
        QVERIFY(container.exists(doubledProvider)); // not before the next turn
        settle();
        QVERIFY(!container.exists(doubledProvider));
        QVERIFY(!container.exists(counterProvider));
        QCOMPARE(world.disposals, 1);
        // The dependent goes first, then what it depended on.
        QCOMPARE(observer->events.filter("disposed"),
                 QStringList({"disposed doubledProvider", "disposed counterProvider"}));
    }

    void plainReadDoesNotKeepAlive() {
        ProviderContainer container;
        QCOMPARE(container.read(doubledProvider), 0);
        // A read leaves no listener behind, so the provider goes in the next turn like one whose
        // last listener has left.
        settle();
        QVERIFY(!container.exists(doubledProvider));
        QCOMPARE(world.disposals, 1);
    }

    void keepAliveLinkHoldsUntilClosed() {
        ProviderContainer container;
        // A link held from outside does the work of a listener without receiving values.
        KeepAliveLink link = container.keepAlive(doubledProvider);
        settle();
        QVERIFY(container.exists(doubledProvider));
        QCOMPARE(container.read(doubledProvider), 0);
        QCOMPARE(world.builds, 1);
        link.close();
        settle();
        QVERIFY(!container.exists(doubledProvider));
    }

    void keepAliveFromBuildEndsWithTheBuild() {
        ProviderContainer container;
        // The build takes a link on its own provider, so it survives settle() although nobody
        // listens.
        container.read(selfKeptProvider);
        settle();
        QVERIFY(container.exists(selfKeptProvider));
        // An invalidation ends the build and its link: nothing holds the provider any more.
        container.invalidate(selfKeptProvider);
        QVERIFY(!selfLink.isActive());
        settle();
        QVERIFY(!container.exists(selfKeptProvider));
    }

    void keepAliveLifetimeStays() {
        ProviderContainer container;
        // Adds a listener and removes it at once, which would make an ordinary provider eligible
        // for disposal.
        container.listen(keptProvider, [](int) {}).close();
        settle();
        QVERIFY(container.exists(keptProvider));
        QCOMPARE(container.read(keptProvider), 7);
        QCOMPARE(world.builds, 1);
    }

    void familyKeysAreSeparateInstances() {
        ProviderContainer container;
        // The same argument has to give the same provider object, compared here by address, so
        // separate calls reach one instance in the container.
        QCOMPARE(&labelFamily(1), &labelFamily(1));
        QVERIFY(&labelFamily(1) != &labelFamily(2));
        auto one = container.listen(labelFamily(1), [](const QString&) {});
        auto two = container.listen(labelFamily(2), [](const QString&) {});
        QCOMPARE(container.read(labelFamily(1)), QStringLiteral("label 1"));
        QCOMPARE(container.read(labelFamily(2)), QStringLiteral("label 2"));
        QCOMPARE(world.buildsByKey["1"], 1);
        QCOMPARE(world.buildsByKey["2"], 1);
        // Members carry the family's name only: their argument may be a secret.
        QCOMPARE(labelFamily(2).name(), QStringLiteral("labelFamily"));

        // Both members have a listener, so both are rebuilt within this call and each count goes
        // from 1 to 2.
        container.invalidate(labelFamily); // every member
        QCOMPARE(world.buildsByKey["1"], 2);
        QCOMPARE(world.buildsByKey["2"], 2);
        // Member 1 keeps its listener, so only member 2 may be disposed; the members live and die
        // separately.
        two.close();
        settle();
        QVERIFY(container.exists(labelFamily(1)));
        QVERIFY(!container.exists(labelFamily(2)));
    }

    // A watcher is recomputed when what it watches changes, its old build is disposed, and
    // listeners see the new value once.
    void dependencyChangeRecomputes() {
        ProviderContainer container;
        QList<int> seen;
        auto subscription = container.listen(doubledProvider, [&](int v) { seen << v; });
        // The recompute happens inside set(): the listener has seen 3 * 2 = 6 before any event is
        // processed. The starting value 0 is not in the list because listen() does not report the
        // current value unless asked to.
        container.notifier(counterProvider).set(3);
        QCOMPARE(seen, QList<int>({6}));
        QCOMPARE(world.builds, 2);
        // The first build's dispose hook has run; the second build is the live one.
        QCOMPARE(world.disposals, 1);
        QCOMPARE(container.read(doubledProvider), 6);

        container.notifier(counterProvider).set(3); // same state: nothing to do
        QCOMPARE(world.builds, 2);
        QCOMPARE(seen, QList<int>({6}));
    }

    // Only a real change of a dependency's value recomputes further down the chain.
    void unchangedIntermediateStopsRecompute() {
        ProviderContainer container;
        QStringList seen;
        auto subscription =
            container.listen(parityLabelProvider, [&](const QString& v) { seen << v; });
        QCOMPARE(container.read(parityLabelProvider), QStringLiteral("even"));
        // The counter goes from 0 to 2, parity stays true, and so the label is not built again.
        // With 5 parity turns false, which gives the second build and the single "odd".
        container.notifier(counterProvider).set(2);
        QCOMPARE(world.builds, 1);
        container.notifier(counterProvider).set(5);
        QCOMPARE(world.builds, 2);
        QCOMPARE(seen, QStringList({"odd"}));
    }

    void invalidateRebuildsListenedProvider() {
        ProviderContainer container;
        auto subscription = container.listen(doubledProvider, [](int) {});
        // With a listener attached the rebuild is immediate, without waiting for a read.
        container.invalidate(doubledProvider);
        QCOMPARE(world.builds, 2);
        QCOMPARE(world.disposals, 1);
        // Without listeners the rebuild waits for the next read.
        subscription.close();
        // There has been no event turn since close(), so the provider still exists. Its build is
        // disposed at once, raising disposals to 2, while builds stays at 2 until the read below
        // makes it 3.
        container.invalidate(doubledProvider);
        QCOMPARE(world.builds, 2);
        QCOMPARE(world.disposals, 2);
        QCOMPARE(container.read(doubledProvider), 0);
        QCOMPARE(world.builds, 3);
    }

    void asyncValueLoadsAndKeepsPreviousWhileReloading() {
        ProviderContainer container;
        std::vector<AsyncValue<QString>> seen;
        // The final true asks for the current value straight away, so seen[0] is the loading state
        // before any gate opens.
        auto subscription = container.listen(
            gatedProvider, [&](const AsyncValue<QString>& v) { seen.push_back(v); }, true);
        QCOMPARE(seen.size(), 1u);
        QVERIFY(seen[0].isLoading());
        QVERIFY(!seen[0].hasValue());

        // open() finishes the build inside the call, so the second state has arrived by the next
        // line.
        world.gates[0].open("first");
        QCOMPARE(seen.size(), 2u);
        QVERIFY(!seen[1].isLoading());
        QCOMPARE(seen[1].value(), QStringLiteral("first"));

        container.invalidate(gatedProvider);
        // The new build waits on gates[1] while the earlier result stays readable, so a screen can
        // go on showing it during a reload.
        const auto reloading = container.read(gatedProvider);
        QVERIFY(reloading.isLoading());
        QCOMPARE(reloading.value(), QStringLiteral("first"));

        // A failed reload keeps the previous value next to the error.
        world.gates[1].fail("boom");
        const auto failed = container.read(gatedProvider);
        QVERIFY(!failed.isLoading());
        QVERIFY(failed.hasError());
        QCOMPARE(failed.value(), QStringLiteral("first"));
    }

    void staleResultOfInvalidatedLoadIsIgnored() {
        ProviderContainer container;
        std::vector<AsyncValue<QString>> seen;
        auto subscription = container.listen(
            gatedProvider, [&](const AsyncValue<QString>& v) { seen.push_back(v); });
        container.invalidate(gatedProvider); // while the first load still runs
        // The first coroutine is still suspended on gates[0] and the replacement waits on
        // gates[1].
        QCOMPARE(world.gates.size(), 2u);
        // The abandoned build now runs to its end. Its result must neither reach the container nor
        // end the loading state of its successor.
        world.gates[0].open("stale");
        QVERIFY(container.read(gatedProvider).isLoading());
        QVERIFY(!container.read(gatedProvider).hasValue());

        world.gates[1].open("fresh");
        QCOMPARE(container.read(gatedProvider).value(), QStringLiteral("fresh"));
        // Loading states without a value are fine; a listener must not have been handed "stale" at
        // any point.
        for (const auto& v : seen) {
            QVERIFY(!v.hasValue() || v.value() == QStringLiteral("fresh"));
        }
    }

    void futureWaitsForTheLoad() {
        ProviderContainer container;
        // The gate does not exist yet when the timer is set. future() starts the build that
        // creates gates[0], and the timer fires only once awaitTask runs the event loop.
        QTimer::singleShot(0, [] { world.gates[0].open("done"); });
        QCOMPARE(testsupport::awaitTask(container.future(gatedProvider)), QStringLiteral("done"));

        container.invalidate(gatedProvider);
        // Nobody listens, so the second build starts with the future() call below and owns
        // gates[1] by the time this fires.
        QTimer::singleShot(0, [] { world.gates[1].fail("nope"); });
        // The load's own exception type comes through the future unchanged.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                                 testsupport::awaitTask(container.future(gatedProvider)));
    }

    void asyncProviderAwaitsAnother() {
        ProviderContainer container;
        auto subscription = container.listen(shoutedProvider, [](const AsyncValue<QString>&) {});
        QVERIFY(container.read(shoutedProvider).isLoading());
        world.gates[0].open("hi");
        // The result travels through the awaited task before it reaches this provider and may need
        // event turns, hence the retrying check.
        QTRY_VERIFY(!container.read(shoutedProvider).isLoading());
        QCOMPARE(container.read(shoutedProvider).value(), QStringLiteral("hi!"));

        // A new value upstream recomputes it; closing its screen drops both.
        container.invalidate(gatedProvider);
        // gates[1] exists already: the waiting provider listens to gatedProvider, so the
        // invalidation rebuilt it at once.
        world.gates[1].open("again");
        QTRY_COMPARE(container.read(shoutedProvider).valueOrNone(),
                     std::optional<QString>("again!"));
        subscription.close();
        settle();
        QVERIFY(!container.exists(shoutedProvider));
        QVERIFY(!container.exists(gatedProvider));
    }

    void overrides_data() {
        QTest::addColumn<int>("which");
        QTest::newRow("value of a provider") << 0;
        QTest::newRow("build of a provider") << 1;
        QTest::newRow("build of a whole family") << 2;
        QTest::newRow("value of an async provider") << 3;
    }
    void overrides() {
        QFETCH(int, which);
        std::vector<Override> overrides;
        switch (which) {
        case 0:
            overrides.push_back(needsStartupProvider.overrideWithValue("given"));
            break;
        case 1:
            // An override build gets a working Ref: the counter is 0, doubledProvider gives 0 and
            // the text is "0".
            overrides.push_back(needsStartupProvider.overrideWith(
                [](Ref ref) { return QString::number(ref.watch(doubledProvider)); }));
            break;
        case 2:
            overrides.push_back(labelFamily.overrideWith(
                [](Ref, int n) { return QStringLiteral("fake %1").arg(n); }));
            break;
        case 3:
            overrides.push_back(gatedProvider.overrideWithValue("ready"));
            break;
        }
        ProviderContainer container({overrides, {}});
        switch (which) {
        case 0:
            QCOMPARE(container.read(needsStartupProvider), QStringLiteral("given"));
            break;
        case 1:
            QCOMPARE(container.read(needsStartupProvider), QStringLiteral("0"));
            break;
        case 2:
            QCOMPARE(container.read(labelFamily(4)), QStringLiteral("fake 4"));
            // No key was counted, so the family's original build did not run for the overridden
            // member.
            QCOMPARE(world.buildsByKey.size(), 0u);
            break;
        case 3:
            QCOMPARE(testsupport::awaitTask(container.future(gatedProvider)),
                     QStringLiteral("ready"));
            // An empty gate list shows that the original coroutine was not started: the given
            // value was ready without a load.
            QVERIFY(world.gates.empty());
            break;
        }
        // Another container is not affected.
        ProviderContainer plain;
        // An override belongs to the container it was passed to; the global provider objects stay
        // unchanged.
        QCOMPARE(plain.read(labelFamily(4)), QStringLiteral("label 4"));
    }

    void mustOverrideFailsClearly() {
        auto observer = std::make_shared<RecordingObserver>();
        ProviderContainer container({{}, {observer}});
        try {
            container.read(needsStartupProvider);
            // Reached only if the read returns. Without it the test would pass when nothing is
            // thrown.
            QFAIL("read without the override succeeded");
        } catch (const MustOverrideError& e) {
            QCOMPARE(QString::fromUtf8(e.what()),
                     QStringLiteral("needsStartupProvider must be overridden at start-up"));
        }
        // The failure reaches observers as well as the caller.
        QVERIFY(observer->events.contains("failed needsStartupProvider MustOverrideError"));
    }

    void observerSeesAddUpdateDisposeAndFailure() {
        auto observer = std::make_shared<RecordingObserver>();
        ProviderContainer container({{}, {observer}});
        auto subscription = container.listen(gatedProvider, [](const AsyncValue<QString>&) {});
        world.gates[0].open("a");
        container.invalidate(gatedProvider);
        world.gates[1].fail("b");
        subscription.close();
        settle();
        // The trace follows the calls above: listen() adds, the first gate gives a value,
        // invalidate() reloads with "a" kept, and the second gate's failure is reported first as
        // an update and then as a failure. The dispose comes last, after settle().
        QCOMPARE(observer->events, QStringList({
                                       "added gatedProvider [loading]",
                                       "updated gatedProvider [ value]",
                                       "updated gatedProvider [loading value]",
                                       "updated gatedProvider [ value error]",
                                       "failed gatedProvider std::runtime_error",
                                       "disposed gatedProvider",
                                   }));
    }

    void listenerHooks() {
        QStringList hooks;
        // The hooks append to the local list by reference, and both the list and this provider are
        // declared before the container, so they are destroyed after it.
        const Provider<int> hooked(QStringLiteral("hooked"), [&](Ref ref) {
            ref.onAddListener([&] { hooks << "add"; });
            ref.onRemoveListener([&] { hooks << "remove"; });
            ref.onCancel([&] { hooks << "cancel"; });
            ref.onResume([&] { hooks << "resume"; });
            ref.onDispose([&] { hooks << "dispose"; });
            return 1;
        });
        ProviderContainer container;
        auto a = container.listen(hooked, [](int) {});
        auto b = container.listen(hooked, [](int) {});
        // b is still listening, so this gives only "remove". Closing b gives "remove" and then
        // "cancel", as no listener is left.
        a.close();
        b.close();
        // Arrives before the queued dispose check, so the same build is resumed: "add", "resume".
        // Only after c has gone and settle() has run does "dispose" follow.
        auto c = container.listen(hooked, [](int) {});
        c.close();
        settle();
        QCOMPARE(hooks, QStringList({"add", "add", "remove", "remove", "cancel", "add", "resume",
                                     "remove", "cancel", "dispose"}));
    }

    void stateHolderIsDisposedWithItsProvider() {
        ProviderContainer container;
        auto subscription = container.listen(counterProvider, [](int) {});
        // Two independent witnesses: the QPointer turns null when the object is deleted, and the
        // token turns false when the holder's life ends.
        QPointer<Counter> counter = &container.notifier(counterProvider);
        const LivenessToken token = counter->aliveToken();
        QVERIFY(token);
        subscription.close();
        settle();
        QVERIFY(!token);
        QVERIFY(counter.isNull());
    }

    void lateStateOfDisposedHolderIsIgnored() {
        ProviderContainer container;
        QList<int> seen;
        auto subscription = container.listen(counterProvider, [&](int v) { seen << v; });
        // Kept across the invalidation on purpose, to act like an async callback that returns to a
        // holder already replaced. No event turn runs before its last use, so its deferred delete
        // has not been carried out.
        Counter& old = container.notifier(counterProvider);
        container.invalidate(counterProvider); // a new holder replaces the old one
        QVERIFY(!old.isMounted());
        // The unmounted holder must drop this state: the new holder still reads 0 and no listener
        // is called.
        old.set(9);
        QCOMPARE(container.read(counterProvider), 0);
        QVERIFY(seen.isEmpty());
        // The listener stayed attached across the replacement and now hears the new holder.
        container.notifier(counterProvider).set(4);
        QCOMPARE(seen, QList<int>({4}));
    }

    void cycleIsReported() {
        ProviderContainer container;
        // Building A watches B, whose build watches A again while A is unfinished. The container
        // has to throw instead of recursing without end.
        QVERIFY_THROWS_EXCEPTION(ProviderCycleError, container.read(cycleAProvider));
    }

    void generationTickets() {
        Generation generation;
        const auto first = generation.next();
        QVERIFY(first.isCurrent());
        // Issuing a ticket retires the one before it, which lets older work find out that it has
        // been overtaken.
        const auto second = generation.next();
        QVERIFY(!first.isCurrent());
        QVERIFY(second.isCurrent());
        // Retires the current ticket without issuing another.
        generation.end();
        QVERIFY(!second.isCurrent());

        LivenessToken token;
        {
            // The token is declared outside this block, so it outlives the Liveness it came from
            // and can be asked about it afterwards.
            Liveness liveness;
            token = liveness.token();
            QVERIFY(token);
        }
        QVERIFY(!token);
    }
};

QTEST_GUILESS_MAIN(TstProviderContainer)
#include "tst_provider_container.moc"
