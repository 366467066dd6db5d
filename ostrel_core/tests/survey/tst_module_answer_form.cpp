/*
 * Drives a ModuleAnswerForm through its public calls and checks which answers it keeps, marks
 * dirty, sends and in what order. Its actions are coroutines supplied by one of two fakes:
 * FakePage records request bodies and returns scripted outcomes, while StoringService writes
 * answers into the module's JSON and hands the rebuilt questions back to the form. Stores in both
 * suspend for a millisecond, so a save is really in flight when a test looks at the form or
 * reloads it. The actions point into the fake, so a test creates the fake before the form and lets
 * it live longer.
 */
#include "ostrel_core/survey/module_answer_form.h"

#include "testsupport/await_task.h"

#include <nlohmann/json.hpp>

#include <QCoro/QCoroTimer>
#include <QFile>
#include <QPointer>
#include <QTest>

#include <chrono>

using namespace ostrel::survey;
using testsupport::awaitTask;
using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;

namespace {

// Positions in the fixture's form (108 and 107 are left out of it).
enum Pos { Manager, Features, Habits, Accounts, WhyNot, Provider, KeepGoing };

// Parses the file anew on each call, so the page, the form and a simulated reload get separate but
// equal copies, and changing one leaves the others alone. A missing file aborts the whole run
// through qFatal, since a test without its questions would prove nothing.
ModuleForm fixtureForm() {
    QFile file(QStringLiteral(OSTREL_SURVEY_FIXTURES "/account_security.json"));
    if (!file.open(QIODevice::ReadOnly)) {
        qFatal("fixture missing");
    }
    return buildModuleForm(SurveyModuleDetail::fromJson(Json::parse(file.readAll().toStdString())),
                           u"en");
}

// Stands in for the page: stores answers "on the service" after a short wait and records the
// request bodies it would send.
class FakePage {
public:
    // The page needs its own form to turn an answer, which holds positions, into a request with
    // service ids. Tests that do not look at the bodies pass an empty one.
    explicit FakePage(ModuleForm form)
        : m_form(std::move(form)) {}

    QList<bool> results;             // outcome of each answer, in order; true once exhausted
    std::function<void()> afterSave; // runs after a stored answer, e.g. a module reload
    QStringList sent;                // "<question id> <body>"
    int backs = 0;
    int finishes = 0;
    int terminations = 0;

    // With withTerminate false, onTerminate stays empty; resumePosition uses that to show that an
    // early end without an action for it does not hold the user back.
    ModuleAnswerForm::Actions actions(bool withTerminate = true) {
        ModuleAnswerForm::Actions out;
        // The lambda merely forwards to a member coroutine. That coroutine's frame holds the page
        // pointer and its own copies of the arguments, so it can carry on even if the form is
        // deleted during the wait.
        out.onAnswer = [this](ModuleQuestion q, ModuleAnswer a) { return store(q, a); };
        out.onBack = [this] { return count(backs); };
        out.onFinish = [this] { return count(finishes); };
        if (withTerminate) {
            out.onTerminate = [this] { return count(terminations); };
        }
        return out;
    }

    QStringList sentIds() const {
        QStringList ids;
        for (const auto& line : sent) {
            // Cuts at the first space, so "102 {...}" gives "102".
            ids.append(line.section(' ', 0, 0));
        }
        return ids;
    }

private:
    // The parameters are taken by value because the body goes on after a suspension, when a
    // reference to the caller's objects might no longer hold. The line in sent is added before the
    // outcome is chosen, so failed saves show up there as well.
    QCoro::Task<bool> store(ModuleQuestion question, ModuleAnswer answer) {
        co_await QCoro::sleepFor(1ms);
        const auto request = answerRequestFor(m_form, question.id, answer);
        sent.append(question.id + ' ' +
                    (request ? QString::fromStdString(answerRequestBody(*request).dump())
                             : QStringLiteral("?")));
        // One outcome is used up per store: with {false, true} the first save fails, the second
        // succeeds, and later ones succeed because the list is empty.
        const bool ok = results.isEmpty() ? true : results.takeFirst();
        // Runs before the result is returned, so the form is still waiting for this save when the
        // hook reloads or deletes it. A failed save skips the hook, as nothing was stored.
        if (ok && afterSave) {
            afterSave();
        }
        co_return ok;
    }

    // The reference outlives the suspension because it names a counter in the page itself, not a
    // local of the caller.
    QCoro::Task<void> count(int& counter) {
        co_await QCoro::sleepFor(1ms);
        ++counter;
    }

