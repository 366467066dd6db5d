// Renders a dashboard page in one state and saves the window as a PNG, for review:
//   dashboard_screenshot --scene rows|progress|details|tour --lang en|es --width N --height N --out
//   F
// The agent, the history and the session are the tests' fakes, so no service is needed.

#include "ostrel_app/app_context.h"
#include "ostrel_app/features/tour/tour_state.h"
#include "ostrel_app/tests/dashboard/dashboard_test_support.h"
#include "ostrel_ui/tests/ui_test_support.h"
#include "testsupport/await_task.h"

#include <QCommandLineParser>
#include <QGuiApplication>
#include <QImage>
#include <QQmlContext>
#include <QQmlExpression>
#include <QQuickStyle>
#include <QTimer>
#include <QtQml/QQmlExtensionPlugin>

// Both QML modules are linked in statically, so the program has to reference their plugins itself;
// without that the imports in the window text below would not resolve.
Q_IMPORT_QML_PLUGIN(Ostrel_UiPlugin)
Q_IMPORT_QML_PLUGIN(Ostrel_AppPlugin)

using namespace dashtest;
using namespace std::chrono_literals;

namespace {

// A page of a varied history: every status, both types.
AnalysisStatePage samplePage(const AnalysisStateQuery& query) {
    // Indexed by the row's place on its page, not in the whole history, so the pattern restarts on
    // each page: row 0 is "process", row 5 "cancelled".
    static const char* statuses[] = {"process",   "validating", "finalized", "error", "finalized",
                                     "cancelled", "finalized",  "finalized", "error", "finalized"};
    // With 47 rows and a page size of 10 this gives five pages, the last with 7 rows.
    AnalysisStatePage page = historyPage(query.page(), query.pageSize(), 47);
    for (int i = 0; i < page.items.size(); ++i) {
        page.items[i].status = QString::fromLatin1(statuses[i % 10]);
        // historyPage gives every row an end time; a running analysis has none, so it is cleared
        // here.
        if (page.items[i].status == "process") {
            page.items[i].end.reset();
        }
    }
    return page;
}

// Each call returns the same values, so the details scene can build the scan several times and
// still match it by scanId.
AgentScanResult sampleScan() {
    AgentScanResult scan;
    scan.scanId = QStringLiteral("4f2c9a7e-1b3d-4c5e-8f90-a1b2c3d4e5f6");
    scan.status = ScanStatus::completed;
    scan.startedAt = QDateTime(QDate(2026, 3, 2), QTime(9, 14, 3, 218), Qt::UTC);
    scan.startedAtMicros = 504;
    // 09:14:03.218 plus 252 s is 09:18:15.218; keep this in step with `duration`.
    scan.completedAt = scan.startedAt.addSecs(252);
    scan.duration = 252s;
    scan.scannedFiles = 1284;
    scan.skippedFiles = 12;
    scan.totalBytes = 734003200;
    scan.clamavFindings = {
        ClamavFinding{"/home/lucia/Downloads/invoice-2026.pdf.exe", "Win.Trojan.Agent-1234"}};
    scan.yaraMatches = {YaraMatch{"/home/lucia/.local/bin/updater.sh", "Suspicious_Downloader"}};
    scan.errors = {AgentScanError{"/home/lucia/.ssh/id_ed25519", "Permission denied"}};
    for (const char* path :
         {"/home/lucia/Documents/tax-return-2025.pdf", "/home/lucia/Pictures/holiday/IMG_2044.jpg",
          "/home/lucia/Music/playlist.m3u"}) {
        AgentFileHash file;
        file.path = QString::fromLatin1(path);
        // Two halves of 32 hex digits make the 64 of a SHA-256. The three files share the value,
        // so a difference between scans comes only from what main alters.
        file.sha256 = QStringLiteral("9b74c9897bac770ffc029102a200c5de") +
                      QStringLiteral("e1c1b5ba1e6c4ef5a1c9a1f1e0d2b3c4");
        file.md5 = QStringLiteral("5d41402abc4b2a76b9719d911017c592");
        file.sizeBytes = 2411724;
        file.modifiedAt = scan.startedAt.addDays(-3);
        file.modifiedAtMicros = 120;
        scan.fileHashes.append(file);
    }
    return scan;
}

} // namespace

