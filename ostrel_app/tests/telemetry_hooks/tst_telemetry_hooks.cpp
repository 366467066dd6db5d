/*
 * Drives the telemetry hooks by hand and checks the events they produce, down to the files on
 * disk. Tests that work in memory hold a RecordedEvents, trigger a hook and look events up by
 * name; tests of installation and session end point HOME at a temporary directory, install
 * AppTelemetry and inspect the result. AppTelemetry is process-wide state, so a test sets the
 * current screen it expects and the installing tests reset before and after. Route and tap timing
 * come from an injected clock that the test advances itself, which makes exact durations
 * comparable.
 */
#include "ostrel_app/core/providers/provider.h"
#include "ostrel_app/core/telemetry/app_telemetry.h"
#include "ostrel_app/core/telemetry/telemetry_error_reporter.h"
#include "ostrel_app/core/telemetry/telemetry_jank_reporter.h"
#include "ostrel_app/core/telemetry/telemetry_provider_observer.h"
#include "ostrel_app/core/telemetry/telemetry_route_tracker.h"
#include "ostrel_app/core/telemetry/telemetry_tap_region.h"
#include "testsupport/await_task.h"
#include "testsupport/recorded_events.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QWindow>
#include <QtTest>

#include <stdexcept>

using namespace ostrel;
using testsupport::awaitTask;
using testsupport::RecordedEvents;

namespace {

// Its own type, so that the observer test can tell a reported type name from a standard one. The
// expected error_type is the bare class name, without the anonymous namespace.
class ThrowingProviderError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The message carries a made-up token that must not turn up anywhere in the recorded lines. The
// name string is what events report as the provider.
const Provider<int> failingProvider("failingProvider", [](Ref) -> int {
    throw ThrowingProviderError("token=abc123 leaked in a message");
});
const Provider<int> plainProvider("plainProvider", [](Ref) { return 7; });

// The press points in tapsResolveTargets_data are scene coordinates in this layout, so moving or
// resizing an item means changing the rows too. The Item named "cell" has no size, and its
// CheckBox has no objectName; the Item inside "tile" has neither a name nor a handler.
const char* kTapScene = R"(
import QtQuick
import QtQuick.Controls.Basic
Rectangle {
    width: 400; height: 300
    Button { objectName: "dashboard.run"; x: 10; y: 10; width: 120; height: 40; text: "Run" }
    MouseArea { objectName: "card"; x: 200; y: 10; width: 100; height: 100 }
    Rectangle {
        objectName: "tile"; x: 10; y: 150; width: 100; height: 100
        TapHandler {}
        Item { x: 10; y: 10; width: 20; height: 20 }
    }
    Item {
        objectName: "cell"
        CheckBox { x: 200; y: 150; width: 100; height: 40 }
    }
}
)";

// The first envelope, key order included.
const char* const kStartedLine =
    "^\\{\"schema_version\":1,\"ts\":\"[^\"]+\",\"seq\":1,\"event_id\":\"[^\"]+\","
    "\"name\":\"app\\.lifecycle\\.started\",\"ns\":\"lifecycle\",\"level\":\"info\","
    "\"service\":\"ostrel-app\",\"agent_version\":\"1\\.55\\.0\",\"env\":\"production\","
    "\"platform\":\"linux\",\"session_id\":\"[^\"]+\",\"attributes\":\\{"
    "\"build_mode\":\"release\",\"log_directory_state\":\"ready\","
    "\"log_directory_scope\":\"shared_home\"\\}\\}\n$";

} // namespace

// Qt Test runs the private slots in declaration order and calls a slot ending in _data first, to
// fill the table for the slot it is named after. The class has no members, so nothing passes
// between tests except process-wide state.
class TestTelemetryHooks : public QObject {
    Q_OBJECT

private slots:
    void routeTrackerRecordsViewedAndLeft();
    void jankWindowAggregates_data();
    void jankWindowAggregates();
    void errorsRecordTypesNotMessages();
    void providerObserverRecordsTransitions();
    void tapsResolveTargets_data();
    void tapsResolveTargets();
    void tapSearchStopsAtItsLimits();
    void installWritesStartedEnvelope();
    void installWithoutHomeWritesNothing();
    void endSessionRotatesAndShips();
    void windowMinimisedOrClosedEndsTheSession();
};

