/*
 * Tests the two steps that lay out a matrix question's table. measureMatrixHeadings turns heading
 * texts and a font into a least width and a size for slanted drawing; matrixGeometry turns such
 * measures and the available width into the table's dimensions. The geometry rows use made-up
 * measures, so their numbers do not depend on the installed fonts, while the measuring test
 * compares with real font metrics.
 */
#include "ostrel_ui/src/questions/matrix_layout.h"

#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QTest>

#include <algorithm>
#include <cmath>

using ostrel::ui::MatrixGeometry;
using ostrel::ui::MatrixHeadingMeasure;

// addColumn and QFETCH need their types known to Qt's meta-type system. The macro has to stand
// outside any namespace.
Q_DECLARE_METATYPE(QList<MatrixHeadingMeasure>)
Q_DECLARE_METATYPE(MatrixGeometry)

namespace {

QList<MatrixHeadingMeasure> horizontal(const QList<qreal>& minWidths) {
    QList<MatrixHeadingMeasure> out;
    for (const qreal width : minWidths) {
        out.append({width, QSizeF(150, 17)});
    }
    return out;
}

// The least width is fixed at 40, which stays under the 80 minimum even with 12 added, so the
// results follow from the diagonal sizes.
QList<MatrixHeadingMeasure> diagonal(const QList<QSizeF>& sizes) {
    QList<MatrixHeadingMeasure> out;
    for (const QSizeF& size : sizes) {
        out.append({40, size});
    }
    return out;
}

QList<QSizeF> repeated(QSizeF size, int count) {
    return QList<QSizeF>(count, size);
}

} // namespace

// The matrix table's geometry: how wide the columns are, how much room the headings take and
// when the table has to scroll sideways.
class TstMatrixLayout : public QObject {
    Q_OBJECT

private slots:
    void geometry_data() {
        QTest::addColumn<QList<MatrixHeadingMeasure>>("headings");
        QTest::addColumn<qreal>("available");
        QTest::addColumn<MatrixGeometry>("expected");
        // {diagonal, columnWidth, headerHeight, extraRoom, rowTextWidth, tableWidth, scrolls}
        QTest::newRow("short headings: columns no narrower than 80")
            << horizontal({30, 42.3}) << qreal(600)
            << MatrixGeometry{false, 80, 0, 0, 440, 600, false};
        QTest::newRow("widest heading rounded up plus 12")
            << horizontal({100.2, 20, 20}) << qreal(700)
            << MatrixGeometry{false, 113, 0, 0, 361, 700, false};
        // The 300 heading is held at 160, so four columns take 640. That leaves 60 for the row
        // text, which gets at least 160, and 160 + 640 = 800 is more than 700.
        QTest::newRow("long heading: no wider than 160, then the table scrolls")
            << horizontal({300, 10, 10, 10}) << qreal(700)
            << MatrixGeometry{false, 160, 0, 0, 160, 800, true};
        QTest::newRow("exact fit does not scroll")
            << horizontal({68, 10, 10, 10}) << qreal(480)
            << MatrixGeometry{false, 80, 0, 0, 160, 480, false};
        QTest::newRow("one pixel short scrolls") << horizontal({68, 10, 10, 10}) << qreal(479)
                                                 << MatrixGeometry{false, 80, 0, 0, 160, 480, true};
        // Turned by 45 degrees, a 150 by 17 box is (150 + 17) * 0.7071 = 118.1 high, so 119. From
        // the middle of its column it reaches (150 + 8.5) * 0.7071 = 112.1 to the right, 72.1 past
        // the column's own half of 40, so 73.
        QTest::newRow("five columns: diagonal headings and overhang")
            << diagonal(repeated({150, 17}, 5)) << qreal(1000)
            << MatrixGeometry{true, 80, 119, 73, 527, 1000, false};
        QTest::newRow("diagonal: the overhang counts towards the fit")
            << diagonal(repeated({150, 17}, 5)) << qreal(632)
            << MatrixGeometry{true, 80, 119, 73, 160, 633, true};
        // Text 60 high needs 60 * 1.4142 = 84.9 across on the slant; the expected 93 is that
        // rounded up plus 8. Columns, overhang and row text make 558 + 81 + 160 = 799.
        QTest::newRow("tall headings widen the columns")
            << diagonal(repeated({150, 60}, 6)) << qreal(760)
            << MatrixGeometry{true, 93, 149, 81, 160, 799, true};
        // The first heading ends (700 + 8.5) * 0.7071 = 501 to the right of its column's middle.
        // Half a column and four more cover 40 + 320 = 360, which leaves 141.
        QTest::newRow("a long first heading reaches past the last column")
            << diagonal({{700, 17}, {150, 17}, {150, 17}, {150, 17}, {150, 17}}) << qreal(1000)
            << MatrixGeometry{true, 80, 507, 141, 459, 1000, false};
        QTest::newRow("short diagonal headings need no extra room")
            << diagonal(repeated({40, 17}, 5)) << qreal(1000)
            << MatrixGeometry{true, 80, 41, 0, 600, 1000, false};
    }

    void geometry() {
        QFETCH(QList<MatrixHeadingMeasure>, headings);
        QFETCH(qreal, available);
        QFETCH(MatrixGeometry, expected);
        const MatrixGeometry actual = ostrel::ui::matrixGeometry(headings, available);
        QCOMPARE(actual.diagonal, expected.diagonal);
        QCOMPARE(actual.columnWidth, expected.columnWidth);
        QCOMPARE(actual.headerHeight, expected.headerHeight);
        QCOMPARE(actual.extraRoom, expected.extraRoom);
        QCOMPARE(actual.rowTextWidth, expected.rowTextWidth);
        QCOMPARE(actual.tableWidth, expected.tableWidth);
        QCOMPARE(actual.scrolls, expected.scrolls);
    }

    // A heading's least width is its widest word; laid out for the diagonal it wraps at 150
    // unless a word is wider, and keeps one line when it fits.
    void measuring() {
        QFont font = QGuiApplication::font();
        font.setPixelSize(13);
        const QFontMetricsF metrics(font);
        const QString longHeading =
            QStringLiteral("Only when someone else asks me to do it at work");
        const QString longWord = QStringLiteral("Pneumonoultramicroscopicsilicovolcanoconiosis");
        const auto measures = ostrel::ui::measureMatrixHeadings(
            {QStringLiteral("Almost always"), longHeading, longWord}, font);
        QCOMPARE(measures.size(), 3);

        const qreal line = measures[0].diagonalSize.height();
        const qreal widestWord = std::max(metrics.horizontalAdvance(QStringLiteral("Almost")),
                                          metrics.horizontalAdvance(QStringLiteral("always")));
        QVERIFY(qAbs(measures[0].minWidth - widestWord) < 0.5);
        QVERIFY(qAbs(measures[0].diagonalSize.width() -
                     metrics.horizontalAdvance(QStringLiteral("Almost always"))) < 1.5);

        // Makes sure the heading really is too long for one line in this font; otherwise the
        // wrapping checks below would prove nothing.
        QVERIFY(metrics.horizontalAdvance(longHeading) > 150);
        QVERIFY(measures[1].diagonalSize.width() <= 150);
        QVERIFY(measures[1].diagonalSize.height() >= 2 * line);

        QCOMPARE(measures[2].diagonalSize.width(), std::ceil(measures[2].minWidth));
        QVERIFY(measures[2].minWidth > 150);
        QCOMPARE(measures[2].diagonalSize.height(), line);
    }
};

QTEST_MAIN(TstMatrixLayout)

#include "tst_matrix_layout.moc"
