// The dashboard's view model over a fake agent and a history the test answers: the query behind
// sort, filters and paging, the rows kept while a page loads, the run flow with its dialogs and
// the tour data.

#include "ostrel_app/features/dashboard/dashboard_view_model.h"
#include "ostrel_app/features/tour/tour_state.h"
#include "ostrel_app/tests/dashboard/dashboard_test_support.h"
#include "ostrel_ui/src/scan_rows.h"
#include "testsupport/await_task.h"

#include <QSignalSpy>
#include <QTest>

using namespace ostrel;
using namespace ostrel::ui;
using namespace dashtest;
using namespace std::chrono_literals;

namespace {

// One dialog request as recorded by Page. The entry belongs to others, so a QPointer is used: it
// turns null when the entry is deleted, and open() then skips it.
struct Opened {
    QString kind;
    QPointer<DialogEntry> entry;
};

// A view model attached to a fixture, with every dialog and banner it asks for recorded.
struct Page {
    // Declared before vm so that it is destroyed after it; the view model is attached to this
    // fixture's container.
    Fixture f;
    DashboardViewModel vm;
    QList<Opened> dialogs;
    QList<QPair<QString, bool>> banners;

    // setUp runs before the view model is attached, so it decides what the first load, survey
    // check and session check meet. Changes made after construction only affect later requests.
    explicit Page(std::function<void(Fixture&)> setUp = {}) {
        if (setUp) {
            setUp(f);
        }
        // Connected before attachTo() so that nothing requested while attaching is missed. The
        // handlers capture this, so a Page has to stay where it was built.
        QObject::connect(vm.dialogs(), &QmlDialogHost::dialogRequested,
                         [this](const QString& kind, DialogEntry* entry) {
                             dialogs.append({kind, entry});
                         });
        QObject::connect(vm.dialogs(), &QmlDialogHost::bannerRequested,
                         [this](const QString& text, bool error) {
                             banners.append({text, error});
                         });
        // Attaching comes before the clock moves, as the controller's first refresh waits on a
        // timer of 0 ms; the events it queues are then processed so that tests start from a
        // refreshed state.
        vm.attachTo(*f.container);
        f.timers->advance(0ms); // the controller's first refresh
        QCoreApplication::processEvents();
    }

    // Lists every dialog requested so far in order, closed ones included, so a count of a kind
    // tells how often it was opened.
    QStringList kinds() const {
        QStringList out;
        for (const Opened& d : dialogs) {
            out << d.kind;
        }
        return out;
    }
    // The last dialog of `kind` that is still open.
    DialogEntry* open(const QString& kind) const {
        // Searches from the newest back and skips entries that are closed or deleted. Gives
        // nullptr when none is open, so tests wait with QTRY_VERIFY before using the result.
        for (auto it = dialogs.rbegin(); it != dialogs.rend(); ++it) {
            if (it->kind == kind && it->entry && !it->entry->isClosed()) {
                return it->entry;
            }
        }
        return nullptr;
    }
    QStringList rowIds() const {
        QStringList ids;
        for (const QVariant& row : vm.rows()) {
            ids << row.toMap().value("id").toString();
        }
        return ids;
    }
    // Reads the query from the container, not from the view model, so tests check the shared state
    // that the loading works from.
    AnalysisStateQuery query() { return f.container->read(analysisQueryProvider); }
    // Run flow up to the agent call: Run analysis, then Accept.
    void startRun() {
        // Counting from the calls already made lets the helper be used after earlier runs. The
        // agent is reached asynchronously after the dialog closes with true, hence the waiting
        // compare.
        const qsizetype before = f.agent->calls.size();
        vm.startAnalysis();
        QTRY_VERIFY(open("full_analysis_confirm"));
        open("full_analysis_confirm")->close(true);
        QTRY_COMPARE(f.agent->calls.size(), before + 1);
    }
    // Moves the fake clock in four steps and handles events after each one, so that work started
    // by one interval can set its next timer before the clock moves on. One large step would leave
    // out that hand-over.
    void settle() {
        for (int i = 0; i < 4; ++i) {
            f.timers->advance(AgentDashboardController::settleInterval);
            QCoreApplication::processEvents();
        }
    }
};

} // namespace