void TestTelemetryHooks::routeTrackerRecordsViewedAndLeft() {
    RecordedEvents events;
    qint64 now = 1000;
    TelemetryRouteTracker tracker([&now] { return now; });

    // The second argument is the stack depth, and the expected "via" follows from its change: 1 to
    // 2 is a push, 2 to 1 a pop, and a new location at the same depth a replace. The first
    // location has nothing before it and counts as enter.
    tracker.onLocation("/", 1);
    now += 250;
    tracker.onLocation("/scan/7", 2);
    tracker.onLocation("/scan/7", 2); // same location: nothing
    now += 40;
    tracker.onLocation("/", 1);
    // An empty location stands for a route that matched nothing and is reported as "<unmatched>".
    // The clock has not moved since "/" was entered, so that visit lasts 0 ms.
    tracker.onLocation("", 1);
    QCOMPARE(AppTelemetry::currentScreen(), QStringLiteral("<unmatched>"));
    now += 5;
    tracker.close();
    tracker.close(); // already closed: nothing

    QStringList seen;
    for (const QJsonObject& e : events.all()) {
        const QJsonObject a = RecordedEvents::attrs(e);
        seen << QStringLiteral("%1 %2 %3")
                    .arg(e.value("name").toString().section('.', 2), a.value("via").toString(),
                         a.value("screen").toString());
    }
    // Leaving is recorded before the next view, and both events of one move carry the same "via".
    // The repeated "/scan/7" and the second close() would add entries here if they were not
    // ignored.
    QCOMPARE(seen, QStringList({"viewed enter /", "left push /", "viewed push /scan/7",
                                "left pop /scan/7", "viewed pop /", "left replace /",
                                "viewed replace <unmatched>", "left exit <unmatched>"}));

    const auto viewed = events.named("app.screen.viewed");
    // The first screen has no predecessor, which is written as null and not as an empty string.
    QVERIFY(RecordedEvents::attrs(viewed.at(0)).value("previous").isNull());
    QCOMPARE(RecordedEvents::attrs(viewed.at(1)).value("previous").toString(), QStringLiteral("/"));
    QCOMPARE(RecordedEvents::attrs(viewed.at(1)).value("depth").toInt(), 2);
    const auto left = events.named("app.screen.left");
    QCOMPARE(RecordedEvents::attrs(left.at(0)).value("dwell_ms").toInt(), 250);
    QCOMPARE(RecordedEvents::attrs(left.at(1)).value("dwell_ms").toInt(), 40);
    // Index 3 is the "<unmatched>" visit ended by close(), after 5 ms. Index 2 is the 0 ms visit
    // to "/".
    QCOMPARE(RecordedEvents::attrs(left.at(3)).value("dwell_ms").toInt(), 5);
}

void TestTelemetryHooks::jankWindowAggregates_data() {
    // Each frame: total, build and raster durations in milliseconds.
    QTest::addColumn<QList<QList<int>>>("frames");
    QTest::addColumn<int>("expectedFrames");
    QTest::addColumn<int>("worstBuild");
    QTest::addColumn<int>("worstRaster");

    QTest::newRow("only smooth frames")
        << QList<QList<int>>{{16, 5, 5}, {31, 20, 10}} << 0 << 0 << 0;
    // The limit is inclusive: a total of 32 ms counts and 31 ms does not. The second frame's 30 ms
    // build must not show up in the worst build, which stays at 3, because only frames over the
    // limit contribute.
    QTest::newRow("at the budget counts")
        << QList<QList<int>>{{32, 3, 4}, {31, 30, 1}} << 1 << 3 << 4;
    // The two maxima are taken separately and may come from different frames: build 30 from the 40
    // ms frame, raster 60 from the 80 ms one. The 10 ms frame is not counted.
    QTest::newRow("worst of each phase")
        << QList<QList<int>>{{40, 30, 5}, {80, 10, 60}, {10, 9, 1}} << 2 << 30 << 60;
}

