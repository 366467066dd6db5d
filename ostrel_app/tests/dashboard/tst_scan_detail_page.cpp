// The analysis details page offscreen over the analysis state of this session: an unknown id,
// a full scan with its cards, times with microseconds in a zone other than UTC, a file without
// MD5, and the changes since an earlier scan of the same roots.

#include "ostrel_app/app_context.h"
#include "ostrel_app/tests/dashboard/dashboard_test_support.h"
#include "ostrel_ui/tests/ui_test_support.h"
#include "testsupport/await_task.h"

#include <QQuickStyle>
#include <QtQml/QQmlExtensionPlugin>

// The plugins are linked in statically, so these macros have to reference them; without them the
// `import Ostrel.App` in the page source of mount() could not be resolved.
Q_IMPORT_QML_PLUGIN(Ostrel_UiPlugin)
Q_IMPORT_QML_PLUGIN(Ostrel_AppPlugin)

using namespace uitest;
using namespace dashtest;
using namespace std::chrono_literals;

namespace {

// The time is split as the agent data holds it: milliseconds in modifiedAt and the remaining
// microseconds apart, so 123 and 456 must show as .123456. No creation time is set, which the page
// shows as N/A.
AgentFileHash file(const QString& path, const QString& sha, std::optional<QString> md5 = {}) {
    AgentFileHash f;
    f.path = path;
    f.sha256 = sha;
    f.md5 = std::move(md5);
    f.sizeBytes = 1536;
    f.modifiedAt = QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5, 123), Qt::UTC);
    f.modifiedAtMicros = 456;
    return f;
}

// A completed scan whose values each have one known text on the page: 5 ms and 7 µs give .005007,
// 61 s give "1m 1s" and 1048576 bytes give "1.00 MB". The completion time stays unset on purpose
// of the N/A check.
AgentScanResult scan(const QString& id, QList<AgentFileHash> files) {
    AgentScanResult s;
    s.scanId = id;
    s.status = ScanStatus::completed;
    s.startedAt = QDateTime(QDate(2026, 1, 2), QTime(10, 0, 0, 5), Qt::UTC);
    s.startedAtMicros = 7;
    s.duration = 61s;
    // The count has to be read before the list is moved away two lines below.
    s.scannedFiles = files.size();
    s.totalBytes = 1048576;
    s.fileHashes = std::move(files);
    return s;
}

} // namespace

// Every test gets its own Fixture from init(), fills it and opens the page with mount(), then
// reads the page by object names through item(), shown() and value(). Rows are opened by setting
// their `expanded` property, so no pointer events are needed.
class TstScanDetailPage : public QObject {
    Q_OBJECT

    std::unique_ptr<Fixture> m_f;
    // Members are destroyed in reverse order, so the window goes before the engine and the engine
    // before the fixture, the same order that cleanup() follows.
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QQuickWindow> m_window;

    // Runs one analysis per scan (oldest first) through the controller over the fake agent, with
    // the roots given for its scan id (none: the default scope), then opens the page for `id`.
    void mount(const QString& id, QList<AgentScanResult> oldestFirst = {},
               QMap<QString, QStringList> roots = {}, int width = 1280,
               const QString& language = "en") {
        // The language is set before the page is loaded, so the page is built with its texts
        // already in that language.
        m_f->setLanguage(language);
        // The callback does nothing; the subscription alone matters, and it is held until mount()
        // returns so that the dashboard state has a listener during all the runs.
        auto keep = m_f->container->listen(agentDashboardProvider, [](const auto&) {});
        m_f->timers->advance(0ms);
        for (const AgentScanResult& s : oldestFirst) {
            // The task is started here but awaited only after finish(), because the fake agent
            // gives its answer when finish() is called. Awaiting it first would wait for an answer
            // that nobody sends.
            auto run = m_f->controller().runAnalysis(roots.value(s.scanId));
            // The run just started is the newest call the fake agent has recorded, so its index is
            // the size less one: 0 for the first scan, 1 for the second.
            const int index = int(m_f->agent->calls.size()) - 1;
            m_f->agent->finish(index, ScanStatus::completed, s);
            testsupport::awaitTask(std::move(run));
            // The settle time has to pass on the fixture's timers before the next scan is started.
            m_f->timers->advance(AgentDashboardController::settleInterval);
        }
        // The container is provided to the engine before any QML is loaded, since the page reads
        // its state while it is being created.
        m_engine = std::make_unique<QQmlEngine>();
        setUpEngine(*m_engine);
        ostrel::AppContext::provide(*m_engine, *m_f->container);
        // The width and the id are pasted into the QML source, the id inside a string literal, so
        // an id used here must not contain quotes or backslashes.
        m_window = loadWindow(*m_engine, QStringLiteral(R"(
            import QtQuick
            import Ostrel.App
            Window {
                width: %1; height: 900
                ScanDetailPage { anchors.fill: parent; routeId: "%2" }
            })")
                                             .arg(width)
                                             .arg(id)
                                             .toUtf8());
        QVERIFY(m_window);
    }