    ModuleForm m_form;
};

ModuleQuestionOption optionNamed(const QString& text) {
    ModuleQuestionOption option;
    option.text = text;
    return option;
}

// Stands in for the service and the page together: stores each answer into the module's JSON
// and, as the page does for a module that can end early, fetches the module again afterwards.
class StoringService {
public:
    // The JSON is the single record of what has been stored; questions, placeholders and the early
    // end are derived from it on demand.
    explicit StoringService(Json module)
        : m_module(std::move(module)) {}

    // Rebuilt on each call, so the result reflects the answers stored up to that moment, including
    // texts that depend on them.
    ModuleForm form() const {
        return buildModuleForm(SurveyModuleDetail::fromJson(m_module), u"en");
    }
    bool terminates() const { return m_module.value("hasTerminatePrematurely", false); }

    // Set after construction, because the form needs actions() before it exists. It must point to
    // the form before the first save, as store() reloads through it.
    ModuleAnswerForm* answers = nullptr;
    int terminations = 0;
    int finishes = 0;
    QString terminationText;

    ModuleAnswerForm::Actions actions() {
        ModuleAnswerForm::Actions out;
        out.onAnswer = [this](ModuleQuestion q, ModuleAnswer a) { return store(q, a); };
        // Unlike the lambda for onAnswer, this one is a coroutine itself and uses its capture. It
        // has no co_await, so the body is done before the call returns and does not depend on the
        // lambda living on.
        out.onFinish = [this]() -> QCoro::Task<void> {
            ++finishes;
            co_return;
        };
        out.onTerminate = [this]() -> QCoro::Task<void> {
            ++terminations;
            // Read when the form asks for the end, which comes after the ending answer was stored,
            // so the text can quote that answer. A module without such a text gives an empty
            // string.
            terminationText = form().terminationText.value_or(QString());
            co_return;
        };
        return out;
    }

private:
    QCoro::Task<bool> store(ModuleQuestion question, ModuleAnswer answer) {
        co_await QCoro::sleepFor(1ms);
        // Positions are translated to ids with the questions as they stood before this answer is
        // written.
        const auto request = answerRequestFor(form(), question.id, answer);
        for (auto& q : m_module["questions"]) {
            // The module holds numeric ids while the form uses strings, so they are compared as
            // text.
            if (QString::number(q.value("id", 0)) != question.id) {
                continue;
            }
            // Replaces the earlier answer instead of adding to it, so changing a single choice
            // does not leave two stored.
            q["userAnswer"] = Json::array();
            // The values list can be shorter than the ids, as plain choices carry no text;
            // value(i) then yields an empty string instead of reading past the end.
            for (qsizetype i = 0; i < request->answerIds.size(); ++i) {
                q["userAnswer"].push_back({{"answerId", request->answerIds.at(i)},
                                           {"value", request->values.value(i).toStdString()}});
                for (const auto& a : q["answers"]) {
                    // An answer whose event is TERMINATE raises the module's flag. Nothing here
                    // lowers it, so the module stays ended even if the question is answered
                    // differently later.
                    if (a.value("id", 0) == request->answerIds.at(i) &&
                        a.value("event", "") == "TERMINATE") {
                        m_module["hasTerminatePrematurely"] = true;
                    }
                }
            }
        }
        // The reload happens before success is reported. When the form resumes after the save, it
        // already sees the new questions and the new flag, and can choose between moving on and
        // ending.
        answers->setQuestions(form().questions, terminates());
        co_return true;
    }

    Json m_module;
};

// Returned as raw JSON rather than as a form because StoringService has to write answers into it.
Json fixtureJson() {
    QFile file(QStringLiteral(OSTREL_SURVEY_FIXTURES "/account_security.json"));
    if (!file.open(QIODevice::ReadOnly)) {
        qFatal("fixture missing");
    }
    return Json::parse(file.readAll().toStdString());
}

// A question list from a compact description: one word per question, letters a (answered by a
// stored single choice), h (hidden), m (stored matrix choice on a hidden row only), v (stored
// value on a choice question).
QList<ModuleQuestion> describe(const QStringList& words) {
    QList<ModuleQuestion> out;
    int n = 0;
    // Letters combine, so "ah" is an answered question that is hidden, and "-" is a visible one
    // without an answer. Ids start at 1 while positions start at 0.
    for (const auto& word : words) {
        ModuleQuestion q;
        q.id = QString::number(++n);
        q.options = {optionNamed("A"), optionNamed("B")};
        q.hidden = word.contains('h');
        q.required = true;
        if (word.contains('a')) {
            q.selectedIndex = 0;
        }
        // The sole choice sits on row 1, which is hidden, so there is matrix data but nothing that
        // counts as an answer.
        if (word.contains('m')) {
            q.type = ModuleQuestionType::matrix;
            q.options[1].hidden = true;
            q.matrixSelections = {{1, 0}};
        }
        if (word.contains('v')) {
            q.values = {{0, "typed"}};
        }
        out.append(q);
    }
    return out;
}

std::set<int> setOf(const QList<int>& list) {
    return {list.begin(), list.end()};
}

} // namespace