void TestTelemetryHooks::jankWindowAggregates() {
    QFETCH(QList<QList<int>>, frames);
    QFETCH(int, expectedFrames);
    QFETCH(int, worstBuild);
    QFETCH(int, worstRaster);

    RecordedEvents events;
    AppTelemetry::setCurrentScreen("/rewards");
    TelemetryJankReporter reporter;
    qint64 t = 1'000'000;
    for (const auto& f : frames) {
        FrameTiming timing;
        timing.vsyncStartUs = t;
        timing.buildStartUs = t + 100;
        // Build and raster each get 400 µs on top of the row's whole milliseconds. A build of 3 ms
        // becomes 3400 µs and must still be reported as 3.
        timing.buildFinishUs = timing.buildStartUs + f.at(1) * 1000 + 400;
        timing.rasterStartUs = timing.buildFinishUs;
        // The total is measured from vsync to the end of raster and gets no extra, so a row of 32
        // gives exactly 32000 µs and tests the boundary itself.
        timing.rasterFinishUs = t + f.at(0) * 1000;
        timing.rasterStartUs = timing.rasterFinishUs - f.at(2) * 1000 - 400;
        reporter.onFrame(timing);
        t += 100'000;
        AppTelemetry::setCurrentScreen("/settings"); // the first janky frame's screen is kept
    }
    // Closes the window by hand, so the test need not wait for the 10000 ms window to run out. The
    // event is written here, not in onFrame.
    reporter.flushWindow();
    reporter.flushWindow(); // reset: nothing more

    const auto janked = events.named("app.frame.janked");
    // A window without a janky frame writes no event at all, not one with zero counts.
    if (expectedFrames == 0) {
        QVERIFY(janked.isEmpty());
        return;
    }
    QCOMPARE(janked.size(), 1);
    const QJsonObject a = RecordedEvents::attrs(janked.at(0));
    QCOMPARE(a.value("screen").toString(), QStringLiteral("/rewards"));
    QCOMPARE(a.value("frames").toInt(), expectedFrames);
    QCOMPARE(a.value("worst_build_ms").toInt(), worstBuild);
    QCOMPARE(a.value("worst_raster_ms").toInt(), worstRaster);
    QCOMPARE(a.value("budget_ms").toInt(), 32);
    QCOMPARE(a.value("window_ms").toInt(), 10000);
    QCOMPARE(reporter.frames(), 0);
}

void TestTelemetryHooks::errorsRecordTypesNotMessages() {
    RecordedEvents events;
    AppTelemetry::setCurrentScreen("/login");

    // runGuarded turns an escaping exception into exit code 1 and records it as fatal, with only
    // the type name. The second call shows that a normal return value passes through; the total of
    // three errors below shows that it records nothing.
    const int code = TelemetryErrorReporter::runGuarded(
        []() -> int { throw std::invalid_argument("password=hunter2"); });
    QCOMPARE(code, 1);
    QCOMPARE(TelemetryErrorReporter::runGuarded([] { return 0; }), 0);

    // From here on a qCritical also becomes an event. It has no exception type, so the message
    // type's name is used, and it is not fatal.
    TelemetryErrorReporter::install();
    qCritical("refresh token abc.def.ghi rejected");

    QQmlEngine engine;
    TelemetryErrorReporter::attachEngine(&engine);
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nItem { Component.onCompleted: undefinedThing.call() }",
                      QUrl("qrc:/tests/Broken.qml"));
    // Creating the object runs Component.onCompleted, whose reference to an undefined name raises
    // the QML error. The item is declared after the engine and is therefore destroyed before it.
    std::unique_ptr<QObject> item(component.create());

    // The order matters for the indexes below: the guarded exception first, then the critical
    // message, then the QML error.
    const auto errors = events.named("app.error.uncaught");
    QCOMPARE(errors.size(), 3);
    const QJsonObject zone = RecordedEvents::attrs(errors.at(0));
    QCOMPARE(zone.value("error_type").toString(), QStringLiteral("invalid_argument"));
    QCOMPARE(zone.value("source").toString(), QStringLiteral("zone"));
    QCOMPARE(zone.value("fatal").toBool(), true);
    QCOMPARE(zone.value("screen").toString(), QStringLiteral("/login"));
    QCOMPARE(errors.at(0).value("level").toString(), QStringLiteral("fatal"));
    QCOMPARE(errors.at(0).value("outcome").toString(), QStringLiteral("error"));

    const QJsonObject critical = RecordedEvents::attrs(errors.at(1));
    QCOMPARE(critical.value("error_type").toString(), QStringLiteral("QtCriticalMsg"));
    QCOMPARE(critical.value("fatal").toBool(), false);
    QCOMPARE(errors.at(1).value("level").toString(), QStringLiteral("error"));

    const QJsonObject qml = RecordedEvents::attrs(errors.at(2));
    QCOMPARE(qml.value("error_type").toString(), QStringLiteral("QQmlError"));
    QCOMPARE(qml.value("source").toString(), QStringLiteral("qml"));
    QCOMPARE(qml.value("context").toString(), QStringLiteral("qrc:/tests/Broken.qml:2"));

    // Searches the raw lines and not selected attributes, so a secret that slipped into any field
    // would be found.
    const QString all = events.sink->lines.join('\n');
    QVERIFY(!all.contains("hunter2"));
    QVERIFY(!all.contains("abc.def.ghi"));
    QVERIFY(!all.contains("undefinedThing"));
}

