// The pager's page buttons, go-to clamping, arrows and page-size options.

#include "ostrel_core/dashboard/pagination.h"

#include <QTest>

using namespace ostrel;

namespace {

// "1 2 3 ··· 20" for readable tables.
QString render(const QList<PageItem>& items) {
    // Turns the items into one string, so a failed row prints the whole pager. An empty list joins
    // to an empty string, which the rows without pages expect.
    QStringList parts;
    for (const auto& item : items) {
        // An ellipsis item is drawn as the sign alone; its page number is not read.
        parts << (item.isEllipsis() ? pageEllipsis.toString() : QString::number(item.page));
    }
    return parts.join(QLatin1Char(' '));
}

} // namespace

// The tables cover free functions that work out the pager's state from plain numbers, so no widget
// is created. PageSizeOptions is the exception that keeps state: it remembers the sizes it was
// told about, and its test builds a new one for each row.
class TestPagination : public QObject {
    Q_OBJECT

private slots:
    void pageItems_data() {
        QTest::addColumn<int>("window");
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("expected");
        QTest::newRow("first of 20") << 7 << 1 << 20 << "1 2 3 4 5 6 ··· 20";
        // The window starts at the current page. Pages 13 to 19 would not reach 20, so the seventh
        // place goes to the ellipsis and the last page is added after it.
        QTest::newRow("13 of 20") << 7 << 13 << 20 << "13 14 15 16 17 18 ··· 20";
        // 14 + 7 - 1 is 20, so the window ends on the last page and needs no ellipsis. Later pages
        // keep this same window, as the next row shows for 20.
        QTest::newRow("14 of 20: the tail fits") << 7 << 14 << 20 << "14 15 16 17 18 19 20";
        QTest::newRow("last of 20") << 7 << 20 << 20 << "14 15 16 17 18 19 20";
        QTest::newRow("fewer pages than the window") << 7 << 2 << 5 << "1 2 3 4 5";
        QTest::newRow("exactly the window") << 7 << 1 << 7 << "1 2 3 4 5 6 7";
        // The ellipsis stands even for a single hidden page, here 7.
        QTest::newRow("one more than the window") << 7 << 1 << 8 << "1 2 3 4 5 6 ··· 8";
        QTest::newRow("compact window") << 3 << 1 << 10 << "1 2 ··· 10";
        QTest::newRow("compact near the end") << 3 << 8 << 10 << "8 9 10";
        QTest::newRow("single page") << 7 << 1 << 1 << "1";
        QTest::newRow("no pages") << 7 << 1 << 0 << "";
        QTest::newRow("negative count") << 7 << 1 << -3 << "";
        QTest::newRow("current below 1 clamps") << 3 << 0 << 10 << "1 2 ··· 10";
        // 99 is first brought down to 10, then the window slides back to start at 8 so that it
        // stays full.
        QTest::newRow("current above count clamps") << 3 << 99 << 10 << "8 9 10";
    }
    void pageItems() {
        QFETCH(int, window);
        QFETCH(int, current);
        QFETCH(int, count);
        QTEST(render(buildPageItems(window, current, count)), "expected");
    }

    void windowByLayout() {
        // These are the window sizes that the pageItems() rows pass by hand; if they change, those
        // rows no longer show what the pager draws.
        QCOMPARE(pageItemWindow(true), 7);
        QCOMPARE(pageItemWindow(false), 3);
    }