class TstModuleAnswerForm : public QObject {
    Q_OBJECT

private slots:
    // The stored answers load as clean, since the service already has them. The form resumes after
    // the last answered question even though Features, further up, is still open.
    void opensWhereTheUserLeftOff() {
        FakePage page(fixtureForm());
        ModuleAnswerForm form(fixtureForm().questions, false, page.actions());
        QVERIFY(form.isAnswered(Manager));
        QCOMPARE(form.singleSelection(Manager), 0);
        QVERIFY(form.isAnswered(Accounts)); // stored date value
        // The key is the option's position, counting hidden options, not the number of the visible
        // field.
        QCOMPARE(form.fieldValues(Accounts), (QMap<int, QString>{{2, "2019-04-30"}}));
        QVERIFY(!form.isAnswered(Features));
        QCOMPARE(form.current(), int(Provider)); // after Accounts, skipping the hidden one
        for (int i = 0; i < form.questions().size(); ++i) {
            QVERIFY(!form.isDirty(i));
        }
    }

    // The start is the visible question after the last visible answered one, or that answered one
    // itself if nothing visible follows. In {"a", "h", "-"} the last answer is at 0 and 1 is
    // hidden, so the result is 2. Without answers it is the first visible question, or 0 when
    // there is none. An early end with an action for it stays on the last answer.
    void resumePosition_data() {
        QTest::addColumn<QStringList>("questions");
        QTest::addColumn<bool>("terminates");
        QTest::addColumn<bool>("withTerminateAction");
        QTest::addColumn<int>("expected");
        QTest::newRow("three answered")
            << QStringList{"a", "a", "a", "-", "-"} << false << false << 3;
        QTest::newRow("second hidden, nothing answered")
            << QStringList{"-", "h", "-"} << false << false << 0;
        QTest::newRow("first hidden, nothing answered")
            << QStringList{"h", "-", "-"} << false << false << 1;
        QTest::newRow("all hidden") << QStringList{"h", "h"} << false << false << 0;
        QTest::newRow("last answered stays") << QStringList{"-", "a"} << false << false << 1;
        QTest::newRow("answers of hidden questions do not count")
            << QStringList{"a", "-", "ah"} << false << false << 1;
        QTest::newRow("next visible after the last answer")
            << QStringList{"a", "h", "-"} << false << false << 2;
        QTest::newRow("ended early: stay on the last answer")
            << QStringList{"a", "a", "-"} << true << true << 1;
        QTest::newRow("ended early without an action to end it")
            << QStringList{"a", "a", "-"} << true << false << 2;
        QTest::newRow("matrix choice on a hidden row only")
            << QStringList{"a", "m", "-"} << false << false << 1;
        QTest::newRow("value on a choice question")
            << QStringList{"a", "v", "-"} << false << false << 1;
    }

    void resumePosition() {
        QFETCH(QStringList, questions);
        QFETCH(bool, terminates);
        QFETCH(bool, withTerminateAction);
        FakePage page({});
        ModuleAnswerForm form(describe(questions), terminates, page.actions(withTerminateAction));
        QTEST(form.current(), "expected");
    }

    // The control reports the whole new set, so the form has to compare it with the previous one
    // to learn what was just picked. From {0, 1} to {0, 1, 3} the new option is the exclusive 3,
    // which stays alone; from {3} to {0, 3} the new one is 0, which drops 3.
    void exclusiveOptions_data() {
        // Features: 0 Autofill, 1 Sharing, 2 Other, 3 None of these (exclusive).
        QTest::addColumn<QList<int>>("before");
        QTest::addColumn<QList<int>>("reported");
        QTest::addColumn<QList<int>>("expected");
        QTest::newRow("first choice") << QList<int>{} << QList<int>{0} << QList<int>{0};
        QTest::newRow("second choice") << QList<int>{0} << QList<int>{0, 1} << QList<int>{0, 1};
        QTest::newRow("exclusive clears the others")
            << QList<int>{0, 1} << QList<int>{0, 1, 3} << QList<int>{3};
        QTest::newRow("another choice clears the exclusive")
            << QList<int>{3} << QList<int>{0, 3} << QList<int>{0};
        QTest::newRow("removing keeps the rest")
            << QList<int>{0, 1} << QList<int>{1} << QList<int>{1};
        QTest::newRow("removing the last") << QList<int>{0} << QList<int>{} << QList<int>{};
    }

