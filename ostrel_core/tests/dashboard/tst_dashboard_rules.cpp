// The dashboard's history digest, body choice, progress dialog and run rules.

#include "ostrel_core/dashboard/analysis_history_view.h"
#include "ostrel_core/dashboard/analysis_run.h"
#include "ostrel_core/dashboard/scan_progress.h"

#include <QTest>

using namespace ostrel;

using Announcement = ScanProgressAnnouncer::Announcement;
// Pins the dashboard's decisions as functions of plain values: which history rows and flags to
// show, which body to draw, what the progress dialog displays and says aloud, and what follows
// when an analysis is started or filed. Most tests are tables whose rows name the rule they
// protect, and the paired slot builds the input and compares the result. Two types carry state
// between calls, RememberedHistoryPage and ScanProgressAnnouncer, and their tests depend on the
// order of the updates. The history tests also combine pieces, passing the result of
// pendingModulesCheck into the history view.
Q_DECLARE_METATYPE(ScanStatus)
Q_DECLARE_METATYPE(ProgressDialogAction)
Q_DECLARE_METATYPE(ScanProgressView)
Q_DECLARE_METATYPE(HistoryPagingNumbers)
Q_DECLARE_METATYPE(DashboardBodyInput)
Q_DECLARE_METATYPE(DashboardBodyView)
Q_DECLARE_METATYPE(PendingModulesCheck)
Q_DECLARE_METATYPE(AnalysisFiledNext)
Q_DECLARE_METATYPE(std::optional<bool>)
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(std::optional<QStringList>)

namespace {

// A page whose rows are the given ids.
AnalysisStatePage page(const QStringList& ids, int number = 1) {
    // The paging numbers are fixed whatever ids are given: 42 entries at 10 per page make 5 pages.
    // They differ from the values of the queries used below, so a test can tell whether a number
    // came from the page or from the query.
    AnalysisStatePage p;
    for (const QString& id : ids) {
        AnalysisStateItem item;
        item.id = id;
        item.status = QStringLiteral("finalized");
        // A fixed start keeps the rows independent of the clock, because an item without one takes
        // the current time when it becomes a row.
        item.start = QDateTime(QDate(2025, 1, 1), QTime(0, 0));
        p.items.append(item);
    }
    p.page = number;
    p.pageSize = 10;
    p.total = 42;
    p.totalPages = 5;
    return p;
}

// Reduces rows to their ids, so that expectations can be short lists and a mismatch is easy to
// read.
QStringList ids(const QList<AgentAnalysisResult>& rows) {
    QStringList out;
    for (const auto& r : rows) {
        out << r.analysisId;
    }
    return out;
}

// The two queries differ only in the status filter. That is what makes a page remembered under
// errorsOnly count as one with other filters.
const AnalysisStateQuery firstPage(1, 10);
const AnalysisStateQuery errorsOnly(1, 10, {}, std::nullopt, std::nullopt, "error");

} // namespace

class TestDashboardRules : public QObject {
    Q_OBJECT

private slots:
    // --- history digest --------------------------------------------------------------------

