// The rules of the questionnaire and module lists, as tables: which module may be opened, what
// a wave's progress counts, what a wave card offers and which waves are listed.

#include "ostrel_core/survey/survey_lists.h"

#include <QTest>

using namespace ostrel::survey;

namespace {

// Modules written as space-separated codes: "c" completed, "o" open, "x" excluded, "X" excluded
// and completed; a trailing "+" or "-" is the service's `accessible` flag.
QList<QuestionnaireModuleSummary> modules(const QString& codes) {
    QList<QuestionnaireModuleSummary> list;
    // Skipping empty parts makes "" an empty list; otherwise it would yield one open module.
    for (const QString& code : codes.split(u' ', Qt::SkipEmptyParts)) {
        QuestionnaireModuleSummary module;
        module.id = QString::number(list.size() + 1);
        // The test is case-sensitive, and "X" appears in both lines on purpose: it sets completed
        // here and excluded below, while "x" sets only the latter.
        module.completed = code.startsWith(u'c') || code.startsWith(u'X');
        module.excluded = code.startsWith(u'x') || code.startsWith(u'X');
        // With neither sign the member keeps its default, a third state in which the order of the
        // modules decides. The tables tell it apart from "-": "c o o" opens the second module, "c
        // o- o" does not.
        if (code.endsWith(u'+')) {
            module.accessible = true;
        } else if (code.endsWith(u'-')) {
            module.accessible = false;
        }
        list.append(module);
    }
    return list;
}

// One digit per module lets a single comparison check both length and content, and a failure shows
// the whole pattern, such as "010".
QString flags(const QList<bool>& values) {
    QString out;
    for (bool value : values) {
        out += value ? u'1' : u'0';
    }
    return out;
}

QuestionnaireSummary wave(const QString& id, bool completed, bool expired, bool notApplicable,
                          bool modified = false) {
    QuestionnaireSummary summary;
    summary.id = id;
    summary.completed = completed;
    summary.expired = expired;
    summary.notApplicable = notApplicable;
    summary.hasModifiedQuestions = modified;
    return summary;
}

} // namespace

// Lets waveCard_data store whole waves as a column.
Q_DECLARE_METATYPE(ostrel::survey::QuestionnaireSummary)

class TstSurveyLists : public QObject {
    Q_OBJECT

private slots:
    void moduleAccess_data() {
        QTest::addColumn<QString>("modules");
        // Zero-based position, with -1 when no module is left to answer.
        QTest::addColumn<int>("firstOpen");
        QTest::addColumn<QString>("access");

        QTest::newRow("in order: only the first open one") << "c o o" << 1 << "010";
        // The flag opens the third module in addition; the first open one is still at 1.
        QTest::newRow("the service opens a later one") << "c o o+" << 1 << "011";
        QTest::newRow("the service reopens a completed one") << "c+ o" << 1 << "11";
        // The closed module still counts as the first open one, so the position stays 1 and the
        // module after it does not move up: nothing can be opened.
        QTest::newRow("the service closes the first open one") << "c o- o" << 1 << "000";
        // Exclusion is stronger than the service's flag, and the search for the first open module
        // passes over it.
        QTest::newRow("excluded is skipped, never opened") << "x+ o o" << 1 << "010";
        QTest::newRow("excluded and completed") << "X c o" << 2 << "001";
        QTest::newRow("nothing left to answer") << "c x c" << -1 << "000";
        QTest::newRow("first of all") << "o o" << 0 << "10";
        QTest::newRow("no modules") << "" << -1 << "";
    }
    void moduleAccess() {
        QFETCH(QString, modules);
        QFETCH(int, firstOpen);
        QFETCH(QString, access);
        // The fetched variable `modules` hides the helper of that name, and inside this slot
        // `moduleAccess` means the slot itself, so both calls need their qualifiers.
        const QList<QuestionnaireModuleSummary> list = ::modules(modules);
        QCOMPARE(firstOpenModule(list), firstOpen);
        QCOMPARE(flags(ostrel::survey::moduleAccess(list)), access);
    }

    void waveProgress_data() {
        QTest::addColumn<QString>("modules");
        QTest::addColumn<int>("done");
        QTest::addColumn<int>("total");
        QTest::addColumn<bool>("complete");

        // Excluded modules count as done and stay in the total: 2 completed plus 1 excluded make 3
        // of 5.
        QTest::newRow("2 of 5 completed, 1 excluded") << "c o x c o" << 3 << 5 << false;
        // "X" is completed and excluded but counts once, giving 3 and not 4.
        QTest::newRow("completed or excluded: all done") << "c x X" << 3 << 3 << true;
        QTest::newRow("accessible counts for nothing") << "o+ c" << 1 << 2 << false;
        // Done equals total at 0 of 0, so comparing the two is not enough; an empty wave needs its
        // own check.
        QTest::newRow("no modules is not complete") << "" << 0 << 0 << false;
    }
    void waveProgress() {
        QFETCH(QString, modules);
        QFETCH(int, done);
        QFETCH(int, total);
        QFETCH(bool, complete);
        const WaveProgress progress = ostrel::survey::waveProgress(::modules(modules));
        QCOMPARE(progress.done, done);
        QCOMPARE(progress.total, total);
        QCOMPARE(progress.complete(), complete);
    }