void TestTelemetryHooks::providerObserverRecordsTransitions() {
    RecordedEvents events;
    auto observer = std::make_shared<TelemetryProviderObserver>();
    ProviderContainer::Options options;
    options.observers.push_back(observer);
    {
        ProviderContainer container(std::move(options));
        QCOMPARE(container.read(plainProvider), 7);
        // The read must rethrow the provider's own exception type to the caller; observing a
        // failure does not swallow it.
        QVERIFY_THROWS_EXCEPTION(ThrowingProviderError, container.read(failingProvider));
    }

    const auto changes = events.named("app.state.changed");
    QVERIFY(!changes.isEmpty());
    // plainProvider is read first, so its "added" is the first change. Its value is a plain int
    // with no loading state, hence null for is_loading and has_value, while has_error is a real
    // false.
    const QJsonObject added = RecordedEvents::attrs(changes.at(0));
    QCOMPARE(added.value("provider").toString(), QStringLiteral("plainProvider"));
    QCOMPARE(added.value("transition").toString(), QStringLiteral("added"));
    QCOMPARE(added.value("has_error").toBool(), false);
    QVERIFY(added.value("is_loading").isNull());
    QVERIFY(added.value("has_value").isNull());

    // The failure is searched for instead of taken by index, so further transitions do not upset
    // the test. The flag is needed because a loop that finds no "failed" entry would otherwise
    // pass.
    bool sawFailure = false;
    for (const QJsonObject& e : changes) {
        const QJsonObject a = RecordedEvents::attrs(e);
        if (a.value("transition").toString() == QLatin1String("failed")) {
            sawFailure = true;
            QCOMPARE(a.value("provider").toString(), QStringLiteral("failingProvider"));
            QCOMPARE(a.value("error_type").toString(), QStringLiteral("ThrowingProviderError"));
            QCOMPARE(e.value("level").toString(), QStringLiteral("warn"));
        }
    }
    QVERIFY(sawFailure);
    QVERIFY(!events.sink->lines.join('\n').contains("abc123"));
}

void TestTelemetryHooks::tapsResolveTargets_data() {
    QTest::addColumn<QPoint>("press");
    QTest::addColumn<QPoint>("release");
    QTest::addColumn<QVariant>("targetId");
    QTest::addColumn<QVariant>("targetType");
    QTest::addColumn<int>("dragPx");

    QTest::newRow("button") << QPoint(30, 20) << QPoint(30, 20) << QVariant("dashboard.run")
                            << QVariant("Button") << 0;
    // The drag is the straight-line distance between press and release: 3 px across and 4 px down
    // give 5.
    QTest::newRow("mouse area") << QPoint(250, 50) << QPoint(253, 54) << QVariant("card")
                                << QVariant("MouseArea") << 5;
    // The press lands on the unnamed inner Item, which covers 20 to 40 by 160 to 180 in the scene.
    // The search must move up to "tile", which has both the handler and the name.
    QTest::newRow("tap handler child")
        << QPoint(25, 165) << QPoint(25, 165) << QVariant("tile") << QVariant("TapHandler") << 0;
    // The press hits the CheckBox, whose parent has zero size, so the search may not skip children
    // merely because the point is outside their parent. Type and id come from different items:
    // CheckBox from the control, "cell" from its parent.
    QTest::newRow("control inside a zero-sized item")
        << QPoint(220, 160) << QPoint(220, 160) << QVariant("cell") << QVariant("CheckBox") << 0;
    QTest::newRow("empty space") << QPoint(350, 280) << QPoint(350, 280) << QVariant() << QVariant()
                                 << 0;
}