    // -1: nothing is reported.
    void goTo_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("totalPages");
        QTest::addColumn<int>("reported");
        // Two stages are tested together: the text has to parse as a whole number, then the number
        // is clamped and reported if it differs from the current page. A failure of either stage
        // reads as -1, which no clamped page can be.
        QTest::newRow("a page") << "3" << 1 << 5 << 3;
        QTest::newRow("spaces trimmed") << "  4 " << 1 << 5 << 4;
        QTest::newRow("0 clamps to the first page") << "0" << 3 << 5 << 1;
        // Clamping comes before the comparison: 0 becomes 1, which is already the current page.
        QTest::newRow("0 on the first page reports nothing") << "0" << 1 << 5 << -1;
        QTest::newRow("negative clamps to 1") << "-2" << 2 << 5 << 1;
        QTest::newRow("above the last clamps to it") << "99" << 1 << 5 << 5;
        QTest::newRow("above the last while on it") << "99" << 5 << 5 << -1;
        QTest::newRow("the current page") << "2" << 2 << 5 << -1;
        // The value is beyond the int range, yet it has to count as a large number and not as
        // unreadable text.
        QTest::newRow("too large for an int clamps to the last") << "99999999999" << 1 << 5 << 5;
        // With no pages the upper bound is still 1, so 7 becomes 1 and is reported because the
        // current page is 3.
        QTest::newRow("no pages: only page 1") << "7" << 3 << 0 << 1;
        QTest::newRow("empty does nothing") << "" << 2 << 5 << -1;
        QTest::newRow("letters do nothing") << "abc" << 2 << 5 << -1;
        QTest::newRow("a fraction does nothing") << "3.5" << 2 << 5 << -1;
        QTest::newRow("inner space does nothing") << "1 2" << 2 << 5 << -1;
    }
    void goTo() {
        QFETCH(QString, text);
        QFETCH(int, current);
        QFETCH(int, totalPages);
        QFETCH(int, reported);
        std::optional<int> result;
        // Text that does not parse leaves the result empty, and goToPage() is not called.
        if (const auto page = parseGoToPage(text)) {
            result = goToPage(*page, current, totalPages);
        }
        QCOMPARE(result.value_or(-1), reported);
    }

    void navigation_data() {
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("totalPages");
        QTest::addColumn<PagerNavigation>("expected");
        // In these rows the first two flags are true when the current page is above 1, the last
        // two when it is below the page count.
        QTest::newRow("only page") << 1 << 1 << PagerNavigation{false, false, false, false};
        QTest::newRow("first of five") << 1 << 5 << PagerNavigation{false, false, true, true};
        QTest::newRow("middle") << 3 << 5 << PagerNavigation{true, true, true, true};
        QTest::newRow("last") << 5 << 5 << PagerNavigation{true, true, false, false};
        // Page 1 differs from a count of 0 but is not below it, so a plain "not the last page"
        // test would wrongly enable the forward arrows.
        QTest::newRow("no pages: next and last disabled")
            << 1 << 0 << PagerNavigation{false, false, false, false};
    }
    void navigation() {
        QFETCH(int, current);
        QFETCH(int, totalPages);
        QTEST(pagerNavigation(current, totalPages), "expected");
    }

    void pageSizeOptions_data() {
        QTest::addColumn<QList<int>>("options");
        QTest::addColumn<QList<int>>("shownSizes");
        QTest::addColumn<int>("total");
        QTest::addColumn<QList<int>>("visible");
        // 7 results would not fill a page of 10, but 10 has been in use and so stays; 20 is
        // neither in use nor reached.
        QTest::newRow("7 results at 10: 20 is hidden")
            << QList<int>{5, 10, 20} << QList<int>{10} << 7 << QList<int>{5, 10};
        QTest::newRow("20 stays once it was the page size")
            << QList<int>{5, 10, 20} << QList<int>{10, 20} << 7 << QList<int>{5, 10, 20};
        QTest::newRow("the smallest always shows")
            << QList<int>{5, 10, 20} << QList<int>{} << 0 << QList<int>{5};
        // Reaching the size exactly is enough: 20 results make 20 visible although it was never
        // noted.
        QTest::newRow("enough results for all")
            << QList<int>{5, 10, 20} << QList<int>{10} << 20 << QList<int>{5, 10, 20};
        QTest::newRow("options sorted and distinct")
            << QList<int>{20, 5, 10, 5} << QList<int>{5} << 100 << QList<int>{5, 10, 20};
    }
    void pageSizeOptions() {
        QFETCH(QList<int>, options);
        QFETCH(QList<int>, shownSizes);
        QFETCH(int, total);
        PageSizeOptions sizes(options);
        for (int size : shownSizes) {
            // Sizes have to be noted before visible() is asked, since a noted size stays visible
            // however few results there are.
            sizes.noteShown(size);
        }
        QTEST(sizes.visible(total), "visible");
    }
};

// Needs no display, as the pager logic is tested without widgets.
QTEST_GUILESS_MAIN(TestPagination)
#include "tst_pagination.moc"