    void exclusiveOptions() {
        QFETCH(QList<int>, before);
        QFETCH(QList<int>, reported);
        QFETCH(QList<int>, expected);
        FakePage page({});
        ModuleAnswerForm form(fixtureForm().questions, false, page.actions());
        if (!before.isEmpty()) {
            form.setMultipleSelection(Features, setOf(before));
            QCOMPARE(form.multipleSelection(Features), setOf(before));
        }
        form.setMultipleSelection(Features, setOf(reported));
        QCOMPARE(form.multipleSelection(Features), setOf(expected));
        QCOMPARE(form.isAnswered(Features), !expected.isEmpty());
        // Holds for the row that removes the last choice too: an answer that was emptied is a
        // change, though it no longer counts as answered.
        QVERIFY(form.isDirty(Features));
        QCOMPARE(form.missingRequired(Features), expected.isEmpty());
    }

    // Being answered and being complete are separate: a question can hold an answer and still miss
    // a required part. Habits with just row 1 chosen and Accounts with just its stored date are
    // both in that state.
    void requiredChecks() {
        FakePage page({});
        ModuleAnswerForm form(fixtureForm().questions, false, page.actions());

        // Choice questions: required until answered.
        QVERIFY(form.missingRequired(Features));
        form.setMultipleSelection(Features, {1});
        QVERIFY(!form.missingRequired(Features));
        QVERIFY(form.missingRequired(KeepGoing));
        form.selectSingle(KeepGoing, 0);
        QVERIFY(!form.missingRequired(KeepGoing));

        // Matrix: the required visible row decides; the hidden required row never does.
        QVERIFY(form.missingRequired(Habits));
        form.setMatrixSelection(Habits, {{1, 0}});
        QVERIFY(form.isAnswered(Habits));
        QVERIFY(form.missingRequired(Habits));
        form.setMatrixSelection(Habits, {{0, 3}, {1, 0}});
        QVERIFY(!form.missingRequired(Habits));

        // Input: the required field must hold text; optional and hidden ones never matter.
        QVERIFY(form.isAnswered(Accounts));
        QVERIFY(form.missingRequired(Accounts));
        form.setInputField(Accounts, 0, "3");
        QVERIFY(!form.missingRequired(Accounts));
        form.setInputField(Accounts, 0, "");
        QVERIFY(form.missingRequired(Accounts));

        // Not required and never incomplete: the drop-down, and hidden questions.
        QVERIFY(!form.missingRequired(Provider));
        QVERIFY(!form.missingRequired(WhyNot));
    }