// Each test builds a Page, whose constructor attaches the view model to the fakes, then calls the
// view model as the QML would and checks the query, the rows or the recorded dialogs. Time moves
// in two ways: the fake timers only when a test advances them, and the event loop through the QTRY
// macros and qWait. Holding a fake's answer makes the states in between visible.
class TstDashboardViewModel : public QObject {
    Q_OBJECT

private slots:
    // Sort, filters and paging are the query; the view model shows the query back as sort and
    // filters.
    void intentsChangeTheQuery_data() {
        QTest::addColumn<QString>("intent");
        QTest::addColumn<QVariant>("argument");
        QTest::addColumn<AnalysisStateQuery>("expected");
        const AnalysisStateQuery start(3, 10, {"type:asc"});
        // Every row starts from page 3, size 10, sorted by type:asc. Each change except paging
        // itself goes back to page 1, since page 3 of a differently sorted or filtered list would
        // be an unrelated set of rows.
        QTest::newRow("sort resets the page")
            << "sort" << QVariant(QVariantMap{{"field", "status"}, {"ascending", false}})
            << AnalysisStateQuery(1, 10, {"status:desc"});
        // An invalid QVariant stands for no sort and empties the query's sort list.
        QTest::newRow("no sort") << "sort" << QVariant() << AnalysisStateQuery(1, 10, {});
        QTest::newRow("status filter resets the page, keeps the sort")
            << "filters"
            << QVariant(QVariantMap{{"from", QVariant()}, {"to", QVariant()}, {"status", "error"}})
            << AnalysisStateQuery(1, 10, {"type:asc"}, std::nullopt, std::nullopt, "error");
        // "cancelled" leaves the query without a status, yet the page still goes from 3 to 1 and
        // the sort stays.
        QTest::newRow("cancelled has no service status")
            << "filters"
            << QVariant(
                   QVariantMap{{"from", QVariant()}, {"to", QVariant()}, {"status", "cancelled"}})
            << AnalysisStateQuery(1, 10, {"type:asc"});
        QTest::newRow("page") << "page" << QVariant(5) << AnalysisStateQuery(5, 10, {"type:asc"});
        QTest::newRow("page size back to page 1")
            << "pageSize" << QVariant(20) << AnalysisStateQuery(1, 20, {"type:asc"});
    }
    void intentsChangeTheQuery() {
        QFETCH(QString, intent);
        QFETCH(QVariant, argument);
        QFETCH(AnalysisStateQuery, expected);
        Page p;
        // Set after attaching, so the view model also has to follow a query that was changed from
        // outside it.
        p.f.container->notifier(analysisQueryProvider).set(AnalysisStateQuery(3, 10, {"type:asc"}));
        if (intent == "sort") {
            p.vm.setSort(argument);
        } else if (intent == "filters") {
            p.vm.setFilters(argument);
        } else if (intent == "page") {
            p.vm.setPage(argument.toInt());
        } else {
            p.vm.setPageSize(argument.toInt());
        }
        QCOMPARE(p.query(), expected);
        // Both sides are turned into typed values first, so the test compares their meaning and
        // not how the variant maps are built.
        QCOMPARE(scanResultSortFromVariant(p.vm.sort()), scanResultSortFromQuery(expected));
        QCOMPARE(scanFiltersFromVariant(p.vm.filters()), scanFiltersFromQuery(expected));
    }

    void dayFiltersAreWholeLocalDays() {
        Page p;
        const QDate day(2026, 3, 2);
        // The same day at both ends has to survive the round trip through the query: from is kept
        // as the start of that local day, and both ends read back as 2 March.
        p.vm.setFilters(
            QVariantMap{{"from", day.startOfDay()}, {"to", day.startOfDay()}, {"status", ""}});
        QCOMPARE(p.query().from(), std::optional<QDateTime>(day.startOfDay()));
        QCOMPARE(scanFiltersFromVariant(p.vm.filters()).from, std::optional<QDate>(day));
        QCOMPARE(scanFiltersFromVariant(p.vm.filters()).to, std::optional<QDate>(day));
    }

