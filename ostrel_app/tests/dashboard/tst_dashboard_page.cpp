// The dashboard page loaded offscreen over a fake agent and a history the test answers, driven
// by its identifiers at the three layout widths (compact 420, tablet 860, wide 1280).

#include "ostrel_app/app_context.h"
#include "ostrel_app/features/tour/tour_state.h"
#include "ostrel_app/tests/dashboard/dashboard_test_support.h"
#include "ostrel_ui/tests/ui_test_support.h"

#include <QJSValue>
#include <QQuickStyle>
#include <QtQml/QQmlExtensionPlugin>

// Q_IMPORT_QML_PLUGIN makes the linker keep a statically linked QML plugin and registers it at
// start-up; without the two imports, "import Ostrel.App" in mount() would have no plugin to
// resolve to.
Q_IMPORT_QML_PLUGIN(Ostrel_UiPlugin)
Q_IMPORT_QML_PLUGIN(Ostrel_AppPlugin)

using namespace uitest;
using namespace dashtest;
using namespace std::chrono_literals;

// Each test first prepares the fakes or the query in m_f, then calls mount(), which builds the
// engine and window over that container, and finally looks items up by name. Preparation comes
// first because the page starts loading as it is mounted. shown() waits for an item while absent()
// looks once, so a test usually waits for something that appears before it checks what has gone.
class TstDashboardPage : public QObject {
    Q_OBJECT

    std::unique_ptr<Fixture> m_f;
    // The engine is given the fixture's container, and the window runs on the engine, so the three
    // members go away in the reverse of this order.
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QQuickWindow> m_window;

