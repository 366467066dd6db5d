// The dashboard end to end: the app's root view and container against the stand-in service on
// the build's port, the reference agent and trawlex from the build, a real keyring and a
// throwaway HOME (tools/with-keyring.sh). A whole-device analysis is narrowed to a fixture
// folder through the roots provider; everything else is the flow the user sees.

#include "ostrel_app/app_context.h"
#include "ostrel_app/core/telemetry/app_telemetry.h"
#include "ostrel_app/features/analysis/agent_dashboard_controller.h"
#include "ostrel_app/features/dashboard/dashboard_providers.h"
#include "ostrel_app/features/settings/locale_notifier.h"
#include "ostrel_app/features/settings/shared_preferences.h"
#include "ostrel_app/router/app_router.h"
#include "ostrel_app/services/session_log_shipper.h"
#include "ostrel_ui/tests/ui_test_support.h"
#include "testsupport/await_task.h"

#include <QDirIterator>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QSettings>
#include <QtQml/QQmlExtensionPlugin>

// Main.qml comes from the program's own resources, and its modules are static plugins that have to
// be referenced here to be linked in.
Q_IMPORT_QML_PLUGIN(Ostrel_UiPlugin)
Q_IMPORT_QML_PLUGIN(Ostrel_AppPlugin)

using namespace ostrel;
using namespace uitest;
using testsupport::awaitTask;

namespace {

const QString kEmail = QStringLiteral("ana.demo@ostrel.test");
const QString kPassword = QStringLiteral("Ostrel-demo1");

QString binDir() {
    return qEnvironmentVariable("OSTREL_BIN_DIR");
}

// Processes started from this build's agent or trawlex, by their command lines.
QStringList leftoverProcesses() {
    // Walks /proc and compares every argument, since a script run by an interpreter is not the
    // first one. Entries read "<pid> <argument>", so callers can filter them by program name.
    QStringList found;
    const QString agent = binDir() + "/ostrel_agents/agent_main.py";
    const QString trawlex = binDir() + "/trawlex";
    QDirIterator it("/proc", QDir::Dirs | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        const QString dir = it.next();
        QFile cmdline(dir + "/cmdline");
        // A process may end between the listing and the open, and entries of /proc that are not
        // processes have no cmdline; both are passed over.
        if (!cmdline.open(QIODevice::ReadOnly)) {
            continue;
        }
        // Arguments in cmdline are separated by NUL bytes. The closing NUL adds an empty last
        // element, which matches none of the names.
        const QList<QByteArray> args = cmdline.readAll().split('\0');
        // The app starts the agent as "agent_main.py" in the agent's own folder.
        const bool agentHere = QFileInfo(dir + "/cwd").symLinkTarget() ==
                               QFileInfo(QFileInfo(agent).path()).canonicalFilePath();
        for (const QByteArray& arg : args) {
            const QString text = QString::fromLocal8Bit(arg);
            if (text == agent || text == trawlex || (agentHere && text == "agent_main.py")) {
                found << dir.section('/', -1) + ' ' + text;
            }
        }
    }
    return found;
}

// Gets the hash from the system tool, independently of the code under test. The output is "<hash>
// <path>", so the part before the first space is the hash; if the tool fails the result is empty
// and the comparison fails.
QString sha256sum(const QString& path) {
    QProcess process;
    process.start("sha256sum", {path});
    process.waitForFinished(30000);
    return QString::fromLatin1(process.readAllStandardOutput()).section(' ', 0, 0);
}

// A failed QVERIFY returns from this helper only: the calling test is marked failed but runs on.
// The same holds for startApp() and tap().
void writeFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

} // namespace

// The slots run in the order they are declared and build on each other: the first starts the app
// and signs in, the next stores the scan id that the later ones open or compare with, and the last
// stops the app. One slot alone does not have the state it needs.
class TstDashboardE2e : public QObject {
    Q_OBJECT

    QTemporaryDir m_data;
    QTemporaryDir m_fixture;
    QTemporaryDir m_large;
    QProcess m_service;
    std::shared_ptr<QSettings> m_prefs;
    // Read by the roots override when that provider is computed; after a change the provider has
    // to be invalidated.
    QStringList m_roots;
    std::unique_ptr<ProviderContainer> m_container;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    // Owned by the engine, so it is valid only between startApp() and stopApp().
    QQuickWindow* m_window = nullptr;
    QString m_firstScanId;