    // Remembered: the page of ids "old" for `firstPage` ("same" filters) or for `errorsOnly`
    // ("other" filters), or nothing. The current query is page 2 of `firstPage`.
    void historyView_data() {
        QTest::addColumn<bool>("tour");
        QTest::addColumn<bool>("firstLoad");
        QTest::addColumn<bool>("firstLoadError");
        QTest::addColumn<bool>("current");
        QTest::addColumn<QString>("remembered");
        QTest::addColumn<bool>("pendingLoading");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("record");
        QTest::addColumn<bool>("loading");
        QTest::addColumn<bool>("refreshing");
        QTest::addColumn<bool>("loadError");
        QTest::addColumn<bool>("revalidate");
        const QStringList none;
        const QStringList old{"old"};
        const QStringList fresh{"new"};
        // With nothing remembered there is nothing to show meanwhile, so this is the case that
        // reports loading.
        QTest::newRow("very first load: the full loading state")
            << false << true << false << false << "" << false << none << "" << true << false
            << false << true;
        // The remembered page has the same filters and only its page number differs, so its rows
        // stay on screen and neither loading nor refreshing is raised.
        QTest::newRow("page or sort change: old rows stay")
            << false << true << false << false << "same" << false << old << "old" << false << false
            << false << true;
        // Rows found under another filter would be wrong answers, so they are hidden. The old
        // record is still handed out, which keeps the paging numbers from jumping while the new
        // page loads.
        QTest::newRow("filter change: refreshing, no rows, old paging")
            << false << true << false << false << "other" << false << none << "old" << false << true
            << false << true;
        // Once a current page exists it wins over the remembered one, for both the rows and the
        // record.
        QTest::newRow("the new page arrived") << false << false << false << true << "same" << false
                                              << fresh << "new" << false << false << false << true;
        // Loading is off and the error is on, and revalidation stays allowed.
        QTest::newRow("first load failed") << false << false << true << false << "" << false << none
                                           << "" << false << false << true << true;
        // The rows are already there, yet loading is true: a pending-modules check that has no
        // answer yet holds the view in its loading state.
        QTest::newRow("pending check still loading")
            << false << false << false << true << "same" << true << fresh << "new" << true << false
            << false << true;
        // First load and first-load error are both set, and the tour still suppresses their flags.
        // The record of the remembered page is passed through even so.
        QTest::newRow("tour: no loading, no error, no revalidation")
            << true << true << true << false << "other" << false << none << "old" << false << false
            << false << false;
    }
    void historyView() {
        QFETCH(bool, tour);
        QFETCH(bool, firstLoad);
        QFETCH(bool, firstLoadError);
        QFETCH(bool, current);
        QFETCH(QString, remembered);
        QFETCH(bool, pendingLoading);
        QFETCH(QString, record);
        AnalysisHistoryInput input;
        input.tourMode = tour;
        // Page 2 of the same filters, so the page remembered under firstPage matches by filter
        // although its page number is 1.
        input.query = firstPage.copyWith(2);
        input.isFirstLoad = firstLoad;
        input.hasFirstLoadError = firstLoadError;
        if (current) {
            input.current = page({"new"}, 2);
        }
        // An empty string in the column means nothing is remembered, so both the page and its
        // query stay unset. They are set together because the view needs the query to judge
        // whether the rows still fit.
        if (!remembered.isEmpty()) {
            input.remembered.page = page({"old"}, 1);
            input.remembered.query = remembered == "same" ? firstPage : errorsOnly;
        }
        // The value is nullopt, so with pendingLoading set this is a first check still running.
        // The user flag is fixed to true; tour mode is then the only thing that can stop the check
        // from being watched.
        input.pendingCheck = pendingModulesCheck(tour, true, pendingLoading, std::nullopt);
        const AnalysisHistoryView view = analysisHistoryView(input);
        QTEST(ids(view.rows), "rows");
        // The empty string stands for no record. Taking the first item is valid because the pages
        // built here have exactly one.
        QCOMPARE(view.pageRecord ? view.pageRecord->items.first().id : QString(), record);
        QTEST(view.loading, "loading");
        QTEST(view.refreshing, "refreshing");
        QTEST(view.loadError, "loadError");
        QTEST(view.revalidate, "revalidate");
        // Not a table column: questionnaires are refreshed exactly when the pending check is
        // watched, which in these rows means outside the tour.
        QCOMPARE(view.revalidateQuestionnaires, input.pendingCheck.watched);
    }

    void rememberedPageFollowsValues() {
        RememberedHistoryPage memory;
        memory.remember(std::nullopt, firstPage);
        // With no page yet, the query is not stored either, so the two are present or absent
        // together.
        QVERIFY(!memory.page && !memory.query);
        memory.remember(page({"a"}), firstPage);
        QCOMPARE(memory.query, firstPage);
        // Loading the next query keeps the last page and its query.
        memory.remember(std::nullopt, errorsOnly);
        QCOMPARE(memory.page->items.first().id, QString("a"));
        // The query must still be the one that produced the page. Storing errorsOnly here would
        // make the old rows look like matches for the new filter.
        QCOMPARE(memory.query, firstPage);
        memory.remember(page({"b"}), errorsOnly);
        QCOMPARE(memory.page->items.first().id, QString("b"));
        QCOMPARE(memory.query, errorsOnly);
    }