void TestTelemetryHooks::tapsResolveTargets() {
    QFETCH(QPoint, press);
    QFETCH(QPoint, release);
    QFETCH(QVariant, targetId);
    QFETCH(QVariant, targetType);
    QFETCH(int, dragPx);

    RecordedEvents events;
    AppTelemetry::setCurrentScreen("/");
    QQuickView view;
    QQmlComponent component(view.engine());
    component.setData(kTapScene, QUrl("qrc:/tests/TapScene.qml"));
    auto* root = qobject_cast<QQuickItem*>(component.create());
    QVERIFY2(root, qPrintable(component.errorString()));
    view.setContent(QUrl(), &component, root);
    view.show();
    // The synthetic mouse events need a window that is really on screen. The region is attached
    // after this and before the press, so that it sees both halves of the tap.
    QVERIFY(QTest::qWaitForWindowExposed(&view));

    qint64 now = 0;
    TelemetryTapRegion region(nullptr, [&now] { return now; });
    region.attach(&view);
    QTest::mousePress(&view, Qt::LeftButton, {}, press);
    now += 120;
    QTest::mouseRelease(&view, Qt::LeftButton, {}, release);

    const auto taps = events.named("app.ui.tapped");
    QCOMPARE(taps.size(), 1);
    const QJsonObject a = RecordedEvents::attrs(taps.at(0));
    // A null on the wire reads back as a null QVariant; an empty column means null.
    const auto wire = [&a](const char* key) {
        const QJsonValue v = a.value(QLatin1String(key));
        // A JSON null converts to a QVariant holding nullptr, which does not equal the default
        // QVariant in the table, so it is mapped by hand.
        return v.isNull() ? QVariant() : v.toVariant();
    };
    // A missing key would also convert to an empty QVariant and match the "empty space" row, so
    // the keys are required first: no target must be written as null, not left out.
    QVERIFY(a.contains("target_id") && a.contains("target_type"));
    QCOMPARE(wire("target_id"), targetId);
    QCOMPARE(wire("target_type"), targetType);
    QCOMPARE(a.value("screen").toString(), QStringLiteral("/"));
    QCOMPARE(a.value("capture").toString(), QStringLiteral("auto"));
    QCOMPARE(a.value("press_ms").toInt(), 120);
    QCOMPARE(a.value("drag_px").toInt(), dragPx);
}

void TestTelemetryHooks::tapSearchStopsAtItsLimits() {
    // A chain deeper than 400 levels: the named item at the bottom is out of reach.
    QQuickItem root;
    root.setSize({100, 100});
    QQuickItem* parent = &root;
    for (int level = 1; level <= 401; ++level) {
        // Passing the parent item also makes it the owner, so the whole chain goes away with the
        // root on the stack. Each item fills the same area, so the point lies inside every level.
        auto* child = new QQuickItem(parent);
        child->setSize({100, 100});
        child->setObjectName(QStringLiteral("level%1").arg(level));
        parent = child;
    }
    // The root is level 0, so level400 is the deepest item reached and level401 lies just past the
    // limit. The search returns the deepest match it has instead of giving up.
    QCOMPARE(TelemetryTapRegion::resolveTarget(&root, {5, 5}).targetId,
             std::optional<QString>("level400"));

    // More than 2000 items: the ones after the limit are never visited.
    QQuickItem wide;
    wide.setSize({100, 100});
    for (int i = 0; i < 2100; ++i) {
        auto* child = new QQuickItem(&wide);
        child->setSize({100, 100});
        child->setObjectName(QStringLiteral("item%1").arg(i));
    }
    // The root uses one of the 2000 visits, which leaves 1999 children, item0 to item1998.
    // Siblings overlap fully and the later one wins, so the last one visited is the result.
    QCOMPARE(TelemetryTapRegion::resolveTarget(&wide, {5, 5}).targetId,
             std::optional<QString>("item1998"));
}