    // A program that does not start ends the attempts at once. One that starts but does not
    // announce the expected address, for instance because the port is still taken, is killed and
    // tried again after 2 s, up to 30 times.
    bool startService() {
        const QString program = binDir() + "/ostrel_standin";
        const QStringList args = {
            "--port", "48620", "--data", m_data.path(), "--reset", "--validation-delay", "2"};
        for (int attempt = 0; attempt < 30; ++attempt) {
            m_service.start(program, args);
            if (!m_service.waitForStarted(10000)) {
                return false;
            }
            if (m_service.waitForReadyRead(15000) &&
                m_service.readLine().startsWith("listening on http://127.0.0.1:48620")) {
                return true;
            }
            m_service.kill();
            m_service.waitForFinished(5000);
            QTest::qWait(2000);
        }
        return false;
    }

    // The order matters: the container and its locale exist first, then the context is provided to
    // the engine, and only then is Main.qml loaded, because its bindings read the context as they
    // are created.
    void startApp() {
        ProviderContainer::Options options;
        options.overrides.push_back(sharedPreferencesProvider.overrideWithValue(m_prefs));
        options.overrides.push_back(sessionLogShipperProvider.overrideWithValue(
            std::make_shared<SessionLogShipper>(m_prefs, nullptr)));
        // The test's scope: the user still asks for a whole-device analysis.
        options.overrides.push_back(
            fullAnalysisRootsProvider.overrideWith([this](Ref) { return m_roots; }));
        m_container = std::make_unique<ProviderContainer>(std::move(options));
        // The texts checked below are English; a C locale alone would choose Spanish.
        m_container->notifier(localeNotifierProvider).set(QLocale(QStringLiteral("en")));
        m_engine = std::make_unique<QQmlApplicationEngine>();
        m_engine->addImportPath(QStringLiteral("qrc:/"));
        AppContext::provide(*m_engine, *m_container);
        m_engine->load(QUrl(QStringLiteral("qrc:/Ostrel/App/Main.qml")));
        // load() returns nothing; a QML error shows only as an empty list of root objects.
        QVERIFY(!m_engine->rootObjects().isEmpty());
        m_window = qobject_cast<QQuickWindow*>(m_engine->rootObjects().first());
        QVERIFY(m_window);
        m_window->resize(1280, 900);
        // Clicks and keys are sent to this window, so it has to be on screen first.
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
    }

    // The engine goes first because its QML uses the container. A second call does nothing, which
    // matters as cleanupTestCase() calls this again after the cancel test has.
    void stopApp() {
        m_engine.reset();
        m_window = nullptr;
        m_container.reset();
    }

    AppRouter* router() { return AppContext::of(m_engine.get())->router(); }

    // Looks the item up again on each poll, since a page change can create or replace it. The
    // width check waits for layout. Returns null when the item is missing or not shown at the end
    // of the timeout.
    QQuickItem* shown(const QString& name, int timeout = 15000) {
        QQuickItem* item = nullptr;
        (void)QTest::qWaitFor(
            [&] { return (item = find(m_window, name)) && isShown(item) && item->width() > 0; },
            timeout);
        return item && isShown(item) ? item : nullptr;
    }

    // Scrolls the nearest flickable around `item` so that the item is inside the window.
    void scrollIntoView(QQuickItem* item) {
        for (QQuickItem* p = item->parentItem(); p; p = p->parentItem()) {
            if (!p->inherits("QQuickFlickable")) {
                continue;
            }
            QQuickItem* content = p->property("contentItem").value<QQuickItem*>();
            const qreal y = item->mapToItem(content, QPointF(0, 0)).y();
            // Never below zero, so the clamp keeps a valid range when the content is shorter than
            // the view. With an item at y 900, content 1200 high and a view of 700, maxY is 500
            // and the target 860 becomes 500.
            const qreal maxY = std::max(0.0, p->property("contentHeight").toReal() - p->height());
            p->setProperty("contentY", std::clamp(y - 40, 0.0, maxY));
            return;
        }
    }

    // True while a page stack runs a transition: it takes no input then.
    static bool stackBusy(QQuickItem* item) {
        // Searches the whole item tree below `item`, because stacks can be nested; the first busy
        // one settles the answer.
        if (item->inherits("QQuickStackView") && item->property("busy").toBool()) {
            return true;
        }
        const auto children = item->childItems();
        return std::any_of(children.begin(), children.end(), stackBusy);
    }