    void pagingNumbers_data() {
        QTest::addColumn<bool>("tour");
        QTest::addColumn<bool>("record");
        QTest::addColumn<HistoryPagingNumbers>("expected");
        // The values are page, page count, page size and total. The tour uses fixed figures that
        // agree with each other, 200 entries at 10 per page in 20 pages, and ignores the record
        // even though one is given.
        QTest::newRow("tour") << true << true << HistoryPagingNumbers{1, 20, 10, 200};
        QTest::newRow("from the record") << false << true << HistoryPagingNumbers{3, 5, 10, 42};
        // Page 4 and size 20 come from the query; with no record the total is 0 and the page count
        // is 1, not 0.
        QTest::newRow("no record: the query")
            << false << false << HistoryPagingNumbers{4, 1, 20, 0};
    }
    void pagingNumbers() {
        QFETCH(bool, tour);
        QFETCH(bool, record);
        const std::optional<AnalysisStatePage> rec =
            record ? std::optional(page({"a"}, 3)) : std::nullopt;
        // The query asks for page 4 at size 20 while the record says page 3 at size 10, so a
        // number taken from the wrong source shows up.
        QTEST(historyPagingNumbers(tour, rec, AnalysisStateQuery(4, 20)), "expected");
    }

    void pendingCheck_data() {
        QTest::addColumn<bool>("tour");
        QTest::addColumn<bool>("user");
        QTest::addColumn<bool>("loading");
        QTest::addColumn<std::optional<bool>>("value");
        QTest::addColumn<PendingModulesCheck>("expected");
        // The value is true and the check is loading, but a default result is expected: an
        // unwatched check reports nothing, not even a known answer.
        QTest::newRow("tour: not watched")
            << true << true << true << std::optional(true) << PendingModulesCheck{};
        QTest::newRow("no user: not watched")
            << false << false << false << std::optional(true) << PendingModulesCheck{};
        // Loading is reported only while there is no earlier value.
        QTest::newRow("first check running") << false << true << true << std::optional<bool>()
                                             << PendingModulesCheck{true, true, false};
        // Same as the row above except that an earlier answer exists. It stays in force during the
        // recheck, so the notice does not flicker and no loading state returns.
        QTest::newRow("recheck keeps the notice") << false << true << true << std::optional(true)
                                                  << PendingModulesCheck{true, false, true};
        QTest::newRow("modules pending") << false << true << false << std::optional(true)
                                         << PendingModulesCheck{true, false, true};
        QTest::newRow("nothing pending") << false << true << false << std::optional(false)
                                         << PendingModulesCheck{true, false, false};
        // No value and no longer loading means the check failed. It reads as nothing pending, so a
        // failure raises no notice.
        QTest::newRow("check failed: no notice") << false << true << false << std::optional<bool>()
                                                 << PendingModulesCheck{true, false, false};
    }
    void pendingCheck() {
        QFETCH(bool, tour);
        QFETCH(bool, user);
        QFETCH(bool, loading);
        QFETCH(std::optional<bool>, value);
        QTEST(pendingModulesCheck(tour, user, loading, value), "expected");
    }