    void moduleCard_data() {
        QTest::addColumn<bool>("completed");
        QTest::addColumn<bool>("excluded");
        QTest::addColumn<bool>("modified");
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("warning");

        QTest::newRow("open, modified") << false << false << true << "pending" << true;
        QTest::newRow("completed, modified") << true << false << true << "completed" << false;
        // Exclusion is tested before completion, and the warning about modified questions belongs
        // to the pending state alone, so it disappears in both other states.
        QTest::newRow("excluded wins over completed")
            << true << true << true << "excluded" << false;
        QTest::newRow("excluded, modified") << false << true << true << "excluded" << false;
        QTest::newRow("open") << false << false << false << "pending" << false;
    }
    void moduleCard() {
        QFETCH(bool, completed);
        QFETCH(bool, excluded);
        QFETCH(bool, modified);
        QFETCH(QString, state);
        QFETCH(bool, warning);
        QuestionnaireModuleSummary module;
        module.completed = completed;
        module.excluded = excluded;
        module.hasModifiedQuestions = modified;
        QCOMPARE(moduleCardStateName(moduleCardState(module)), state);
        QCOMPARE(moduleShowsModifiedWarning(module), warning);
    }

    // What a wave card offers: only a pending wave opens and warns about modified questions;
    // only a completed one has earned its reward.
    void waveCard_data() {
        QTest::addColumn<QuestionnaireSummary>("wave");
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("openable");
        QTest::addColumn<bool>("earned");
        QTest::addColumn<bool>("warning");

        QTest::newRow("pending, modified")
            << wave("w", false, false, false, true) << "pending" << true << false << true;
        QTest::newRow("completed, modified")
            << wave("w", true, false, false, true) << "completed" << false << true << false;
        QTest::newRow("expired, modified")
            << wave("w", false, true, false, true) << "expired" << false << false << false;
        // Expiry outranks completion: the status is "expired", and with it the reward no longer
        // counts as earned even though the wave was completed.
        QTest::newRow("completed, then expired")
            << wave("w", true, true, false) << "expired" << false << false << false;
        // Not applicable in turn outranks expired, so with both flags set this name is expected.
        QTest::newRow("not applicable")
            << wave("w", false, true, true, true) << "notApplicable" << false << false << false;
    }
    void waveCard() {
        QFETCH(QuestionnaireSummary, wave);
        QFETCH(QString, status);
        QFETCH(bool, openable);
        QFETCH(bool, earned);
        QFETCH(bool, warning);
        QCOMPARE(questionnaireStatusName(wave.status()), status);
        QCOMPARE(waveOpenable(wave), openable);
        QCOMPARE(waveRewardEarned(wave), earned);
        QCOMPARE(waveShowsModifiedWarning(wave), warning);
    }

    void visibleWaves_data() {
        QTest::addColumn<bool>("hideExpired");
        QTest::addColumn<QStringList>("shown");

        QTest::newRow("all") << false << QStringList{"a", "b", "c", "d", "e"};
        // "a", "c" and "e" carry the flag; "c" goes although it is also completed, and the others
        // keep their order.
        QTest::newRow("without expired, in order") << true << QStringList{"b", "d"};
    }
    void visibleWaves() {
        QFETCH(bool, hideExpired);
        QFETCH(QStringList, shown);
        // "e" is expired and not applicable: the flag decides, not the status.
        const QList<QuestionnaireSummary> waves{
            wave("a", false, true, false), wave("b", true, false, false),
            wave("c", true, true, false), wave("d", false, false, true),
            wave("e", false, true, true)};
        QStringList ids;
        for (const QuestionnaireSummary& listed :
             ostrel::survey::visibleWaves(waves, hideExpired)) {
            ids << listed.id;
        }
        QCOMPARE(ids, shown);
    }

    void waveIdFromRoute_data() {
        QTest::addColumn<QString>("parameter");
        // A null QVariant means that the parameter is no numeric id.
        QTest::addColumn<QVariant>("id");

        QTest::newRow("number") << "17" << QVariant(qint64(17));
        // Zero is a valid id and must stay distinct from "no id", so callers have to test for
        // presence and not for a value other than zero.
        QTest::newRow("zero") << "0" << QVariant(qint64(0));
        QTest::newRow("negative") << "-3" << QVariant(qint64(-3));
        QTest::newRow("tour wave") << "digital-habits" << QVariant();
        QTest::newRow("empty") << "" << QVariant();
        QTest::newRow("minus only") << "-" << QVariant();
        QTest::newRow("trailing letters") << "12a" << QVariant();
        // QString's own number conversion ignores blanks at either end, so the characters need a
        // check of their own for this to be refused.
        QTest::newRow("blank around") << " 12" << QVariant();
        QTest::newRow("fraction") << "1.5" << QVariant();
        // Twenty digits exceed the range of qint64, which ends at 9223372036854775807; the result
        // must be none, not a wrapped or capped number.
        QTest::newRow("too large") << "99999999999999999999" << QVariant();
    }
    void waveIdFromRoute() {
        QFETCH(QString, parameter);
        QFETCH(QVariant, id);
        const std::optional<qint64> parsed = ostrel::survey::waveIdFromRoute(parameter);
        // The result is wrapped the same way as the table's column, so one comparison covers both
        // presence and value.
        QCOMPARE(parsed ? QVariant(*parsed) : QVariant(), id);
    }
};

// The rules are plain functions on values, so no application object is created.
QTEST_APPLESS_MAIN(TstSurveyLists)
#include "tst_survey_lists.moc"