    QQuickItem* item(const QString& name) { return find(m_window.get(), name); }
    // False both for an item that does not exist and for one that exists but is hidden. Where the
    // difference matters, a test checks item() itself.
    bool shown(const QString& name) {
        QQuickItem* i = item(name);
        return i && isShown(i);
    }
    QString value(const QString& field) {
        QQuickItem* i = item(field + ".value");
        return i ? i->property("text").toString() : QStringLiteral("<none>");
    }

private slots:
    void initTestCase() {
        // The style has to be chosen before the first Controls type is loaded, hence once here and
        // not in mount().
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        // Times read in a zone that is not UTC (Madrid is UTC+1 in January).
        qputenv("TZ", "Europe/Madrid");
    }
    void init() { m_f = std::make_unique<Fixture>(); }
    // The window's items live in the engine, and the engine was given the fixture's container, so
    // each is destroyed before what it depends on.
    void cleanup() {
        m_window.reset();
        m_engine.reset();
        m_f.reset();
    }

    void unknownOrMissingIdShowsOnlyTheId_data() {
        QTest::addColumn<QString>("id");
        QTest::newRow("not in this session") << "nope";
        QTest::newRow("missing") << "";
    }
    // One finished scan is in the session in both cases, so the page has something to find and
    // must still refuse an id that doesn't match it.
    void unknownOrMissingIdShowsOnlyTheId() {
        QFETCH(QString, id);
        mount(id, {scan("scan-1", {})});
        QVERIFY(shown("scan_detail.not_found"));
        QCOMPARE(item("scan_detail.not_found")->property("text").toString(), "Scan ID: " + id);
        QVERIFY(!shown("scan_detail.header"));
        QVERIFY(!shown("scan_detail.header.back_button"));
    }

    void summaryAndEmptyCards() {
        mount("0123456789abcdef", {scan("0123456789abcdef", {})});
        QVERIFY(shown("scan_detail.header"));
        // The title shortens the id to its first eight characters, while the summary field below
        // keeps all sixteen.
        QCOMPARE(item("scan_detail.header")->property("title").toString(),
                 QString("Scan 01234567"));
        const QString f = "scan_detail.summary_card.field.";
        QCOMPARE(value(f + "scan_id"), QString("0123456789abcdef"));
        QCOMPARE(value(f + "status"), QString("Completed"));
        // 10:00:00.005007 UTC is 11:00 in Madrid; the microseconds follow the milliseconds.
        QCOMPARE(value(f + "started_at"), QString("2026-01-02T11:00:00.005007"));
        QCOMPARE(value(f + "completed_at"), QString("N/A"));
        QCOMPARE(value(f + "duration"), QString("1m 1s"));
        QCOMPARE(value(f + "total_bytes"), QString("1.00 MB"));
        for (const QString card : {"findings_card", "errors_card", "hashes_card"}) {
            QCOMPARE(value("scan_detail." + card + ".field.total"), QString("0"));
        }
        // Nothing detected: the cards stay teal.
        QCOMPARE(item("scan_detail.findings_card")->property("alert").toBool(), false);
        QCOMPARE(item("scan_detail.errors_card")->property("alert").toBool(), false);
        // With a single scan in the session there is no earlier one to compare with.
        QVERIFY(!shown("scan_detail.changes_card"));
    }