    void body_data() {
        // The rows walk the order of precedence: a pending survey first, then a load error that is
        // no longer loading, then the empty notice or the history list.
        QTest::addColumn<DashboardBodyInput>("input");
        QTest::addColumn<DashboardBodyView>("expected");
        using B = DashboardBody;
        // Fields: survey pending, loading, refreshing, load error, has rows, filters set, total.
        QTest::newRow("survey pending wins")
            << DashboardBodyInput{true, true, false, true, true, false, 3}
            << DashboardBodyView{B::surveyPending, false, false, false};
        // No rows and a total of 0 would also fit the empty notice; the error must win, since a
        // failed load says nothing about whether analyses exist.
        QTest::newRow("load error")
            << DashboardBodyInput{false, false, false, true, false, false, 0}
            << DashboardBodyView{B::loadError, false, false, false};
        // Differs from the row above only in loading. A retry in progress hides the error and
        // shows the list with its spinner.
        QTest::newRow("load error while still loading: spinner")
            << DashboardBodyInput{false, true, false, true, false, false, 0}
            << DashboardBodyView{B::history, true, false, false};
        // The notice needs every one of these to be absent: loading, refreshing, error, rows,
        // filters and a total.
        QTest::newRow("nothing recorded: first-analysis notice")
            << DashboardBodyInput{false, false, false, false, false, false, 0}
            << DashboardBodyView{B::emptyNotice, false, false, false};
        // The same input but still loading: a total of 0 is not yet an answer, so the notice must
        // wait.
        QTest::newRow("first load: spinner in the card")
            << DashboardBodyInput{false, true, false, false, false, false, 0}
            << DashboardBodyView{B::history, true, false, false};
        // With filters set, an empty result only means that nothing matched, so the user keeps the
        // list.
        QTest::newRow("filter without matches: the list, never the notice")
            << DashboardBodyInput{false, false, false, false, false, true, 0}
            << DashboardBodyView{B::history, false, false, true};
        QTest::newRow("refreshing: the list with its spinner")
            << DashboardBodyInput{false, false, true, false, false, true, 0}
            << DashboardBodyView{B::history, false, false, true};
        // The second of the three flags is on only in this row, the one that has rows.
        QTest::newRow("rows with a pager")
            << DashboardBodyInput{false, false, false, false, true, false, 5}
            << DashboardBodyView{B::history, false, true, false};
    }
    void body() {
        QFETCH(DashboardBodyInput, input);
        QTEST(dashboardBody(input), "expected");
    }

    // --- progress dialog -------------------------------------------------------------------

    void dialogOpenClose_data() {
        QTest::addColumn<ScanStatus>("status");
        QTest::addColumn<bool>("open");
        QTest::addColumn<ProgressDialogAction>("action");
        // Scanning opens the dialog only if it is closed. Progress updates repeat the scanning
        // status, so without the open check each of them would open another one.
        QTest::newRow("scanning opens")
            << ScanStatus::scanning << false << ProgressDialogAction::open;
        QTest::newRow("scanning while open: once per period")
            << ScanStatus::scanning << true << ProgressDialogAction::none;
        // Of the statuses listed, only cancelled closes an open dialog; completed and error leave
        // it up so that the outcome can be read.
        QTest::newRow("cancelled closes")
            << ScanStatus::cancelled << true << ProgressDialogAction::close;
        QTest::newRow("cancelled while closed")
            << ScanStatus::cancelled << false << ProgressDialogAction::none;
        QTest::newRow("completed stays")
            << ScanStatus::completed << true << ProgressDialogAction::none;
        QTest::newRow("error stays") << ScanStatus::error << true << ProgressDialogAction::none;
        QTest::newRow("completed does not open")
            << ScanStatus::completed << false << ProgressDialogAction::none;
    }
    void dialogOpenClose() {
        QFETCH(ScanStatus, status);
        QFETCH(bool, open);
        QTEST(progressDialogAction(status, open), "action");
    }

    // Either source is enough: a true in the first argument or a true in the second. An unset
    // first argument counts as false, so a missing answer cannot claim a completed analysis.
    void completedAnalysisFlag() {
        QCOMPARE(hasCompletedAnalysisForDialog(std::nullopt, false), false);
        QCOMPARE(hasCompletedAnalysisForDialog(false, false), false);
        QCOMPARE(hasCompletedAnalysisForDialog(true, false), true);
        QCOMPARE(hasCompletedAnalysisForDialog(std::nullopt, true), true);
        QCOMPARE(hasCompletedAnalysisForDialog(false, true), true);
    }