    // Expects no window from an earlier call, because m_engine is replaced before m_window. The
    // language and the container are in place before the QML loads, so the first bindings already
    // see them.
    void mount(int width, const QString& language = "en") {
        m_f->setLanguage(language);
        m_engine = std::make_unique<QQmlEngine>();
        setUpEngine(*m_engine);
        ostrel::AppContext::provide(*m_engine, *m_f->container);
        m_window = loadWindow(*m_engine, QByteArrayLiteral(R"(
            import QtQuick
            import Ostrel.App
            Window {
                width: 1280; height: 900
                DashboardPage { anchors.fill: parent }
            })"));
        QVERIFY(m_window);
        // The QML asks for 1280, so the row's width is applied here and the page has to adapt to
        // it just as it does to a user's resize.
        m_window->resize(width, 900);
        m_f->timers->advance(0ms); // the agent's first refresh
        // Runs the event loop so that queued answers and the new layout take effect before the
        // test looks at the page.
        QTest::qWait(50);
    }

    // Polls until the item exists and passes visibleInTree(), looking it up afresh on each round
    // because the QML may create it late. The wait's own result is dropped, since the return line
    // checks the item again; a timeout gives nullptr.
    QQuickItem* shown(const QString& name, int timeout = 3000) {
        QQuickItem* item = nullptr;
        (void)QTest::qWaitFor(
            [&] { return (item = find(m_window.get(), name)) && visibleInTree(item); }, timeout);
        return item && visibleInTree(item) ? item : nullptr;
    }
    // isVisible() already accounts for hidden ancestors, but opacity() is the item's own value
    // only, so an item inside a fading dialog passes here. tap() uses effectiveOpacity() for that
    // case. The width check leaves out collapsed items.
    static bool visibleInTree(QQuickItem* item) {
        return item->isVisible() && item->opacity() > 0 && item->width() > 0;
    }
    // Multiplies the opacities up to the root, since Qt Quick does not fold a parent's opacity
    // into the child's property: an opaque button in a dialog at 0.4 gives 0.4.
    static qreal effectiveOpacity(QQuickItem* item) {
        qreal opacity = 1;
        for (; item; item = item->parentItem()) {
            opacity *= item->opacity();
        }
        return opacity;
    }
    // Looks once, without waiting. It is not the exact opposite of shown(): an item that is
    // visible but has zero width or opacity is neither shown nor absent.
    bool absent(const QString& name) {
        QQuickItem* item = find(m_window.get(), name);
        return !item || !item->isVisible();
    }

    // Brings the item into the page's scrolled view, waits until it stops moving, clicks it.
    void tap(const QString& name) {
        QQuickItem* item = shown(name);
        QVERIFY2(item, qPrintable(name));
        // Only items inside the page are scrolled to; dialogs and menus outside it are clicked
        // where they are.
        if (QQuickItem* page = find(m_window.get(), "dashboard.root");
            page && page->isAncestorOf(item)) {
            // mapToItem() gives the place in the viewport, so contentY is added to get the place
            // in the content. The target then sits 120 below the top edge where the range allows.
            // With a page 900 high and content of 1400, y = 400 scrolls to 280, while y = 800
            // would want 680 and stops at 500.
            const qreal y =
                item->mapToItem(page, QPointF(0, 0)).y() + page->property("contentY").toReal();
            // Negative when the content is shorter than the page; qMax below turns that into 0, as
            // qBound needs a lower limit no greater than its upper one.
            const qreal maxY = page->property("contentHeight").toReal() - page->height();
            page->setProperty("contentY", qBound(0.0, y - 120, qMax(0.0, maxY)));
        }
        // Dialogs and menus slide and fade in: aim once the target is still and opaque.
        QPointF last(-1, -1);
        // Ends when two samples 40 ms apart agree and the whole parent chain is opaque, so the
        // target has to come to rest at full opacity. Clicking earlier could hit the place the
        // item has just left.
        while (item->mapToScene({0, 0}) != last || effectiveOpacity(item) < 1) {
            last = item->mapToScene({0, 0});
            QTest::qWait(40);
        }
        click(m_window.get(), item);
    }

    // Opens a drop-down and picks its option `index`, then waits for the menu to go.
    void choose(const QString& field, int index) {
        // The index counts from 0, as in the option's name. Waiting for the option to go keeps the
        // closing menu from taking the next click.
        tap(field + ".trigger");
        const QString option = field + ".option." + QString::number(index);
        tap(option);
        QTRY_VERIFY(absent(option));
    }

    // The placeholder lets a QCOMPARE fail with a readable value instead of a null pointer being
    // followed.
    QString textOf(const QString& name) {
        QQuickItem* item = shown(name);
        return item ? item->property("text").toString() : QStringLiteral("<not shown>");
    }

    // The three widths cover each mix of layouts the tests tell apart: 420 has cards and the
    // filter panel, 860 the grid but still the panel, 1280 the grid and the filter bar.
    static void widths() {
        QTest::addColumn<int>("width");
        QTest::newRow("compact") << 420;
        QTest::newRow("tablet") << 860;
        QTest::newRow("wide") << 1280;
    }

    // Answers with the page and size the query asked for. The row ids carry the page and the row's
    // index in the whole history: with 10 per page, page 2 starts at a-2-10.
    static AnalysisStatePage pageOf(const AnalysisStateQuery& q, int total) {
        return historyPage(q.page(), q.pageSize(), total);
    }

private slots:
    // The style has to be chosen before any QML that uses Qt Quick Controls is loaded, hence once,
    // ahead of all tests.
    void initTestCase() { QQuickStyle::setStyle(QStringLiteral("Basic")); }
    // Runs before each data row too, so no query, held answer or recorded call carries over from
    // one width to the next.
    void init() { m_f = std::make_unique<Fixture>(); }
    void cleanup() {
        m_window.reset();
        m_engine.reset();
        m_f.reset();
    }

    void emptyHistoryShowsTheFirstAnalysisNotice_data() { widths(); }
    void emptyHistoryShowsTheFirstAnalysisNotice() {
        QFETCH(int, width);
        mount(width);
        QVERIFY(shown("analysis.empty_notice"));
        QVERIFY(shown("scan_actions.analysis_button"));
        QVERIFY(absent("scan_results.card"));
        // Nothing can be scheduled before a first analysis.
        QVERIFY(absent("scan_actions.schedule_button"));
    }

    void loadErrorThenTryAgain_data() { widths(); }
    void loadErrorThenTryAgain() {
        QFETCH(int, width);
        // The failure is set before mounting so that the very first load hits it; the retry below
        // then finds a history of three rows, the last being a-1-2.
        m_f->history->fail = true;
        mount(width);
        QVERIFY(shown("scan_results.load_error"));
        QCOMPARE(find(m_window.get(), "scan_results.load_error")->property("text").toString(),
                 QString("Couldn't load the analysis history"));
        m_f->history->fail = false;
        m_f->history->pageFor = [](const AnalysisStateQuery& q) { return pageOf(q, 3); };
        tap("scan_results.retry_button");
        QVERIFY(shown("data_table.scan_results.row.a-1-2"));
        QVERIFY(absent("scan_results.load_error"));
    }

    void pendingModulesShowTheSurveyNotice_data() { widths(); }
    void pendingModulesShowTheSurveyNotice() {
        QFETCH(int, width);
        m_f->pendingModules->value = true;
        mount(width);
        QVERIFY(shown("survey_pending.notice"));
        QVERIFY(shown("survey_pending.go_to_questionnaires_button"));
        QVERIFY(absent("scan_actions.analysis_button"));
    }

    // A page of 5 rows with the pager: page buttons, the total, the sizes that fit, and a
    // go-to past the end lands on the last page.
    void fiveRowPageWithThePager_data() { widths(); }
    void fiveRowPageWithThePager() {
        QFETCH(int, width);
        m_f->history->pageFor = [](const AnalysisStateQuery& q) { return pageOf(q, 12); };
        // Set before mounting so that the first request already asks for 5 rows. 12 results then
        // make 3 pages, which is why button 3 exists and button 4 does not.
        m_f->container->notifier(analysisQueryProvider).set(AnalysisStateQuery(1, 5));
        mount(width);
        for (int i = 0; i < 5; ++i) {
            QVERIFY(shown(QStringLiteral("data_table.scan_results.row.a-1-%1").arg(i)));
        }
        QVERIFY(absent("data_table.scan_results.row.a-1-5"));
        QVERIFY(shown("scan_results.pagination.root"));
        QVERIFY(shown("scan_results.pagination.page_button.3"));
        QVERIFY(absent("scan_results.pagination.page_button.4"));
        QCOMPARE(textOf("scan_results.pagination.total"), QString("/12 results"));
        const QVariant sizes =
            find(m_window.get(), "scan_results.pagination.page_size")->property("values");
        // The QML property holds a JavaScript array, so it is unwrapped through QJSValue before it
        // can be compared with a C++ list.
        QCOMPARE(sizes.value<QJSValue>().toVariant().toList(), (QVariantList{5, 10}));
        // Compact cards on the narrow layout, a grid with its header otherwise.
        QCOMPARE(absent("data_table.header_row"), width < 760);

        // Entering 9 with only 3 pages has to end at page 3 in the query itself. Two pages of 5
        // come before it, so its first row is a-3-10.
        tap("scan_results.pagination.go_to_input");
        QTest::keyClick(m_window.get(), Qt::Key_Backspace);
        QTest::keyClick(m_window.get(), '9');
        QTest::keyClick(m_window.get(), Qt::Key_Return);
        QTRY_COMPARE(m_f->container->read(analysisQueryProvider).page(), 3);
        QVERIFY(shown("data_table.scan_results.row.a-3-10"));
        tap("scan_results.pagination.first_page_button");
        QTRY_COMPARE(m_f->container->read(analysisQueryProvider).page(), 1);
    }

    // Paging keeps the old rows until the new page arrives; a filter change shows the filters
    // and a spinner in the table instead of rows of other filters.
    void rowsWhileAnotherPageLoads_data() { widths(); }
    void rowsWhileAnotherPageLoads() {
        QFETCH(int, width);
        m_f->history->pageFor = [](const AnalysisStateQuery& q) { return pageOf(q, 25); };
        mount(width);
        QVERIFY(shown("data_table.scan_results.row.a-1-0"));

        // While held, requests are recorded but not answered until release(), which gives the test
        // time to look at the page in between.
        m_f->history->hold = true;
        tap("scan_results.pagination.next_page_button");
        QTRY_COMPARE(m_f->history->requested.last().page(), 2);
        // The old row is already there, so shown() would pass at once; the pause gives a wrongly
        // cleared table time to appear first.
        QTest::qWait(50);
        QVERIFY(shown("data_table.scan_results.row.a-1-0"));
        QVERIFY(absent("scan_results.table_loading"));
        m_f->history->release();
        QVERIFY(shown("data_table.scan_results.row.a-2-10"));
        QVERIFY(absent("data_table.scan_results.row.a-1-0"));

        // A status filter: the wide bar applies at once, the panel on Accept.
        m_f->history->hold = true;
        // From 1024 up, the status field sits in the bar itself; below that it has to be reached
        // through the advanced panel.
        if (width >= 1024) {
            choose("scan_results.filter.status_field", 3);
        } else {
            tap("scan_results.filter.advanced");
            QVERIFY(shown("scan_results.filter.advanced_panel"));
            choose("scan_results.filter.status_field", 3);
            tap("scan_results.filter.advanced_accept_button");
        }
        QTRY_COMPARE(m_f->history->requested.last().status(), std::optional<QString>("finalized"));
        QVERIFY(shown("scan_results.table_loading"));
        QVERIFY(shown("scan_results.filters_bar"));
        QVERIFY(absent("data_table.scan_results.row.a-2-10"));
        m_f->history->release();
        // The filter change has also gone back to page 1, so the first row is a-1-0 again and not
        // a-2-10.
        QVERIFY(shown("data_table.scan_results.row.a-1-0"));
        QVERIFY(absent("scan_results.table_loading"));
    }

    void filteredEmptyKeepsTheFilters() {
        // Answers 4 rows without a status and none with one, so the empty table comes from the
        // filter and not from an empty history, which would show the first analysis notice.
        m_f->history->pageFor = [](const AnalysisStateQuery& q) {
            return pageOf(q, q.status() ? 0 : 4);
        };
        m_f->container->notifier(analysisQueryProvider)
            .set(AnalysisStateQuery(1, 10, {}, std::nullopt, std::nullopt, "error"));
        mount(1280);
        QVERIFY(shown("scan_results.filtered_empty"));
        QVERIFY(shown("scan_results.filters_bar"));
        QVERIFY(absent("analysis.empty_notice"));
        QVERIFY(absent("scan_results.pagination.root"));
    }

    // The very first analysis cannot be cancelled: the dialog's only button is a disabled
    // "Accept" while it runs; it turns enabled once the analysis completed.
    void firstAnalysisAcceptIsDisabled_data() { widths(); }
    void firstAnalysisAcceptIsDisabled() {
        QFETCH(int, width);
        mount(width);
        tap("scan_actions.analysis_button");
        QVERIFY(shown("full_analysis_confirm.modal.barrier"));
        tap("full_analysis_confirm.accept_button");
        QTRY_COMPARE(m_f->agent->calls.size(), 1);
        // The same button is kept and read again after the scan completes, so the test follows one
        // item through its change of state.
        QQuickItem* button = shown("scan_progress.action_button");
        QVERIFY(button);
        QCOMPARE(button->property("text").toString(), QString("Accept"));
        QVERIFY(!button->property("interactive").toBool());
        QCOMPARE(find(m_window.get(), "scan_progress.text")->property("text").toString(),
                 QString("Percentage: <b>0%</b>"));
        QVERIFY(absent("scan_progress.modal.close_button"));

        // The index is that of the recorded agent call; 0 is the run started above.
        m_f->agent->finish(0, ScanStatus::completed);
        QTRY_VERIFY(button->property("interactive").toBool());
        QTRY_COMPARE(find(m_window.get(), "scan_progress.text")->property("text").toString(),
                     QString("Percentage: <b>100%</b>"));
        tap("scan_progress.action_button");
        QTRY_VERIFY(absent("scan_progress.modal.barrier"));
    }

    void spanishTexts() {
        m_f->history->pageFor = [](const AnalysisStateQuery& q) { return pageOf(q, 2); };
        mount(1280, "es");
        QVERIFY(shown("data_table.scan_results.row.a-1-0"));
        QCOMPARE(textOf("scan_results.pagination.total"), QString("/2 resultados"));
        QCOMPARE(find(m_window.get(), "scan_actions.analysis_button")->property("text").toString(),
                 QString("Ejecutar análisis"));
    }

    // In the tour the list shows the sample rows and sorts them itself (the frequency column
    // too), and the sample error row shows its help without hovering.
    void tourRowsAreSortedByTheList() {
        // The tour is active before the page is built, so the sample rows are what it shows first.
        m_f->container->notifier(activeTourProvider).set(TourKind::analysis);
        mount(1280);
        QVERIFY(shown("data_table.scan_results.row.tour-auto-scanning-daily"));
        QVERIFY(shown("scan_results.error_tooltip.tour-auto-error.bubble"));
        QVERIFY(shown("scan_results.pagination.root"));
        QVERIFY(shown("data_table.scan_results.sort_button.1"));
        tap("data_table.scan_results.sort_button.1");
        // "--" (manual) sorts before the frequency names.
        QQuickItem* firstManual =
            find(m_window.get(), "data_table.scan_results.row.tour-manual-completed-1");
        QQuickItem* daily =
            find(m_window.get(), "data_table.scan_results.row.tour-auto-scanning-daily");
        // A smaller scene y is higher up in the list. Both positions are read again on each try,
        // so the check waits for the rows to move.
        QTRY_VERIFY(firstManual->mapToScene({0, 0}).y() < daily->mapToScene({0, 0}).y());
        // Sorting in the tour must stay inside the list: either no request was made at all, or the
        // last one carries no sort.
        QVERIFY(m_f->history->requested.isEmpty() ||
                m_f->history->requested.last().sort().isEmpty());
    }

    void controlledListCannotSortByFrequency() {
        m_f->history->pageFor = [](const AnalysisStateQuery& q) { return pageOf(q, 2); };
        mount(1280);
        QVERIFY(shown("data_table.scan_results.sort_button.0"));
        // Uses find() rather than absent(), as the button must not exist at all here, not merely
        // be hidden.
        QVERIFY(!find(m_window.get(), "data_table.scan_results.sort_button.1"));
        // Three clicks on one header go through ascending, descending and no sort, each read back
        // from the query rather than from the table.
        tap("data_table.scan_results.sort_button.3");
        QTRY_COMPARE(m_f->container->read(analysisQueryProvider).sort(),
                     QStringList{"endDate:asc"});
        tap("data_table.scan_results.sort_button.3");
        QTRY_COMPARE(m_f->container->read(analysisQueryProvider).sort(),
                     QStringList{"endDate:desc"});
        tap("data_table.scan_results.sort_button.3");
        QTRY_COMPARE(m_f->container->read(analysisQueryProvider).sort(), QStringList{});
    }
};

QTEST_MAIN(TstDashboardPage)
#include "tst_dashboard_page.moc"