// Exit codes: 0 when the PNG was written, 1 when the window did not load, 2 when saving failed.
int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    QCommandLineParser parser;
    parser.addOptions({{"scene", "rows, progress, details or tour", "scene", "rows"},
                       {"lang", "en or es", "lang", "en"},
                       {"width", "window width", "px", "1280"},
                       {"height", "window height", "px", "860"},
                       {"out", "PNG file", "file", "shot.png"}});
    parser.process(app);
    const QString scene = parser.value("scene");

    Fixture f;
    // The fakes are filled in before the first listen, because a load reads them when its provider
    // runs.
    f.completed->value = true;
    f.schedulable->value = true;
    f.history->pageFor = samplePage;
    f.setLanguage(parser.value("lang"));
    auto keep = f.container->listen(agentDashboardProvider, [](const auto&) {});
    f.timers->advance(0ms);

    if (scene == "tour") {
        f.container->notifier(activeTourProvider).set(TourKind::analysis);
    }
    QString page = QStringLiteral("DashboardPage { anchors.fill: parent }");
    if (scene == "details") {
        // An earlier scan of the same roots, then the one shown: a changed and an added file.
        AgentScanResult earlier = sampleScan();
        // A separate id keeps the two scans apart; the page is opened with the id of the second.
        earlier.scanId = QStringLiteral("earlier");
        // Index 1 is IMG_2044.jpg, which becomes the changed file. Dropping the last entry,
        // playlist.m3u, makes that one the added file.
        earlier.fileHashes[1].sha256 = QStringLiteral("0").repeated(64);
        earlier.fileHashes.removeLast();
        for (const AgentScanResult& scan : {earlier, sampleScan()}) {
            // The run cannot end until the fake agent finishes its call, so the task is awaited
            // only after finish(). The newest call has index size - 1: 0 in the first round, 1 in
            // the second.
            auto run = f.controller().runAnalysis({"/home/lucia"});
            f.agent->finish(int(f.agent->calls.size()) - 1, ScanStatus::completed, scan);
            testsupport::awaitTask(std::move(run));
            f.timers->advance(AgentDashboardController::settleInterval);
        }
        page = QStringLiteral("ScanDetailPage { anchors.fill: parent; routeId: \"%1\" }")
                   .arg(sampleScan().scanId);
    }

    // Declared after the fixture, and the window after the engine, so destruction runs window,
    // engine, container and QML never outlives the providers it reads.
    QQmlEngine engine;
    uitest::setUpEngine(engine);
    ostrel::AppContext::provide(engine, *f.container);
    auto window = uitest::loadWindow(
        engine, QStringLiteral("import QtQuick\nimport Ostrel.Ui\nimport Ostrel.App\n"
                               "Window { color: \"white\"\n"
                               " property Component progressDialog: Component { ScanProgressModal {"
                               " percentage: 42; barValue: 0.42; buttonKind: \"cancel\";"
                               " cancelAction: () => {} } }\n %1 }")
                    .arg(page)
                    .toUtf8());
    if (!window) {
        return 1;
    }
    window->resize(parser.value("width").toInt(), parser.value("height").toInt());

    // Fires once exec() runs, leaving the page 700 ms to load and lay out. Capturing by reference
    // works because main's locals live until exec() returns.
    QTimer::singleShot(700, [&] {
        if (scene == "details") {
            // The first file opened, and the changes list.
            QQuickItem* tile = uitest::find(
                window.get(), "scan_detail.hash_row./home/lucia/Documents/tax-return-2025.pdf");
            if (tile) {
                tile->setProperty("expanded", true);
            }
        }
        if (scene == "progress") {
            // The dialog as a running analysis shows it, over the page.
            QQmlExpression open(
                qmlContext(window.get()), window.get(),
                QStringLiteral("Dialogs.showAppDialog(contentItem, progressDialog, {})"));
            // Evaluated in the window's own context, where `contentItem` and `progressDialog`
            // resolve. An error is only logged, and the picture is still taken.
            open.evaluate();
            if (open.hasError()) {
                qWarning() << open.error();
            }
        }
        // Nested, so the 800 ms count from the moment the scene was changed and an opening dialog
        // or tile can finish its animation.
        QTimer::singleShot(800, [&] {
            const QImage image = window->grabWindow();
            QCoreApplication::exit(image.save(parser.value("out")) ? 0 : 2);
        });
    });
    return app.exec();
}