    // progress -1: none. bar -1: indeterminate.
    void progressView_data() {
        QTest::addColumn<ScanStatus>("status");
        QTest::addColumn<double>("progress");
        QTest::addColumn<bool>("completedBefore");
        QTest::addColumn<ScanProgressView>("expected");
        using T = ScanProgressTitle;
        using Btn = ScanProgressButton;
        // Fields: failed, title, percentage, bar, bar complete, button, enabled.
        QTest::newRow("running, can cancel")
            << ScanStatus::scanning << 42.4 << true
            << ScanProgressView{false, T::running, 42, 0.424, false, Btn::cancel, true};
        // 42.5 becomes 43 in the label while the bar keeps the unrounded 0.425. Rounding half to
        // even would give 42.
        QTest::newRow("percentage rounds half up")
            << ScanStatus::scanning << 42.5 << true
            << ScanProgressView{false, T::running, 43, 0.425, false, Btn::cancel, true};
        // Without an earlier completed analysis the run offers no Cancel. The button is Accept,
        // and it stays disabled until the scan leaves the running state.
        QTest::newRow("first analysis: Accept disabled")
            << ScanStatus::scanning << 10.0 << false
            << ScanProgressView{false, T::running, 10, 0.1, false, Btn::accept, false};
        // The label shows 0 but the bar has no value, which is different from a bar standing at
        // 0.0.
        QTest::newRow("running without progress: indeterminate")
            << ScanStatus::scanning << -1.0 << true
            << ScanProgressView{false, T::running, 0, std::nullopt, false, Btn::cancel, true};
        QTest::newRow("completed: 100 %, Accept enabled")
            << ScanStatus::completed << 100.0 << false
            << ScanProgressView{false, T::completed, 100, 1.0, true, Btn::accept, true};
        // Completion fills the label and the bar by itself, so a last progress report that never
        // came does not matter.
        QTest::newRow("completed without progress")
            << ScanStatus::completed << -1.0 << false
            << ScanProgressView{false, T::completed, 100, 1.0, true, Btn::accept, true};
        // Every status that is neither scanning nor error takes the completed title here. The 80
        // is shown as 100, but bar complete stays false, since that flag belongs to the completed
        // status.
        QTest::newRow("validating reads completed")
            << ScanStatus::validating << 80.0 << true
            << ScanProgressView{false, T::completed, 100, 1.0, false, Btn::accept, true};
        // Unlike completed, idle without progress does not fill up: the label is 0 and the bar
        // indeterminate.
        QTest::newRow("idle without progress")
            << ScanStatus::idle << -1.0 << true
            << ScanProgressView{false, T::completed, 0, std::nullopt, false, Btn::accept, true};
        QTest::newRow("cancelled with progress")
            << ScanStatus::cancelled << 30.0 << true
            << ScanProgressView{false, T::completed, 100, 1.0, false, Btn::accept, true};
        // The 55 is replaced by 100 with a full bar, and Accept is enabled even though no analysis
        // was completed before, so the dialog can be dismissed.
        QTest::newRow("error: the failure view")
            << ScanStatus::error << 55.0 << false
            << ScanProgressView{true, T::failed, 100, 1.0, false, Btn::accept, true};
        QTest::newRow("progress above 100 clamps")
            << ScanStatus::scanning << 140.0 << true
            << ScanProgressView{false, T::running, 100, 1.0, false, Btn::cancel, true};
        // Uses -0.5 because -1 is the table's sign for no progress. It clamps to a bar at 0.0, not
        // to an indeterminate one.
        QTest::newRow("negative progress clamps")
            << ScanStatus::scanning << -0.5 << true
            << ScanProgressView{false, T::running, 0, 0.0, false, Btn::cancel, true};
    }
    void progressView() {
        QFETCH(ScanStatus, status);
        QFETCH(double, progress);
        QFETCH(bool, completedBefore);
        // Fetched whole and compared field by field below, because the bar value is a fraction and
        // needs a tolerance.
        QFETCH(ScanProgressView, expected);
        // -1 exactly stands for no progress; other negatives are real values to clamp.
        const std::optional<double> value =
            progress == -1.0 ? std::nullopt : std::optional(progress);
        const ScanProgressView view = scanProgressView(status, value, completedBefore);
        QCOMPARE(view.failed, expected.failed);
        QCOMPARE(view.title, expected.title);
        QCOMPARE(view.percentage, expected.percentage);
        // Comparing presence first makes the dereference below valid: if only one side had a
        // value, the test would already have stopped here.
        QCOMPARE(view.barValue.has_value(), expected.barValue.has_value());
        if (expected.barValue) {
            QVERIFY(qAbs(*view.barValue - *expected.barValue) < 1e-9);
        }
        QCOMPARE(view.barComplete, expected.barComplete);
        QCOMPARE(view.button, expected.button);
        QCOMPARE(view.buttonEnabled, expected.buttonEnabled);
    }