    // Waits for the item, then for page transitions, scrolls if the item's bottom edge is below
    // the window, waits until it stands still and clicks. Skipping a wait could put the click
    // where the item no longer is, or into a stack that ignores it.
    void tap(const QString& name) {
        QQuickItem* item = shown(name);
        QVERIFY2(item, qPrintable(name));
        QTRY_VERIFY(!stackBusy(m_window->contentItem()));
        if (item->mapToScene(QPointF(0, item->height())).y() > m_window->height()) {
            scrollIntoView(item);
        }
        // The waits run the event loop, which may delete the item. The guarded pointer then turns
        // null, the loop ends and the check below fails by name instead of clicking a dead item.
        QPointer<QQuickItem> target(item);
        QPointF last(-1, -1);
        // Done once two readings 60 ms apart agree: an item sliding through x 300, 120, 0, 0 is
        // clicked after the second 0.
        while (target && target->mapToScene({0, 0}) != last) {
            last = target->mapToScene({0, 0});
            QTest::qWait(60);
        }
        QVERIFY2(target, qPrintable(name));
        click(m_window, target);
    }

    // Keys go to whatever has focus in the window, so tap the field first. Only Latin-1 characters
    // can be typed this way.
    void typeText(const QString& text) {
        for (const QChar c : text) {
            QTest::keyClick(m_window, c.toLatin1());
        }
    }

    // Asks the container each time, so the polling macros see the current state.
    const AgentDashboardState& agentState() {
        return m_container->notifier(agentDashboardProvider).state();
    }

    // The status the history row of `id` shows ("" while there is no such row).
    QString rowStatus(const QString& id) {
        QQuickItem* row = find(m_window, "data_table.scan_results.row." + id);
        if (!row || !row->isVisible()) {
            return {};
        }
        // Depth-first, and the first visible badge wins. The class name is matched by its start
        // because QML appends a generated suffix to the names of its types.
        std::function<QString(QQuickItem*)> badgeOf = [&](QQuickItem* item) -> QString {
            if (QString::fromLatin1(item->metaObject()->className())
                    .startsWith("ScanStatusBadge") &&
                item->isVisible()) {
                return item->property("status").toString();
            }
            for (QQuickItem* child : item->childItems()) {
                if (const QString s = badgeOf(child); !s.isEmpty()) {
                    return s;
                }
            }
            return {};
        };
        return badgeOf(row);
    }

    // Run analysis, Accept; then the progress dialog climbs to 100 % and the new row appears.
    // Returns the analysis id.
    QString runToCompletion() {
        // The previous test may have left a detail page open; the analysis button is on the
        // dashboard.
        router()->go("/");
        QTest::qWait(500);
        tap("scan_actions.analysis_button");
        tap("full_analysis_confirm.accept_button");
        QQuickItem* text = shown("scan_progress.text");
        if (!text) {
            qWarning() << "no progress dialog";
            return {};
        }
        // Holds each value that differs from the one before it. Polling may miss some, so gaps are
        // fine but steps back are not: 0, 12, 57, 100 passes, while 0, 57, 12, 100 differs from
        // its sorted copy and fails.
        QList<int> seen;
        const QRegularExpression number("(\\d+)%");
        (void)QTest::qWaitFor(
            [&] {
                if (!text) {
                    return true;
                }
                // A text without a percentage gives an empty capture, which counts as 0.
                const int value =
                    number.match(text->property("text").toString()).captured(1).toInt();
                if (seen.isEmpty() || seen.last() != value) {
                    seen << value;
                }
                // Both are required, because the dialog's text and the controller's state need not
                // change in the same moment.
                return value == 100 && agentState().scannerState.status == ScanStatus::completed;
            },
            240000);
        const QList<int> sorted = [&] {
            QList<int> copy = seen;
            std::sort(copy.begin(), copy.end());
            return copy;
        }();
        if (seen.isEmpty() || seen.last() != 100 || seen != sorted) {
            qWarning() << "progress seen:" << seen;
            return {};
        }
        QQuickItem* title = find(m_window, "scan_progress.modal.title");
        if (!title || title->property("text").toString() != "Analysis completed") {
            qWarning() << "progress dialog title:"
                       << (title ? title->property("text") : QVariant());
            return {};
        }
        // Present by now, as the wait above ended with a completed status. Callers look up the
        // table row by this id.
        const QString id = agentState().lastAnalysis->analysisId;
        tap("scan_progress.action_button");
        return id;
    }