void TestTelemetryHooks::installWritesStartedEnvelope() {
    AppTelemetry::resetForTests();
    QTemporaryDir home;
    const QByteArray savedHome = qgetenv("HOME");
    qputenv("HOME", home.path().toUtf8());
    awaitTask(AppTelemetry::install());
    // A repeated install must not start another log: the test finds one file afterwards, and its
    // first line has sequence number 1.
    awaitTask(AppTelemetry::install()); // once per process
    awaitTask(AppTelemetry::flush());
    // HOME is restored before the first check, because a failing QCOMPARE or QVERIFY returns from
    // the function at once and would leave the temporary path in place for later tests.
    qputenv("HOME", savedHome);

    const QString logs = home.filePath(".ostrel/logs");
    QCOMPARE(AppTelemetry::logDirectory(), std::optional<QString>(logs));
    const QFileInfo salt(logs + "/telemetry_salt");
    QCOMPARE(salt.size(), 64);
    // The mask 0x0077 picks Qt's permission bits for group and others, so nobody but the owner may
    // have access to the salt or, below, the log directory.
    QCOMPARE(salt.permissions() & 0x0077, QFileDevice::Permissions());
    QCOMPARE(QFileInfo(logs).permissions() & 0x0077, QFileDevice::Permissions());

    const QStringList files = QDir(logs).entryList({"app-*.ndjson"}, QDir::Files);
    QCOMPARE(files.size(), 1);
    QFile file(logs + "/" + files.at(0));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray first = file.readLine();
    const QJsonObject envelope = QJsonDocument::fromJson(first).object();
    QCOMPARE(envelope.value("name").toString(), QStringLiteral("app.lifecycle.started"));
    QCOMPARE(envelope.value("service").toString(), QStringLiteral("ostrel-app"));
    QCOMPARE(envelope.value("agent_version").toString(), QStringLiteral("1.55.0"));
    QCOMPARE(envelope.value("env").toString(), QStringLiteral("production"));
    QCOMPARE(envelope.value("platform").toString(), QStringLiteral("linux"));
    // Key order on the wire.
    const QRegularExpression startedLine(QString::fromLatin1(kStartedLine));
    // Parsing into a QJsonObject loses the order of keys, so the raw line is matched as well.
    // readLine keeps the line end, which the pattern requires.
    QVERIFY2(startedLine.match(QString::fromUtf8(first)).hasMatch(), first.constData());

    // A second installation reuses the salt.
    const QByteArray saltBytes = [&] {
        QFile f(salt.filePath());
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    QVERIFY(QRegularExpression("^[0-9a-f]{64}$").match(QString::fromLatin1(saltBytes)).hasMatch());
    AppTelemetry::resetForTests();
    qputenv("HOME", home.path().toUtf8());
    awaitTask(AppTelemetry::install());
    qputenv("HOME", savedHome);
    // The reset makes this a new installation in the same home. The recorder must hold the file's
    // 64 hex characters as they are, not bytes decoded from them.
    QCOMPARE(TelemetryRecorder::instance().identityPolicy().salt, saltBytes);
    AppTelemetry::resetForTests();
}

void TestTelemetryHooks::installWithoutHomeWritesNothing() {
    RecordedEvents events; // resets; install replaces the recorder below
    const QByteArray savedHome = qgetenv("HOME");
    const QByteArray savedProfile = qgetenv("USERPROFILE");
    qunsetenv("HOME");
    qunsetenv("USERPROFILE");
    // Both locations are resolved first and compared only after the environment is restored. With
    // neither HOME nor USERPROFILE set, the scope is "no_home".
    const AppLogLocation location = AppTelemetry::resolveLogLocation();
    QTemporaryDir blocked;
    QFile blocker(blocked.filePath(".ostrel"));
    // Opening for writing creates the file at once. A directory named .ostrel can then not be
    // made, which gives "unwritable" even for a user who may write anywhere.
    QVERIFY(blocker.open(QIODevice::WriteOnly)); // a file where the directory should be
    qputenv("HOME", blocked.path().toUtf8());
    const AppLogLocation unwritable = AppTelemetry::resolveLogLocation();
    qunsetenv("HOME");

    awaitTask(AppTelemetry::install());
    qputenv("HOME", savedHome);
    // Put back only if it had a value, so that the variable is not created empty where it was
    // unset.
    if (!savedProfile.isEmpty()) {
        qputenv("USERPROFILE", savedProfile);
    }

    QVERIFY(!location.directory);
    QCOMPARE(location.directoryScope, QStringLiteral("no_home"));
    QVERIFY(!unwritable.directory);
    QCOMPARE(unwritable.directoryScope, QStringLiteral("unwritable"));
    QVERIFY(!AppTelemetry::logFile());
    QVERIFY(TelemetryRecorder::instance().identityPolicy().salt.isEmpty());
    awaitTask(AppTelemetry::endSession()); // no sink: nothing to do
}

void TestTelemetryHooks::endSessionRotatesAndShips() {
    AppTelemetry::resetForTests();
    QTemporaryDir home;
    const QByteArray savedHome = qgetenv("HOME");
    qputenv("HOME", home.path().toUtf8());
    awaitTask(AppTelemetry::install());
    qputenv("HOME", savedHome);

    const std::optional<QString> before = AppTelemetry::logFile();
    QVERIFY(before);
    int shipped = 0;
    std::optional<QString> currentDuringHook;
    AppTelemetry::setSessionEndHook([&]() -> QCoro::Task<> {
        ++shipped;
        // Taken inside the hook to prove the order: by the time the hook runs, logging has moved
        // to a new file and the one in "before" is finished and can be shipped.
        currentDuringHook = AppTelemetry::logFile();
        co_return;
    });
    awaitTask(AppTelemetry::endSession());

    QCOMPARE(shipped, 1);
    QVERIFY(currentDuringHook && *currentDuringHook != *before);
    QFile finished(*before);
    QVERIFY(finished.open(QIODevice::ReadOnly));
    QVERIFY(finished.readAll().contains("app.lifecycle.started"));

    // A failing hook never reaches the caller.
    AppTelemetry::setSessionEndHook([]() -> QCoro::Task<> {
        throw std::runtime_error("network down");
        // Never reached, but its presence makes the lambda a coroutine. Without it the exception
        // would leave the call itself instead of being carried by the task.
        co_return;
    });
    awaitTask(AppTelemetry::endSession());
    AppTelemetry::resetForTests();
}

// A desktop window never makes the application "hidden": minimising or closing it must still end
// the session (and ship its files); restoring it resumes without another end.
void TestTelemetryHooks::windowMinimisedOrClosedEndsTheSession() {
    AppTelemetry::resetForTests();
    QTemporaryDir home;
    const QByteArray savedHome = qgetenv("HOME");
    qputenv("HOME", home.path().toUtf8());
    awaitTask(AppTelemetry::install());
    qputenv("HOME", savedHome);
    int sessionEnds = 0;
    AppTelemetry::setSessionEndHook([&]() -> QCoro::Task<> {
        ++sessionEnds;
        co_return;
    });

    QWindow window;
    window.show();
    AppTelemetry::attachWindow(&window);
    window.showMinimized();
    // The window state change arrives through the event loop, so the count is polled and not
    // compared at once.
    QTRY_COMPARE(sessionEnds, 1);
    window.showNormal();
    // Showing a window that is already normal must change nothing: the expected moves below hold a
    // single "resumed".
    window.showNormal();
    // Closing comes after a restore, so it ends the session a second time.
    awaitTask(AppTelemetry::windowClosed());
    QCOMPARE(sessionEnds, 2);
    awaitTask(AppTelemetry::flush());

    QStringList moves;
    const QString logs = home.filePath(".ostrel/logs");
    // Files in the order written: a later file of the same second carries an ordinal suffix.
    QStringList names = QDir(logs).entryList({"app-*.ndjson"}, QDir::Files);
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        // Compared without the extension, because a name then sorts before the same name with a
        // suffix added. With it, the order would depend on how the suffix character compares with
        // the dot.
        return QFileInfo(a).completeBaseName() < QFileInfo(b).completeBaseName();
    });
    for (const QString& name : names) {
        QFile file(logs + "/" + name);
        QVERIFY(file.open(QIODevice::ReadOnly));
        for (const QByteArray& line : file.readAll().split('\n')) {
            // The piece after the last line break is empty and parses to an empty object, which
            // the name check skips.
            const QJsonObject e = QJsonDocument::fromJson(line).object();
            if (e.value("name").toString() == "app.lifecycle.state") {
                moves << e.value("attributes").toObject().value("state").toString();
            }
        }
    }
    // Showing the window may first make the application active ("resumed").
    QCOMPARE(moves.mid(moves.indexOf("hidden")), (QStringList{"hidden", "resumed", "hidden"}));
    AppTelemetry::resetForTests();
}

// The tests show windows, so they need the GUI application this macro sets up. The moc file is
// included because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestTelemetryHooks)
#include "tst_telemetry_hooks.moc"