    // NaN fails every ordered comparison, so clamping cannot be relied on to bring it into range.
    // It must be treated like a missing value: label 0 and no bar value.
    void nanProgressIsNoProgress() {
        const auto view = scanProgressView(ScanStatus::scanning, std::nan(""), true);
        QCOMPARE(view.percentage, 0);
        QCOMPARE(view.barValue, std::nullopt);
    }

    // Updates "status:progress" (progress omitted: none); announcements "n%", "title:<t>" or "-".
    void announcements_data() {
        QTest::addColumn<QStringList>("updates");
        QTest::addColumn<QStringList>("said");
        // Progress is rounded first and then sorted into steps of ten. 9.6 becomes 10 and is
        // spoken, 15 and 19.4 stay in the step begun at 10, and 20 starts the next. The second
        // completed update is silent because the status did not change.
        QTest::newRow("climbing in 10 % steps")
            << QStringList{"scanning:0",    "scanning:4.4", "scanning:9.6",  "scanning:15",
                           "scanning:19.4", "scanning:20",  "completed:100", "completed:100"}
            << QStringList{"0%", "-", "10%", "-", "-", "20%", "title:completed", "-"};
        // Missing progress is announced as 0%, which also takes the first step, so the 3 that
        // follows is silent.
        QTest::newRow("opening without progress")
            << QStringList{"scanning", "scanning:3"} << QStringList{"0%", "-"};
        // The number spoken is the actual percentage and not the start of its step: 97, not 90.
        // The steps in between are not made up for.
        QTest::newRow("a jump says only the new step")
            << QStringList{"scanning:5", "scanning:97", "scanning:100"}
            << QStringList{"5%", "97%", "100%"};
        // A step counts as new when it differs from the last one, not only when it is higher.
        QTest::newRow("going back a step is said too")
            << QStringList{"scanning:25", "scanning:15"} << QStringList{"25%", "15%"};
        QTest::newRow("failure says the title")
            << QStringList{"scanning:50", "error:50", "error:50"}
            << QStringList{"50%", "title:failed", "-"};
        // Both runs begin in the step from 0 to 9. Leaving the scanning status must clear the
        // remembered step, or the 0% of the second run would go unsaid.
        QTest::newRow("a new run counts afresh")
            << QStringList{"scanning:3", "cancelled:3", "scanning:0", "scanning:5", "scanning:12"}
            << QStringList{"3%", "title:completed", "0%", "-", "12%"};
        // Both statuses have the same title, yet it is said twice: the trigger is the change of
        // status, not a change of the title text.
        QTest::newRow("validating then completed: one title each")
            << QStringList{"scanning:99", "validating:100", "completed:100"}
            << QStringList{"99%", "title:completed", "title:completed"};
    }
    void announcements() {
        QFETCH(QStringList, updates);
        // One announcer serves the whole row, since what it says depends on the updates before.
        // Each row gets a new one, so no step or status leaks from one row to the next.
        ScanProgressAnnouncer announcer;
        QStringList said;
        for (const QString& update : updates) {
            const auto parts = update.split(QLatin1Char(':'));
            static const QHash<QString, ScanStatus> statuses{{"scanning", ScanStatus::scanning},
                                                             {"completed", ScanStatus::completed},
                                                             {"validating", ScanStatus::validating},
                                                             {"cancelled", ScanStatus::cancelled},
                                                             {"error", ScanStatus::error}};
            const std::optional<double> progress =
                parts.size() > 1 ? std::optional(parts[1].toDouble()) : std::nullopt;
            const auto announcement = announcer.update(statuses.value(parts[0]), progress);
            if (!announcement) {
                // Silence is recorded too, so the list keeps one entry per update and a mismatch
                // points to the update that caused it.
                said << "-";
            } else if (announcement->kind == Announcement::Kind::percentage) {
                said << QString::number(announcement->percentage) + "%";
            } else {
                said << (announcement->title == ScanProgressTitle::failed      ? "title:failed"
                         : announcement->title == ScanProgressTitle::completed ? "title:completed"
                                                                               : "title:running");
            }
        }
        QTEST(said, "said");
    }