    // Paging and sorting keep the old rows until the new page arrives; a filter change shows
    // the refreshing state instead of rows of other filters.
    void oldRowsWhileTheNextPageLoads_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("rowsKept");
        // rowsKept tells whether the old rows may stay on screen during the load: they still match
        // the filters after paging or sorting, but not after a filter change.
        QTest::newRow("page") << "page" << true;
        QTest::newRow("page size") << "pageSize" << true;
        QTest::newRow("sort") << "sort" << true;
        QTest::newRow("filter") << "filter" << false;
    }
    void oldRowsWhileTheNextPageLoads() {
        QFETCH(QString, change);
        QFETCH(bool, rowsKept);
        Page p([](Fixture& f) {
            f.history->pageFor = [](const AnalysisStateQuery& q) {
                AnalysisStatePage page = historyPage(q.page(), q.pageSize(), 25);
                // Sorting and filtering stay on page 1, which would give the same ids as before.
                // Reversing the rows makes the new answer differ, which the wait for changed ids
                // below depends on.
                if (!q.sort().isEmpty() || q.status()) {
                    std::reverse(page.items.begin(), page.items.end());
                }
                return page;
            };
        });
        QTRY_COMPARE(p.vm.rows().size(), 10);
        const QStringList first = p.rowIds();
        QVERIFY(!p.vm.loading() && !p.vm.refreshing());

        p.f.history->hold = true;
        if (change == "page") {
            p.vm.setPage(2);
        } else if (change == "pageSize") {
            // Going from 10 to 5 rows stays on page 1 as well; here the shorter list is what
            // differs from the first one.
            p.vm.setPageSize(5);
        } else if (change == "sort") {
            p.vm.setSort(QVariantMap{{"field", "type"}, {"ascending", true}});
        } else {
            p.vm.setFilters(
                QVariantMap{{"from", QVariant()}, {"to", QVariant()}, {"status", "completed"}});
        }
        // Checked without waiting: the view model has to be in its interim state as soon as the
        // setter returns, or the QML would draw one wrong frame.
        QCOMPARE(p.rowIds(), rowsKept ? first : QStringList());
        QCOMPARE(p.vm.refreshing(), !rowsKept);
        // loading is for the first load only; once a page has arrived, a later change of query
        // counts as refreshing or keeps the rows.
        QVERIFY(!p.vm.loading());
        // Paging numbers stay those of the page shown.
        QCOMPARE(p.vm.total(), 25);

        p.f.history->release();
        QTRY_VERIFY(p.rowIds() != first);
        QVERIFY(!p.vm.refreshing());
        QCOMPARE(p.vm.page(), change == "page" ? 2 : 1);
    }

    void firstLoadThenErrorThenRetry() {
        Page p([](Fixture& f) {
            // Held as well as failing, so that the loading state can be checked before the error
            // arrives with release().
            f.history->hold = true;
            f.history->fail = true;
        });
        QVERIFY(p.vm.loading());
        QVERIFY(!p.vm.loadError());
        p.f.history->release();
        QTRY_VERIFY(p.vm.loadError());
        QVERIFY(!p.vm.loading());

        p.f.history->fail = false;
        p.f.history->pageFor = [](const AnalysisStateQuery& q) {
            return historyPage(q.page(), q.pageSize(), 3);
        };
        p.vm.retryLoad();
        QTRY_COMPARE(p.vm.rows().size(), 3);
        QVERIFY(!p.vm.loadError());
    }

    // The survey check blocks the dashboard while modules are pending; while it has no answer
    // the page counts as loading.
    void surveyPendingNotice() {
        Page p([](Fixture& f) {
            // Held so that the unanswered check can be seen first: the page counts as loading and
            // does not show the notice yet.
            f.pendingModules->hold = true;
            f.pendingModules->value = true;
        });
        QVERIFY(p.vm.loading());
        QVERIFY(!p.vm.showSurveyPending());
        p.f.pendingModules->release();
        QTRY_VERIFY(p.vm.showSurveyPending());
        QVERIFY(!p.vm.loading());
    }

    void tourShowsSampleRows() {
        Page p([](Fixture& f) {
            f.history->pageFor = [](const AnalysisStateQuery& q) {
                return historyPage(q.page(), q.pageSize(), 2);
            };
            // Pending modules would normally block the page; they are set to show that the tour
            // takes precedence over that notice.
            f.pendingModules->value = true;
        });
        QTRY_VERIFY(p.vm.showSurveyPending());
        p.f.container->notifier(activeTourProvider).set(TourKind::analysis);
        QVERIFY(p.vm.tourMode());
        // Ten sample rows, although the history holds two: the tour's rows do not come from the
        // service.
        QCOMPARE(p.vm.rows().size(), 10);
        QCOMPARE(p.rowIds().at(1), QString("tour-auto-error"));
        // The tour's paging numbers are fixed too: 200 results at 10 per page make 20 pages.
        QCOMPARE((QList<int>{p.vm.page(), p.vm.totalPages(), p.vm.pageSize(), p.vm.total()}),
                 (QList<int>{1, 20, 10, 200}));
        // No sort or filters are handed to the list, which leaves the sorting to the list itself
        // during the tour.
        QVERIFY(p.vm.sort().isNull() && p.vm.filters().isNull());
        QVERIFY(p.vm.canStartAnalysis() && p.vm.schedulingAvailable());
        QVERIFY(!p.vm.showSurveyPending());
        QCOMPARE(p.vm.runButtonTourKey(), QString("tour.analysis.run_button"));
        QCOMPARE(p.vm.tourAutoErrorRowId(), QString("tour-auto-error"));
        // The sample rows stay the same rows for the whole tour.
        const QVariantList rows = p.vm.rows();
        // Paging in the tour changes neither the sample rows nor the real query, so the user's
        // page is untouched when the tour ends.
        p.vm.setPage(4);
        QCOMPARE(p.vm.rows(), rows);
        QCOMPARE(p.query().page(), 1);

        // Ending the tour brings back the two real rows at once, without waiting for another load.
        p.f.container->notifier(activeTourProvider).set(std::nullopt);
        QCOMPARE(p.vm.rows().size(), 2);
        QVERIFY(p.vm.runButtonTourKey().isEmpty());
    }

    void runNeedsAValidSessionAndTheConfirmation_data() {
        QTest::addColumn<bool>("sessionValid");
        QTest::addColumn<QVariant>("answer");
        QTest::addColumn<bool>("runs");
        // Only an explicit true starts a run. An invalid QVariant, as left by a dismissed dialog,
        // counts as a refusal just like false.
        QTest::newRow("accepted") << true << QVariant(true) << true;
        QTest::newRow("cancelled") << true << QVariant() << false;
        QTest::newRow("closed with false") << true << QVariant(false) << false;
        QTest::newRow("session not valid") << false << QVariant(true) << false;
    }
    void runNeedsAValidSessionAndTheConfirmation() {
        QFETCH(bool, sessionValid);
        QFETCH(QVariant, answer);
        QFETCH(bool, runs);
        Page p([sessionValid](Fixture& f) { f.sessionValid = sessionValid; });
        p.vm.startAnalysis();
        QTRY_COMPARE(p.f.sessionChecks, 1);
        // Without a valid session the dialog never opens, so that row's answer goes unused; the
        // last check confirms that the dialog was not requested.
        if (sessionValid) {
            QTRY_VERIFY(p.open("full_analysis_confirm"));
            p.open("full_analysis_confirm")->close(answer);
        }
        // Gives an unwanted agent call time to show up before the calls are counted; a waiting
        // compare with 0 would pass at once.
        QTest::qWait(20);
        QCOMPARE(p.f.agent->calls.size(), runs ? 1 : 0);
        if (runs) {
            // The whole device: "/".
            QCOMPARE(p.f.agent->calls[0].request.paths, QStringList({"/"}));
            QCOMPARE(p.vm.scanStatus(), QString("scanning"));
        }
        QCOMPARE(p.kinds().contains("full_analysis_confirm"), sessionValid);
    }

    // The progress dialog opens once when a scan starts; the first analysis cannot be cancelled;
    // completing keeps it open at 100 % until the user closes it.
    void progressDialogOfACompletedScan() {
        Page p;
        // Set up before the run so that the first announcement is caught as well.
        QSignalSpy announced(&p.vm, &DashboardViewModel::progressAnnounced);
        p.startRun();
        QTRY_VERIFY(p.open("scan_progress"));
        QVERIFY(p.vm.progressDialogOpen());
        QCOMPARE(p.vm.progressTitle(), QString("running"));
        QCOMPARE(p.vm.progressButton(), QString("accept"));
        QVERIFY(!p.vm.progressButtonEnabled());
        QCOMPARE(announced.size(), 1);
        // The arguments are the kind of announcement, the title key and the percentage. A new scan
        // announces itself once, at 0.
        QCOMPARE(announced[0], (QVariantList{"percentage", "running", 0}));

        p.f.agent->finish(0, ScanStatus::completed);
        QTRY_COMPARE(p.vm.scanStatus(), QString("completed"));
        QVERIFY(p.open("scan_progress"));
        QCOMPARE(p.vm.progressTitle(), QString("completed"));
        QCOMPARE(p.vm.progressPercentage(), 100);
        QCOMPARE(p.vm.progressBarValue(), 1.0);
        QVERIFY(p.vm.progressBarComplete());
        QVERIFY(p.vm.progressButtonEnabled());
        // Only the kind and the title are compared here, so the percentage of this last
        // announcement is left open.
        QCOMPARE(announced.last().mid(0, 2), (QVariantList{"title", "completed"}));
        // Counts requests over the whole scan: completing must update the open dialog, not ask for
        // another one.
        QCOMPARE(p.kinds().count("scan_progress"), 1);
        QVERIFY(!p.kinds().contains("no_valid_analysis"));

        p.open("scan_progress")->close();
        QTRY_VERIFY(!p.vm.progressDialogOpen());
    }

    // With a completed analysis on the service, a running scan can be cancelled; cancelling
    // closes the dialog at once.
    void cancelClosesTheDialog() {
        // A completed analysis exists before the run, which is what turns the dialog's button from
        // a disabled "accept" into an enabled "cancel".
        Page p([](Fixture& f) { f.completed->value = true; });
        p.startRun();
        QTRY_VERIFY(p.open("scan_progress"));
        QTRY_COMPARE(p.vm.progressButton(), QString("cancel"));
        QVERIFY(p.vm.progressButtonEnabled());
        p.vm.cancelScan();
        QTRY_COMPARE(p.f.agent->cancelCalls, 1);
        QTRY_VERIFY(!p.open("scan_progress"));
        QTRY_VERIFY(!p.vm.progressDialogOpen());
        // The status is "cancelled" and not an error, so the retry offer for a missing valid
        // analysis does not appear either.
        QCOMPARE(p.vm.scanStatus(), QString("cancelled"));
        QVERIFY(!p.kinds().contains("no_valid_analysis"));
    }

    // An analysis that fails while no valid analysis exists offers a retry once, however many
    // failures arrive meanwhile; "Retry analysis" asks for the confirmation again.
    void failureWithoutAValidAnalysisOffersARetry() {
        Page p;
        p.startRun();
        QTRY_VERIFY(p.open("scan_progress"));
        p.f.agent->finish(0, ScanStatus::error);
        QTRY_VERIFY(p.open("no_valid_analysis"));
        QVERIFY(p.vm.progressFailed());
        QCOMPARE(p.vm.progressTitle(), QString("failed"));

        // A second failure (the progress dialog's own retry) opens no second dialog.
        p.settle();
        // Unlike startAnalysis(), this reaches the agent without a new confirmation: the second
        // call arrives though no dialog is answered in between.
        p.vm.retryAnalysis();
        QTRY_COMPARE(p.f.agent->calls.size(), 2);
        // Index 1 is the second recorded call. The offer from the first failure is still open, so
        // the count below has to stay at one.
        p.f.agent->finish(1, ScanStatus::error);
        QTRY_COMPARE(p.vm.scanStatus(), QString("error"));
        QTest::qWait(20);
        QCOMPARE(p.kinds().count("no_valid_analysis"), 1);

        p.settle();
        // Accepting the offer does not ask for confirmation straight away. The real wait of 20 ms
        // leaves the fake clock alone, so the dialog may only appear once retryDelay is advanced.
        p.open("no_valid_analysis")->close(true);
        QTest::qWait(20);
        QVERIFY(!p.open("full_analysis_confirm"));
        p.f.timers->advance(DashboardViewModel::retryDelay);
        QTRY_VERIFY(p.open("full_analysis_confirm"));
    }

    void failureAfterAValidAnalysisOpensNothingMore() {
        // The same failure as in the test before, but with a completed analysis on the service, so
        // the progress dialog's failed state is all the user gets.
        Page p([](Fixture& f) { f.completed->value = true; });
        p.startRun();
        QTRY_VERIFY(p.open("scan_progress"));
        p.f.agent->finish(0, ScanStatus::error);
        QTRY_VERIFY(p.vm.progressFailed());
        QTest::qWait(50);
        QVERIFY(!p.kinds().contains("no_valid_analysis"));
    }

    void scheduledRunHoldingTheLockShowsABanner() {
        Page p;
        // A second lock on the same file plays the part of the scheduled run. The lease is held
        // until the end of the test, so the view model's own attempt to acquire it fails.
        AnalysisRunLock other(p.f.dir.filePath("scheduled-analysis.lock"));
        auto lease = other.tryAcquire();
        QVERIFY(lease);
        p.vm.startAnalysis();
        QTRY_VERIFY(p.open("full_analysis_confirm"));
        p.open("full_analysis_confirm")->close(true);
        // The lock only matters after the confirmation: the dialog still opens, and accepting it
        // leads to the banner instead of an agent call.
        QTRY_COMPARE(p.banners.size(), 1);
        QCOMPARE(p.banners[0],
                 qMakePair(QString("A scheduled analysis is already running in the background. "
                                   "You can start another one when it finishes."),
                           true));
        QVERIFY(p.f.agent->calls.isEmpty());
        lease->release();
    }
};

QTEST_MAIN(TstDashboardViewModel)
#include "tst_dashboard_view_model.moc"
