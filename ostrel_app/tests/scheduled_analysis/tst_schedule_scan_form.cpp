// The schedule dialog's selections, driven through ScheduleScanForm as QML drives it, and the
// frequency labels in both languages.

#include "ostrel_app/features/scheduled_analysis/schedule_apply.h"
#include "ostrel_app/features/scheduled_analysis/schedule_scan_form.h"
#include "ostrel_ui/src/translations.h"

#include <QTest>

using namespace ostrel;

namespace {

// Drives ScheduleScanForm with small text scripts and compares the selections and the confirm
// state it ends up with. Each table row gives the stored schedules, the steps, and the expected
// result; the test loads the schedules first, because they set the state that later changes are
// measured against, and then performs the steps. Further tests check the values shown for unticked
// frequencies and the labels in two languages. The maps built here serve as both input and
// expectation, with weekday 0 for frequencies that have no weekday.
QVariantMap schedule(const char* frequency, int hour, int minute, int weekday = 0) {
    return {{"frequency", frequency}, {"hour", hour}, {"minute", minute}, {"weekday", weekday}};
}

// Steps separated by ";": "toggle:<frequency>", "hour:<h>", "minute:<m>",
// "weekday:<frequency>:<d>".
void perform(ScheduleScanForm& form, const QString& script) {
    // Skipping empty parts makes an empty script mean no steps. Otherwise "" would yield one empty
    // step and end in the failure branch.
    const QStringList steps = script.split(';', Qt::SkipEmptyParts);
    for (const QString& step : steps) {
        const QStringList parts = step.split(':');
        if (parts[0] == "toggle") {
            // A toggle flips the tick, so naming the same frequency twice restores it.
            form.toggle(parts[1]);
        } else if (parts[0] == "hour") {
            form.setDailyHour(parts[1].toInt());
        } else if (parts[0] == "minute") {
            form.setDailyMinute(parts[1].toInt());
        } else if (parts[0] == "weekday") {
            // The only step with two arguments: "weekday:biweekly:6" splits into the name, the
            // frequency in parts[1] and the day in parts[2].
            form.setWeekday(parts[1], parts[2].toInt());
        } else {
            // QFAIL records the failure and returns from this helper only; the calling test still
            // goes on to its own comparisons.
            QFAIL(qPrintable("unknown step " + step));
        }
    }
}

} // namespace

// The translations object is shared by all the tests in the class, so a test that depends on the
// language has to set it itself.
class TstScheduleScanForm : public QObject {
    Q_OBJECT

    ui::Translations m_translations{nullptr};

private slots:
    void selections_data() {
        QTest::addColumn<QVariantList>("current");
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QVariantList>("selections");
        // True when the selections differ from those the form opened with, not from the stored
        // maps. A weekly schedule stored at 18:30 opens as 09:00 and still counts as unchanged.
        QTest::addColumn<bool>("canConfirm");

        const QVariantList none;
        // The time differs from 09:00 on purpose, so the rows using it show that only the weekday
        // is taken over from a stored weekly schedule.
        const QVariantList weeklyWednesday = {schedule("weekly", 18, 30, 3)};
        // The daily time has a distinct, non-zero hour and minute, so a row that edits one of them
        // also shows whether the other survived.
        const QVariantList dailyAndMonthly = {schedule("daily", 7, 5), schedule("monthly", 9, 0)};

        QTest::newRow("nothing ticked, nothing changed") << none << "" << none << false;
        QTest::newRow("daily untouched is 00:00")
            << none << "toggle:daily" << QVariantList{schedule("daily", 0, 0)} << true;
        QTest::newRow("monthly is 09:00 without weekday")
            << none << "toggle:monthly" << QVariantList{schedule("monthly", 9, 0)} << true;
        QTest::newRow("weekly without weekday is Monday 09:00")
            << none << "toggle:weekly" << QVariantList{schedule("weekly", 9, 0, 1)} << true;
        QTest::newRow("biweekly on its chosen weekday")
            << none << "toggle:biweekly;weekday:biweekly:6"
            << QVariantList{schedule("biweekly", 9, 0, 6)} << true;
        // Opening shows the stored weekday; the stored 18:30 comes back as 09:00.
        QTest::newRow("weekly on Wednesday opens ticked and unchanged")
            << weeklyWednesday << "" << QVariantList{schedule("weekly", 9, 0, 3)} << false;
        QTest::newRow("keeping weekly and adding daily")
            << weeklyWednesday << "toggle:daily"
            << QVariantList{schedule("daily", 0, 0), schedule("weekly", 9, 0, 3)} << true;
        // An empty list can be confirmed here because schedules existed at opening. The first row
        // has the same empty result but nothing to change, so it can't be confirmed.
        QTest::newRow("unticking everything gives an empty list")
            << dailyAndMonthly << "toggle:daily;toggle:monthly" << none << true;
        QTest::newRow("hour keeps the minute")
            << dailyAndMonthly << "hour:20"
            << QVariantList{schedule("daily", 20, 5), schedule("monthly", 9, 0)} << true;
        QTest::newRow("minute keeps the hour")
            << dailyAndMonthly << "minute:45"
            << QVariantList{schedule("daily", 7, 45), schedule("monthly", 9, 0)} << true;
        // Passing through 08:05 leaves no trace: the state is compared by value, and 07:05 equals
        // the opening time.
        QTest::newRow("back to the opening time disables Schedule")
            << dailyAndMonthly << "hour:8;hour:7" << dailyAndMonthly << false;
        // Unticking must not reset the time. The second toggle brings back 07:05, not the 00:00 of
        // a daily schedule that was never set.
        QTest::newRow("unticked and ticked again keeps the time")
            << dailyAndMonthly << "toggle:daily;toggle:daily" << dailyAndMonthly << false;
        QTest::newRow("a weekday of an unticked frequency changes nothing")
            << none << "weekday:biweekly:5;hour:6" << none << false;
        // Day 5 is stored while biweekly is unticked and replaces the default of 1 once it is
        // ticked.
        QTest::newRow("but is remembered when it is ticked")
            << none << "weekday:biweekly:5;toggle:biweekly"
            << QVariantList{schedule("biweekly", 9, 0, 5)} << true;
        QTest::newRow("dialog order, whatever the ticking order")
            << none << "toggle:monthly;toggle:biweekly;toggle:daily;toggle:weekly"
            << QVariantList{schedule("daily", 0, 0), schedule("weekly", 9, 0, 1),
                            schedule("biweekly", 9, 0, 1), schedule("monthly", 9, 0)}
            << true;
        // 24, 60 and 8 each lie one past the last accepted value, and daily has no weekday to set.
        // The earlier values stay; nothing is clamped.
        QTest::newRow("out-of-range values are ignored")
            << dailyAndMonthly << "hour:24;minute:60;weekday:weekly:8;weekday:daily:2"
            << dailyAndMonthly << false;
        // Names are case-sensitive, so "Daily" is as unknown as "hourly".
        QTest::newRow("unknown frequency names are ignored")
            << none << "toggle:hourly;toggle:Daily" << none << false;
    }