    // --- starting an analysis and its result -----------------------------------------------

    void roots_data() {
        QTest::addColumn<AnalysisMode>("mode");
        QTest::addColumn<std::optional<QString>>("folder");
        QTest::addColumn<std::optional<QStringList>>("roots");
        // The result is a list of paths to scan, and nullopt means that no analysis starts.
        QTest::newRow("whole device")
            << AnalysisMode::fullPc << std::optional<QString>() << std::optional(QStringList{"/"});
        // The mode decides, so a folder left over from an earlier choice cannot narrow a scan of
        // the whole device.
        QTest::newRow("whole device ignores a folder")
            << AnalysisMode::fullPc << std::optional<QString>("/home")
            << std::optional(QStringList{"/"});
        QTest::newRow("folder trimmed")
            << AnalysisMode::folder << std::optional<QString>("  /home/ana ")
            << std::optional(QStringList{"/home/ana"});
        // Blankness is judged after trimming. Two spaces must not turn into an empty path, so the
        // result is unset and not a list holding an empty string.
        QTest::newRow("blank folder stops")
            << AnalysisMode::folder << std::optional<QString>("  ") << std::optional<QStringList>();
        QTest::newRow("no folder stops")
            << AnalysisMode::folder << std::optional<QString>() << std::optional<QStringList>();
    }
    void roots() {
        QFETCH(AnalysisMode, mode);
        QFETCH(std::optional<QString>, folder);
        QTEST(analysisRoots(mode, folder), "roots");
    }

    void analysisFiled_data() {
        QTest::addColumn<ScanStatus>("status");
        QTest::addColumn<bool>("sessionCompleted");
        QTest::addColumn<AnalysisFiledNext>("next");
        QTest::newRow("completed") << ScanStatus::completed << false << AnalysisFiledNext::done;
        QTest::newRow("cancelled") << ScanStatus::cancelled << false << AnalysisFiledNext::done;
        // A completed analysis from this session already answers the question, so the service is
        // not asked.
        QTest::newRow("error after a completed one in this session")
            << ScanStatus::error << true << AnalysisFiledNext::done;
        // An error with no completed analysis in this session leaves open whether an earlier one
        // exists, and only this combination needs the service. Its answer is the kind of value
        // that noValidAnalysisOffer takes.
        QTest::newRow("error otherwise: ask the service")
            << ScanStatus::error << false << AnalysisFiledNext::checkService;
    }
    void analysisFiled() {
        QFETCH(ScanStatus, status);
        QFETCH(bool, sessionCompleted);
        QTEST(analysisFiledNext(status, sessionCompleted), "next");
    }

    void noValidAnalysisOffer_data() {
        QTest::addColumn<std::optional<bool>>("serviceHasCompleted");
        QTest::addColumn<bool>("open");
        QTest::addColumn<bool>("offer");
        QTest::newRow("none completed") << std::optional(false) << false << true;
        // A failed check gives no value and is handled like "none completed": the offer is made
        // rather than withheld.
        QTest::newRow("check failed") << std::optional<bool>() << false << true;
        QTest::newRow("one completed") << std::optional(true) << false << false;
        // The same answer as in the first row, but the offer is already on screen, so it must not
        // be stacked a second time.
        QTest::newRow("already open: only once") << std::optional(false) << true << false;
    }
    void noValidAnalysisOffer() {
        QFETCH(std::optional<bool>, serviceHasCompleted);
        QFETCH(bool, open);
        QTEST(offerNoValidAnalysis(serviceHasCompleted, open), "offer");
    }
};

// Runs without a display, as the rules under test take and return plain values. The moc include
// after it supplies the meta-object code for the class above.
QTEST_GUILESS_MAIN(TestDashboardRules)
#include "tst_dashboard_rules.moc"