    // Neither field is marked as required, so the question is complete while empty and the module
    // can be finished at once.
    void inputWithoutRequiredFieldsIsNeverIncomplete() {
        const auto detail = SurveyModuleDetail::fromJson(Json::parse(R"({"questions":[
            {"id":1,"questionType":"MULTI_INPUT_NUMERIC","answers":[
                {"id":1,"writeType":"NUMERIC"},{"id":2,"writeType":"TEXT"}]}]})"));
        FakePage page({});
        ModuleAnswerForm form(buildModuleForm(detail, u"en").questions, false, page.actions());
        QVERIFY(!form.missingRequired(0));
        QVERIFY(form.canFinish());
    }

    void inputFieldsCountVisibleOptions() {
        FakePage page({});
        ModuleAnswerForm form(fixtureForm().questions, false, page.actions());
        // Accounts: option 1 is hidden, so field 1 is option 2 and field 2 is option 3.
        form.setInputField(Accounts, 1, "2020-01-31");
        form.setInputField(Accounts, 2, "Mail");
        form.setInputField(Accounts, 7, "beyond"); // taken as a position as it is
        QCOMPARE(form.fieldValues(Accounts),
                 (QMap<int, QString>{{2, "2020-01-31"}, {3, "Mail"}, {7, "beyond"}}));
        // Position 7 has no option behind it, so its text is kept in the form but does not become
        // a selected answer.
        QCOMPARE(form.answerFor(Accounts).selected, (std::set<int>{2, 3}));

        // Empty text removes the entry. The question still counts as answered until the stray
        // entry at 7 is cleared as well.
        form.setInputField(Accounts, 1, "");
        form.setInputField(Accounts, 2, "");
        QVERIFY(form.isAnswered(Accounts));
        form.setInputField(Accounts, 7, "");
        QVERIFY(!form.isAnswered(Accounts));
        QVERIFY(form.fieldValues(Accounts).isEmpty());
    }

    void answerOfEachType() {
        FakePage page({});
        ModuleAnswerForm form(fixtureForm().questions, false, page.actions());
        form.selectSingle(Manager, 2);
        form.setOptionText(Manager, 2, "passkeys");
        // The three parts are the selected positions, the matrix column per row and the text per
        // option.
        QCOMPARE(form.answerFor(Manager), (ModuleAnswer{{2}, {}, {{2, "passkeys"}}}));
        // The hidden row's column is kept but the row is not selected.
        form.setMatrixSelection(Habits, {{0, 1}, {2, 0}});
        QCOMPARE(form.answerFor(Habits), (ModuleAnswer{{0}, {{0, 1}, {2, 0}}, {}}));
        form.selectSingle(Provider, 1);
        QCOMPARE(form.answerFor(Provider).selected, (std::set<int>{1}));
        QCOMPARE(form.answerFor(Features), ModuleAnswer{});
    }

    // Storing an answer marks the answered questions after it as dirty. Provider is saved first
    // and becomes clean, then saving Features makes Accounts and Provider dirty again, while
    // Manager, which comes earlier, stays clean. Habits is unanswered and so is not sent.
    void savingMarksLaterAnswersDirty() {
        FakePage page(fixtureForm());
        ModuleAnswerForm form(fixtureForm().questions, false, page.actions());
        QVERIFY(awaitTask(form.save(Features))); // not dirty: nothing is sent
        QVERIFY(page.sent.isEmpty());

        form.setMultipleSelection(Features, {0});
        form.selectSingle(Provider, 1);
        QVERIFY(awaitTask(form.save(Provider)));
        QVERIFY(!form.isDirty(Provider));
        QVERIFY(awaitTask(form.save(Features)));
        // Accounts and Provider are answered after Features: the service may have re-evaluated.
        QVERIFY(!form.isDirty(Manager));
        QVERIFY(!form.isDirty(Features));
        QVERIFY(form.isDirty(Accounts));
        QVERIFY(form.isDirty(Provider));

        page.sent.clear();
        QVERIFY(awaitTask(form.saveAllDirty()));
        QCOMPARE(page.sentIds(), (QStringList{"104", "106"}));
        QCOMPARE(page.sent.at(0),
                 R"(104 {"questionId":104,"answersIds":[1033],"values":["2019-04-30"]})");
    }

    void saveAllGoesOnAfterAFailure() {
        FakePage page(fixtureForm());
        ModuleAnswerForm form(fixtureForm().questions, false, page.actions());
        form.setMultipleSelection(Features, {1});
        form.selectSingle(WhyNot, 0); // hidden: never sent
        form.selectSingle(KeepGoing, 1);
        // The first entry fails the save of Features, the second lets KeepGoing through. The walk
        // goes on but reports false overall. Accounts is not sent, because a failed save does not
        // mark later answers dirty.
        page.results = {false, true};
        QVERIFY(!awaitTask(form.saveAllDirty()));
        QCOMPARE(page.sentIds(), (QStringList{"102", "109"}));
        QVERIFY(form.isDirty(Features));
        QVERIFY(!form.isDirty(KeepGoing));
        QVERIFY(form.isDirty(WhyNot));
    }

    void closingTheScreenStopsTheWalk() {
        FakePage page(fixtureForm());
        auto* form = new ModuleAnswerForm(fixtureForm().questions, false, page.actions());
        QPointer<ModuleAnswerForm> guard(form);
        form->setMultipleSelection(Features, {1});
        form->selectSingle(KeepGoing, 1);
        // Deletes the form while its own saveAllDirty is suspended inside the save. On resuming,
        // the walk has to notice this without touching its members; it reports false and leaves
        // KeepGoing unsent, even though the first answer was stored.
        page.afterSave = [form] { delete form; };
        QVERIFY(!awaitTask(form->saveAllDirty()));
        QVERIFY(guard.isNull());
        QCOMPARE(page.sentIds(), QStringList{"102"});
    }

    // A whole module: each Next stores the question it leaves, Finish stores what is left.
    void answersAWholeModule() {
        FakePage page(fixtureForm());
        ModuleAnswerForm form(fixtureForm().questions, false, page.actions());
        form.moveTo(Features);
        QVERIFY(!form.canGoNext()); // required and unanswered
        QVERIFY(form.canGoPrevious());
        form.setMultipleSelection(Features, {0, 2});
        form.setOptionText(Features, 2, "notes");
        QVERIFY(form.canGoNext());
        awaitTask(form.goToNext());
        QCOMPARE(form.current(), int(Habits));

        form.setMatrixSelection(Habits, {{1, 0}});
        QVERIFY(!form.canGoNext()); // the first row is required
        form.setMatrixSelection(Habits, {{0, 3}, {1, 0}});
        awaitTask(form.goToNext());
        QCOMPARE(form.current(), int(Accounts));

        form.setInputField(Accounts, 0, "12");
        awaitTask(form.goToNext());
        QCOMPARE(form.current(), int(Provider)); // the hidden question is skipped

        form.selectSingle(Provider, 2);
        awaitTask(form.goToNext());
        QCOMPARE(form.current(), int(KeepGoing));
        QVERIFY(!form.canGoNext());
        // Finish is offered here although the answer is missing; pressing it shows the required
        // notice instead of completing, and choosing an answer takes the notice away.
        QVERIFY(form.canFinish()); // the last question, even unanswered

        awaitTask(form.finish());
        QVERIFY(form.requiredNoticeShown());
        QCOMPARE(page.finishes, 0);
        form.selectSingle(KeepGoing, 0);
        QVERIFY(!form.requiredNoticeShown());
        awaitTask(form.finish());
        QCOMPARE(page.finishes, 1);
        QCOMPARE(page.terminations, 0);
        QVERIFY(!form.busy());

        // Positions become service ids: Features {0, 2} gives 1011 and 1013, with values in the
        // same order, so "notes" belongs to 1013. In Habits the rows give 1021 and 1022 and the
        // chosen columns 5014 and 5021. Accounts sends its stored date along with the new number,
        // because a request carries the whole answer. Manager was not changed and comes before the
        // saved questions, so it is absent.
        QCOMPARE(
            page.sent,
            (QStringList{
                R"(102 {"questionId":102,"answersIds":[1011,1013],"values":["","notes"]})",
                R"(103 {"questionId":103,"answersIds":[1021,1022],"answerMatrixOptionIds":[5014,5021]})",
                R"(104 {"questionId":104,"answersIds":[1031,1033],"values":["12","2019-04-30"]})",
                R"(106 {"questionId":106,"answersIds":[1053]})",
                R"(109 {"questionId":109,"answersIds":[1081]})"}));
        for (int i = 0; i < form.questions().size(); ++i) {
            // WhyNot is exempt because it is hidden, and hidden questions are not sent.
            QVERIFY2(!form.isDirty(i) || i == WhyNot, qPrintable(QString::number(i)));
        }
    }

    void nextTwiceSendsOnce() {
        FakePage page(fixtureForm());
        ModuleAnswerForm form(fixtureForm().questions, false, page.actions());
        form.moveTo(Features);
        form.setMultipleSelection(Features, {0});
        // The task is kept without waiting, which leaves the save suspended. The second call finds
        // the form busy and returns without sending; the first then finishes and makes the single
        // move.
        auto first = form.goToNext();
        QVERIFY(form.busy());
        QVERIFY(!form.canGoNext() && !form.canGoPrevious() && !form.canFinish());
        awaitTask(form.goToNext());
        awaitTask(std::move(first));
        QCOMPARE(page.sentIds(), QStringList{"102"});
        QCOMPARE(form.current(), int(Habits));
    }

    void failedNextStaysOnTheQuestion() {
        FakePage page(fixtureForm());
        ModuleAnswerForm form(fixtureForm().questions, false, page.actions());
        form.moveTo(Features);
        form.setMultipleSelection(Features, {0});
        // One failure, then the list is empty and the repeated save succeeds. The answer has to
        // stay dirty in between, or the second Next would move on without sending it.
        page.results = {false};
        awaitTask(form.goToNext());
        QCOMPARE(form.current(), int(Features));
        QVERIFY(form.isDirty(Features));
        QVERIFY(!form.busy());
        awaitTask(form.goToNext()); // sent again
        QCOMPARE(page.sentIds(), (QStringList{"102", "102"}));
        QCOMPARE(form.current(), int(Habits));
    }

    // Going back is not blocked by a failed save, unlike Next. The answer stays dirty, so a later
    // save can still send it.
    void previousSavesAndMovesEvenWhenTheSaveFails() {
        FakePage page(fixtureForm());
        ModuleAnswerForm form(fixtureForm().questions, false, page.actions());
        QCOMPARE(form.current(), int(Provider));
        form.selectSingle(Provider, 0);
        page.results = {false};
        awaitTask(form.goToPrevious());
        QCOMPARE(form.current(), int(Accounts)); // the hidden one is skipped
        QVERIFY(form.isDirty(Provider));
        QCOMPARE(page.sentIds(), QStringList{"106"});
    }

    void backSavesEverythingThenLeaves_data() {
        QTest::addColumn<QList<bool>>("results");
        QTest::addColumn<QStringList>("sent");
        // A stored answer makes the answered questions after it (Accounts) go out again.
        QTest::newRow("all stored")
            << QList<bool>{true, true, true} << QStringList{"101", "104", "106"};
        QTest::newRow("a save failed") << QList<bool>{false, true} << QStringList{"101", "106"};
    }

    void backSavesEverythingThenLeaves() {
        QFETCH(QList<bool>, results);
        FakePage page(fixtureForm());
        ModuleAnswerForm form(fixtureForm().questions, false, page.actions());
        form.selectSingle(Manager, 1);
        form.selectSingle(Provider, 0);
        page.results = results;
        awaitTask(form.handleBack());
        QTEST(page.sentIds(), "sent");
        QCOMPARE(page.backs, 1);
        // The first result belongs to Manager, the first dirty question, so it alone decides
        // whether Manager is clean. Leaving happens once in both rows.
        QCOMPARE(form.isDirty(Manager), !results.at(0));
        QVERIFY(!form.busy());
    }

    // Features is still required and open here, yet the second finish completes: jumping straight
    // to the last question is not held up by gaps further up.
    void finishStopsWhenASaveFails() {
        FakePage page(fixtureForm());
        ModuleAnswerForm form(fixtureForm().questions, false, page.actions());
        form.moveTo(KeepGoing);
        form.selectSingle(KeepGoing, 0);
        page.results = {false};
        awaitTask(form.finish());
        QCOMPARE(page.finishes, 0);
        QVERIFY(form.isDirty(KeepGoing));
        QVERIFY(!form.busy());
        QVERIFY(form.canFinish()); // last question: the user may try again
        awaitTask(form.finish());
        QCOMPARE(page.finishes, 1);
    }

    // Storing the terminating answer makes the service end the module; the reload says so.
    void terminatingAnswerEndsTheModule() {
        FakePage page(fixtureForm());
        ModuleAnswerForm form(fixtureForm().questions, false, page.actions());
        form.moveTo(Features);
        form.setMultipleSelection(Features, {3});
        // Simulates the reload while the save is still in flight. The questions are unchanged and
        // just the flag turns true, so Next runs the terminate action in place of the move.
        page.afterSave = [&form] { form.setQuestions(form.questions(), true); };
        awaitTask(form.goToNext());
        QCOMPARE(page.terminations, 1);
        QCOMPARE(form.current(), int(Features)); // no move
        QVERIFY(!form.busy());
        QVERIFY(form.terminatesPrematurely());

        // Finish also ends it instead of completing.
        page.afterSave = nullptr;
        form.moveTo(KeepGoing);
        form.selectSingle(KeepGoing, 1);
        awaitTask(form.finish());
        QCOMPARE(page.terminations, 2);
        QCOMPARE(page.finishes, 0);
    }

    // Placeholders follow what the service stored: a local choice changes nothing until the
    // module comes back, and a stored ending answer turns Finish into the early end.
    void storedAnswersReachPlaceholdersAndTheEnd() {
        StoringService service(fixtureJson());
        ModuleAnswerForm form(service.form().questions, service.terminates(), service.actions());
        service.answers = &form;

        form.moveTo(Manager);
        form.selectSingle(Manager, 1); // "No"
        QCOMPARE(form.questions().at(Features).description, "Which manager features do you use?");
        // Manager's new answer changes a placeholder in this question, so the reload replaces its
        // text and discards this unsaved choice.
        form.setMultipleSelection(Features, {0}); // local only, and about to be outdated
        awaitTask(form.goToNext());
        QCOMPARE(form.current(), int(Features));
        QCOMPARE(form.questions().at(Features).description, "Which browser features do you use?");
        QCOMPARE(form.questions().at(Features).options.at(1).text, "Sharing with nobody");
        // The question changed under the user: it starts over from what the service holds.
        QVERIFY(form.multipleSelection(Features).empty());
        QVERIFY(!form.isDirty(Features));
        QVERIFY(form.isDirty(Accounts)); // answered after the stored one

        form.moveTo(KeepGoing);
        form.selectSingle(KeepGoing, 1); // "No, stop here"
        // The flag follows what the service holds, so picking the ending option locally does not
        // set it. Finish first stores what is dirty, Accounts included, and the reload during the
        // save of KeepGoing then turns completion into the early end.
        QVERIFY(!form.terminatesPrematurely());
        awaitTask(form.finish());
        QVERIFY(form.terminatesPrematurely());
        QCOMPARE(service.terminations, 1);
        QCOMPARE(service.finishes, 0);
        QCOMPARE(service.terminationText, "No, stop here");
        QVERIFY(!form.isDirty(Accounts));
    }

    // A reload keeps local answers where the question is the same and drops them where its content
    // changed. A change of visibility alone does not count as such a change, as Provider shows.
    void reloadKeepsUnchangedQuestions() {
        FakePage page(fixtureForm());
        ModuleAnswerForm form(fixtureForm().questions, false, page.actions());
        form.setMultipleSelection(Features, {0});
        form.setMatrixSelection(Habits, {{0, 1}});
        form.selectSingle(Provider, 1);

        auto reloaded = fixtureForm().questions;
        reloaded[Habits].options[0].text = "Change your passwords"; // placeholder moved on
        reloaded[Habits].matrixSelections = {{1, 2}};
        reloaded[Provider].hidden = true;
        reloaded[WhyNot].hidden = false;
        reloaded.removeLast(); // KeepGoing is gone
        // Gives the question that is about to vanish a dirty answer, so the checks below show that
        // it goes too. Its position is then past the end of the list and simply reads as clean and
        // unanswered.
        form.selectSingle(KeepGoing, 0);
        form.setQuestions(reloaded, false);

        QCOMPARE(form.multipleSelection(Features), std::set<int>{0});
        QVERIFY(form.isDirty(Features));
        // The changed question starts over from what the service stored.
        QCOMPARE(form.matrixSelection(Habits), (QMap<int, int>{{1, 2}}));
        QVERIFY(!form.isDirty(Habits));
        QVERIFY(form.isAnswered(Habits));
        // Provider keeps its dirty answer but is hidden now, so it is neither checked nor sent.
        QVERIFY(form.isDirty(Provider));
        QVERIFY(!form.missingRequired(Provider));
        QVERIFY(!form.isDirty(KeepGoing));
        QVERIFY(!form.isAnswered(KeepGoing));

        QVERIFY(awaitTask(form.saveAllDirty()));
        // Habits and Accounts follow Features; Provider is hidden now.
        QCOMPARE(page.sentIds(), (QStringList{"102", "103", "104"}));
    }

    void hiddenQuestionsCannotBecomeCurrent() {
        FakePage page({});
        ModuleAnswerForm form(fixtureForm().questions, false, page.actions());
        form.moveTo(WhyNot);
        QCOMPARE(form.current(), int(Provider));
        // A position past the end is ignored in the same way as a hidden question.
        form.moveTo(99);
        QCOMPARE(form.current(), int(Provider));
    }

    // Next is tied to unsaved work as well as to having somewhere to go. With nothing visible
    // ahead it still stores the answer and stays put; once that is clean, Next is withdrawn and
    // Finish takes over.
    void nextWhenTheRestIsHidden() {
        FakePage page({});
        ModuleAnswerForm form(describe({"-", "h", "h"}), false, page.actions());
        QCOMPARE(form.current(), 0);
        QVERIFY(!form.canGoNext()); // required, unanswered
        form.selectSingle(0, 1);
        QVERIFY(form.canGoNext());  // dirty and not last
        QVERIFY(!form.canFinish()); // not stored yet
        awaitTask(form.goToNext());
        QCOMPARE(form.current(), 0); // nowhere to go
        QVERIFY(!form.canGoNext());
        QVERIFY(form.canFinish());
    }
};

// The timers behind the fakes' waits need an event loop, so a core application is created; no
// window system is involved.
QTEST_GUILESS_MAIN(TstModuleAnswerForm)
#include "tst_module_answer_form.moc"
