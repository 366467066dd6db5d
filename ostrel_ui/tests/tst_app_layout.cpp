/*
 * Checks the decisions that depend on window width and text scale. The tests are data-driven: a
 * slot ending in _data fills rows, and the slot of the same name runs once for each of them.
 */
#include "ostrel_ui/src/app_layout.h"
#include "ostrel_ui/src/utils/app_platform.h"

#include <QTest>

using namespace ostrel::ui;

class TstAppLayout : public QObject {
    Q_OBJECT

private slots:
    void breakpoints_data() {
        QTest::addColumn<qreal>("width");
        QTest::addColumn<QString>("sizeClass");
        QTest::newRow("320") << 320.0 << "compact";
        QTest::newRow("759") << 759.0 << "compact";
        // Rounding this width would give 760 and the wrong class, so the comparison must use the
        // fraction.
        QTest::newRow("759.5") << 759.5 << "compact";
        QTest::newRow("760") << 760.0 << "tablet";
        QTest::newRow("1023") << 1023.0 << "tablet";
        QTest::newRow("1024") << 1024.0 << "expanded";
        QTest::newRow("1920") << 1920.0 << "expanded";
    }

    void breakpoints() {
        QFETCH(qreal, width);
        QFETCH(QString, sizeClass);
        AppLayout layout;
        QCOMPARE(layout.sizeClass(width), sizeClass);
        // One predicate at most may hold for a width, and it has to agree with the class name.
        QCOMPARE(layout.isCompact(width), sizeClass == "compact");
        QCOMPARE(layout.isTablet(width), sizeClass == "tablet");
        QCOMPARE(layout.isExpanded(width), sizeClass == "expanded");
    }

    void topBarCompact_data() {
        QTest::addColumn<qreal>("width");
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<bool>("compact");
        const QStringList four{"Questionnaires", "Rewards", "Analysis", "About"};
        // This row and the next have no labels, so their different results come from the width
        // alone.
        QTest::newRow("narrow window") << 599.0 << QStringList{} << true;
        QTest::newRow("no labels at 700") << 700.0 << QStringList{} << false;
        QTest::newRow("four labels fit wide") << 1400.0 << four << false;
        QTest::newRow("four labels too wide for tablet") << 900.0 << four << true;
        // At 1100 the window is already in the expanded class, yet the bar must be compact: the
        // label widths decide too.
        QTest::newRow("long labels")
            << 1100.0 << QStringList{QString(60, 'W'), QString(60, 'W')} << true;
    }

    void topBarCompact() {
        QFETCH(qreal, width);
        QFETCH(QStringList, labels);
        QFETCH(bool, compact);
        QCOMPARE(topBarNeedsCompact(width, labels), compact);
    }

    void textScaleClamp_data() {
        QTest::addColumn<qreal>("system");
        QTest::addColumn<qreal>("clamped");
        QTest::newRow("normal") << 1.0 << 1.0;
        QTest::newRow("at limit") << 1.3 << 1.3;
        QTest::newRow("above") << 2.0 << 1.3;
        QTest::newRow("smaller kept") << 0.9 << 0.9;
        // Zero is not a usable scale, so it falls back to 1.0 rather than giving text without
        // size.
        QTest::newRow("nonsense") << 0.0 << 1.0;
    }

    void textScaleClamp() {
        QFETCH(qreal, system);
        QFETCH(qreal, clamped);
        QCOMPARE(clampTextScale(system), clamped);
    }
};

QTEST_MAIN(TstAppLayout)
#include "tst_app_layout.moc"