    void detectionsErrorsAndHashes() {
        AgentScanResult s =
            scan("scan-1", {file("/home/a.txt", "aa", "m5"), file("/home/b.txt", "bb")});
        s.clamavFindings = {ClamavFinding{"/home/a.txt", "Eicar-Test"}};
        s.yaraMatches = {YaraMatch{"/home/b.txt", "Suspicious"}};
        s.errors = {AgentScanError{"/root/x", "denied"}};
        // The window is 420 wide here, against 1280 by default, so the same rows are checked in a
        // narrow layout.
        mount("scan-1", {s}, {}, 420);
        // The total adds up both engines: one ClamAV finding and one YARA match make 2. Row names
        // carry the engine, the rule and the path, so the two kinds can't collide.
        QCOMPARE(value("scan_detail.findings_card.field.total"), QString("2"));
        QVERIFY(shown("scan_detail.finding_row.clamav:Eicar-Test:/home/a.txt"));
        QVERIFY(shown("scan_detail.finding_row.yara:Suspicious:/home/b.txt"));
        QVERIFY(item("scan_detail.findings_card")->property("alert").toBool());
        QVERIFY(shown("scan_detail.error_row./root/x"));
        QVERIFY(item("scan_detail.errors_card")->property("alert").toBool());

        // Hash rows open on a tap; without an MD5 there are three rows.
        const QString a = "scan_detail.hash_row./home/a.txt";
        const QString b = "scan_detail.hash_row./home/b.txt";
        // Rows start closed; the same field is checked again once the row is expanded.
        QVERIFY(!shown(b + ".field.sha256"));
        item(b)->setProperty("expanded", true);
        QVERIFY(shown(b + ".field.sha256"));
        QVERIFY(!shown(b + ".field.md5"));
        QVERIFY(shown(b + ".field.modified_at"));
        QVERIFY(shown(b + ".field.created_at"));
        // 03:04:05.123 UTC plus 456 µs, read one hour later in Madrid.
        QCOMPARE(value(b + ".field.modified_at"), QString("2026-01-02T04:04:05.123456"));
        QCOMPARE(value(b + ".field.created_at"), QString("N/A"));
        item(a)->setProperty("expanded", true);
        QCOMPARE(value(a + ".field.md5"), QString("m5"));
    }

    // A later scan of the same roots lists what changed since the earlier one.
    void changesSinceThePreviousScanOfTheSameRoots() {
        // Between the two scans /f/a stays the same, /f/b gets another hash, /f/c disappears and
        // /f/d is new, so each count must be exactly 1.
        const AgentScanResult earlier =
            scan("scan-1", {file("/f/a", "aa"), file("/f/b", "bb"), file("/f/c", "cc")});
        const AgentScanResult later =
            scan("scan-2", {file("/f/a", "aa"), file("/f/b", "b2"), file("/f/d", "dd")});
        // This scan of another root runs between the two. Were it taken as the previous one, the
        // page would count three added files and none changed.
        const AgentScanResult other = scan("scan-0", {file("/g/x", "xx")});
        // The roots differ by a trailing slash, "/f" and "/f/", and must still count as the same.
        mount("scan-2", {earlier, other, later},
              {{"scan-1", {"/f"}}, {"scan-2", {"/f/"}}, {"scan-0", {"/g"}}});
        QVERIFY(shown("scan_detail.changes_card"));
        QCOMPARE(value("scan_detail.changes_card.field.added"), QString("1"));
        QCOMPARE(value("scan_detail.changes_card.field.removed"), QString("1"));
        QCOMPARE(value("scan_detail.changes_card.field.changed"), QString("1"));
        QVERIFY(!shown("scan_detail.changes_card.changed./f/b"));
        item("scan_detail.changes_card")->setProperty("expanded", true);
        QVERIFY(shown("scan_detail.changes_card.added./f/d"));
        QVERIFY(shown("scan_detail.changes_card.removed./f/c"));
        QVERIFY(shown("scan_detail.changes_card.changed./f/b"));
        // The unchanged file must have no row at all, so the item itself is checked and not just
        // whether it is shown.
        QVERIFY(!item("scan_detail.changes_card.added./f/a"));
    }

    void spanish() {
        mount("scan-1", {scan("scan-1", {})}, {}, 860, "es");
        // An id shorter than eight characters appears whole in the title.
        QCOMPARE(item("scan_detail.header")->property("title").toString(),
                 QString("Escaneo scan-1"));
        QCOMPARE(value("scan_detail.summary_card.field.status"), QString("Completado"));
        QCOMPARE(item("scan_detail.summary_card")->property("title").toString(),
                 QString("Resumen"));
    }
};

QTEST_MAIN(TstScanDetailPage)
#include "tst_scan_detail_page.moc"