    void selections() {
        QFETCH(QVariantList, current);
        QFETCH(QString, steps);
        ScheduleScanForm form;
        // Has to come before the steps, as it sets both the ticks and the baseline for canConfirm.
        form.setCurrentSchedules(current);
        perform(form, steps);
        QTEST(form.selections(), "selections");
        QTEST(form.canConfirm(), "canConfirm");
    }

    // What the drop-downs show, including for frequencies that are not ticked.
    void shownValues() {
        ScheduleScanForm form;
        // Before any schedules are loaded the form already shows usable defaults: midnight for
        // daily and day 1, Monday, for both weekday lists.
        QCOMPARE(form.dailyHour(), 0);
        QCOMPARE(form.dailyMinute(), 0);
        QCOMPARE(form.weeklyWeekday(), 1);
        QCOMPARE(form.biweeklyWeekday(), 1);
        form.setCurrentSchedules({schedule("daily", 7, 5), schedule("weekly", 9, 0, 3)});
        QCOMPARE(form.ticked(), (QStringList{"daily", "weekly"}));
        QCOMPARE(form.dailyHour(), 7);
        QCOMPARE(form.dailyMinute(), 5);
        QCOMPARE(form.weeklyWeekday(), 3);
        // Loading a weekly schedule for day 3 must not spill over into the biweekly weekday, which
        // keeps its default.
        QCOMPARE(form.biweeklyWeekday(), 1);
        QCOMPARE(form.twoDigits(7), QStringLiteral("07"));
        QCOMPARE(form.hours().size(), 24);
        QCOMPARE(form.minutes().size(), 60);
        // Days run from 1 to 7 starting with Monday, so 0 is free to mean no weekday.
        QCOMPARE(form.weekdays(), (QVariantList{1, 2, 3, 4, 5, 6, 7}));
    }

    // Covers each of the four frequencies in both languages. The language is a column, so no row
    // relies on what the row before it left set.
    void frequencyLabels_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("frequency");
        QTest::addColumn<QString>("label");
        QTest::newRow("en daily") << "en"
                                  << "daily"
                                  << "Daily";
        QTest::newRow("en weekly") << "en"
                                   << "weekly"
                                   << "Weekly";
        QTest::newRow("en biweekly") << "en"
                                     << "biweekly"
                                     << "Biweekly";
        QTest::newRow("en monthly") << "en"
                                    << "monthly"
                                    << "Monthly";
        QTest::newRow("es daily") << "es"
                                  << "daily"
                                  << "A diario";
        QTest::newRow("es weekly") << "es"
                                   << "weekly"
                                   << "Semanal";
        QTest::newRow("es biweekly") << "es"
                                     << "biweekly"
                                     << "Bisemanal";
        QTest::newRow("es monthly") << "es"
                                    << "monthly"
                                    << "Mensual";
    }

    void frequencyLabels() {
        QFETCH(QString, language);
        QFETCH(QString, frequency);
        // Must precede both lookups, since the labels follow the language that is currently set.
        m_translations.setLanguage(language);
        QTEST(scanFrequencyLabel(scanFrequencyFromString(frequency)), "label");
        // A fresh form with no schedules is enough for a label, and it has to agree with the free
        // function checked above.
        QTEST(ScheduleScanForm().frequencyLabel(frequency), "label");
    }
};

// No window system is needed, as the form is called directly from C++. The moc include below is
// required because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TstScheduleScanForm)
#include "tst_schedule_scan_form.moc"