    QString fixturePath(const QString& name) { return m_fixture.filePath(name); }

private slots:
    void initTestCase() {
        // A skip here skips every test of the class, so a run outside the script reports no
        // failures.
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
            QSKIP("needs the private keyring session of tools/with-keyring.sh");
        }
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        // The agent and trawlex of this build, laid out beside each other in bin/.
        qputenv("OSTREL_APP_RESOURCES", binDir().toLocal8Bit());
        // The service must listen before the app starts, because the app's first requests go to
        // this port.
        QVERIFY2(startService(), "the stand-in could not listen on 127.0.0.1:48620");
        awaitTask(AppTelemetry::install());
        // homePath() follows HOME, so it is the throwaway folder that keeps the test off the
        // user's own settings.
        m_prefs = std::make_shared<QSettings>(QDir::homePath() + "/.config/ostrel/ostrel.ini",
                                              QSettings::IniFormat);
        writeFile(fixturePath("notes.txt"), "first file\n");
        writeFile(fixturePath("report.csv"), "a,b,c\n1,2,3\n");
        // QFile does not create folders, so "nested" has to exist before its file is written. The
        // three files are the total of 3 that the details test expects.
        QDir(m_fixture.path()).mkpath("nested");
        writeFile(fixturePath("nested/photo.raw"), QByteArray(70000, 'x'));
        m_roots = {m_fixture.path()};
    }

    void cleanupTestCase() {
        stopApp();
        m_service.terminate();
        m_service.waitForFinished(5000);
    }

    void signInAndOpenTheDashboard() {
        startApp();
        // Without a stored session the app ends up at the login page; reaching it also shows that
        // startup and routing have finished.
        QTRY_COMPARE_WITH_TIMEOUT(router()->location(), QString("/login"), 15000);
        QTest::qWait(1000);
        tap("login.email_input.field");
        typeText(kEmail);
        tap("login.password_input.field");
        typeText(kPassword);
        tap("login.submit_button");
        QTRY_COMPARE_WITH_TIMEOUT(router()->location(), QString("/questionnaires"), 15000);
        // Signing in leads to the questionnaires, so the test moves on to the dashboard itself.
        router()->go("/");
        // The demo account's earlier analyses.
        QVERIFY(shown("data_table.header_row"));
        QVERIFY(shown("scan_results.pagination.root"));
        // The agent is up and can run.
        QTRY_VERIFY_WITH_TIMEOUT(agentState().canStartAnalysis(), 30000);
    }

    void analysisOfTheFixtureFolder() {
        const QString id = runToCompletion();
        QVERIFY(!id.isEmpty());
        QCOMPARE(agentState().lastAnalysis->status, ScanStatus::completed);
        QVERIFY(agentState().lastScan);
        // Two ids are in play: the table row is found by the analysis id, the detail route by the
        // scan id.
        m_firstScanId = agentState().lastScan->scanId;

        // The new row: validating first, then completed once the service validated it (the
        // page reloads when its tab is tapped again).
        QTRY_COMPARE_WITH_TIMEOUT(rowStatus(id), QString("validating"), 20000);
        // Gives the service time to finish validating, so that the reload on the next line fetches
        // the new status.
        QTest::qWait(2500);
        router()->goTab("/");
        QTRY_COMPARE_WITH_TIMEOUT(rowStatus(id), QString("completed"), 40000);
    }

    void detailsShowTheFixtureHashes() {
        // Stops with a clear failure if the analysis before it did not complete.
        QVERIFY(!m_firstScanId.isEmpty());
        router()->go("/scan/" + m_firstScanId);
        QVERIFY(shown("scan_detail.header"));
        QCOMPARE(find(m_window, "scan_detail.hashes_card.field.total.value")
                     ->property("text")
                     .toString(),
                 QString("3"));
        for (const QString name : {"notes.txt", "report.csv", "nested/photo.raw"}) {
            // Rows are named by the resolved path, which differs from the one written above when
            // the temporary folder lies behind a symbolic link.
            const QString path = QFileInfo(fixturePath(name)).canonicalFilePath();
            const QString row = "scan_detail.hash_row." + path;
            QQuickItem* tile = find(m_window, row);
            QVERIFY2(tile, qPrintable(row));
            // Set directly instead of tapped, so the row need not be scrolled into view; the wait
            // below covers the fields being created.
            tile->setProperty("expanded", true);
            QVERIFY(shown(row + ".field.sha256"));
            QCOMPARE(find(m_window, row + ".field.sha256.value")->property("text").toString(),
                     sha256sum(path));
        }
        // The first analysis of these roots: nothing to compare with.
        QVERIFY(!find(m_window, "scan_detail.changes_card")->isVisible());
    }

    void secondAnalysisShowsTheChangedFile() {
        // "1,2,3" becomes "1,2,4": the length stays the same, so only the content hash tells the
        // two versions apart.
        writeFile(fixturePath("report.csv"), "a,b,c\n1,2,4\n");
        const QString id = runToCompletion();
        QVERIFY(!id.isEmpty());
        const QString scanId = agentState().lastScan->scanId;
        // Confirms that the state holds the new scan; with the old one the counts below would
        // describe the wrong run.
        QVERIFY(scanId != m_firstScanId);
        router()->go("/scan/" + scanId);
        QVERIFY(shown("scan_detail.changes_card"));
        const auto count = [this](const QString& which) {
            return find(m_window, "scan_detail.changes_card.field." + which + ".value")
                ->property("text")
                .toString();
        };
        // Only report.csv was rewritten, so the other two files must not appear in any of the
        // three counts.
        QCOMPARE(count("changed"), QString("1"));
        QCOMPARE(count("added"), QString("0"));
        QCOMPARE(count("removed"), QString("0"));
        // The list of paths is checked only after the card has been toggled open.
        tap("scan_detail.changes_card.toggle_button");
        const QString path = QFileInfo(fixturePath("report.csv")).canonicalFilePath();
        QVERIFY(shown("scan_detail.changes_card.changed." + path));
    }

    // A long analysis cancelled from the dialog: it closes, the session records the run as
    // cancelled, trawlex is stopped, and nothing of the agent outlives the app.
    void cancelALargeAnalysis() {
        QFile sparse(m_large.filePath("disk.img"));
        QVERIFY(sparse.open(QIODevice::WriteOnly));
        QVERIFY(sparse.resize(qint64(8) << 30)); // 8 GiB of holes: slow to hash, free to make
        sparse.close();
        m_roots = {m_large.path(), "/usr"};
        // The container still holds the fixture folder as the computed roots; without this the run
        // would scan three small files and could finish before it is cancelled.
        m_container->invalidate(fullAnalysisRootsProvider);

        router()->go("/");
        QTest::qWait(500);
        tap("scan_actions.analysis_button");
        tap("full_analysis_confirm.accept_button");
        QVERIFY(shown("scan_progress.modal.barrier"));
        // A completed analysis exists now: the dialog offers "Cancel".
        QQuickItem* button = shown("scan_progress.action_button");
        QTRY_COMPARE(button->property("text").toString(), QString("Cancel"));
        // The scanner must be seen running before the cancel; otherwise the later check that it is
        // gone would pass without anything having been stopped.
        QTRY_VERIFY_WITH_TIMEOUT(!leftoverProcesses().filter("trawlex").isEmpty(), 30000);
        // Taken while the run is active, to prove afterwards that the cancelled record belongs to
        // this run.
        const QString id = agentState().scannerState.analysisId.value_or(QString());
        tap("scan_progress.action_button");
        // Waits for the dialog to be removed from the item tree, not merely hidden.
        QTRY_VERIFY_WITH_TIMEOUT(!find(m_window, "scan_progress.modal.barrier"), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(agentState().lastAnalysis->status, ScanStatus::cancelled, 15000);
        QCOMPARE(agentState().lastAnalysis->analysisId, id);
        // Checks the scanner alone, because the agent may keep running as long as the app does;
        // the check after stopApp() covers both.
        QTRY_VERIFY_WITH_TIMEOUT(leftoverProcesses().filter("trawlex").isEmpty(), 15000);
        // The service's row for it (the app reports a cancelled run as an error).
        QTRY_VERIFY_WITH_TIMEOUT(!rowStatus(id).isEmpty(), 20000);
        // The row only has to exist; its status is logged, not compared.
        qInfo() << "row of the cancelled analysis:" << rowStatus(id);

        stopApp();
        QTRY_VERIFY_WITH_TIMEOUT(leftoverProcesses().isEmpty(), 15000);
    }
};

// Creates the application object and runs the slots above. The moc include below is needed because
// the Q_OBJECT class is defined in this source file, not in a header.
QTEST_MAIN(TstDashboardE2e)
#include "tst_dashboard_e2e.moc"
