/*
 * Tests the way from a module's JSON to a ModuleForm, and from an answer given on that form to the
 * request body. Most cases pass through SurveyModuleDetail::fromJson and buildModuleForm, starting
 * either from the account_security.json fixture or from questions written inline. The form
 * addresses options, rows and columns by zero-based position, while stored answers and requests
 * use the service's ids, so many rows check the translation between the two. Rows built on the
 * fixture depend on its ids and on the order of its questions and answers.
 */
#include "ostrel_core/survey/survey_form.h"
#include "ostrel_core/survey/survey_rules.h"

#include <nlohmann/json.hpp>

#include <QFile>
#include <QTest>

using namespace ostrel::survey;
using Json = nlohmann::ordered_json;

namespace {

// Json::parse throws on malformed text, so a slip in an inline question shows up as an exception
// and not as an empty form.
Json parse(const QString& text) {
    return Json::parse(text.toStdString());
}

SurveyModuleDetail fixture() {
    // The macro must expand to a string literal, because it is joined to the file name at compile
    // time.
    QFile file(QStringLiteral(OSTREL_SURVEY_FIXTURES "/account_security.json"));
    if (!file.open(QIODevice::ReadOnly)) {
        // QVERIFY expands to a plain `return;`, which does not compile in a function that returns
        // a value, so a missing fixture ends the whole run here.
        qFatal("fixture missing");
    }
    return SurveyModuleDetail::fromJson(Json::parse(file.readAll().toStdString()));
}

// A one-question module from a question's JSON.
ModuleForm formOf(const QString& question, const char* language = "en") {
    // The text lands between the brackets of the `questions` array, so several questions joined by
    // commas work as well; terminationText relies on that.
    return buildModuleForm(
        SurveyModuleDetail::fromJson(parse(QStringLiteral(R"({"questions":[%1]})").arg(question))),
        QString::fromLatin1(language));
}

} // namespace

class TstSurveyForm : public QObject {
    Q_OBJECT

private slots:
    void placeholders_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<qint64>>("chosenInQ7"); // option numbers, in the order collected
        QTest::addColumn<QString>("expected");

        // A placeholder names a question, then lists number=text entries; the chosen option's
        // number picks the text.
        const QString phrase = QStringLiteral("Your $[Q7.value;1=laptop;2=phone] is safe");
        QTest::newRow("chosen option") << phrase << QList<qint64>{2} << "Your phone is safe";
        QTest::newRow("nothing chosen joins all")
            << phrase << QList<qint64>{} << "Your laptop / phone is safe";
        // Option 5 is chosen but has no entry, so the result is the same as with no choice: all
        // texts joined by " / ".
        QTest::newRow("chosen option without entry")
            << phrase << QList<qint64>{5} << "Your laptop / phone is safe";
        // The order of collection decides, not the order of the entries: 5 has no entry and is
        // passed over, 2 gives "phone", and 1 no longer matters.
        QTest::newRow("first chosen with an entry wins")
            << phrase << QList<qint64>{5, 2, 1} << "Your phone is safe";
        QTest::newRow("reference without a dot, padded")
            << "$[ Q7 ; 1 = a ; 2=b]" << QList<qint64>{1} << "a";
        QTest::newRow("anything after the dot is ignored")
            << "$[Q7.whatever.else;1=a]" << QList<qint64>{1} << "a";
        QTest::newRow("unknown question joins all")
            << "$[Q9;1=a;2=b]" << QList<qint64>{1} << "a / b";
        // An entry needs a number before the equals sign and text that is not blank after it. When
        // no entry qualifies, the placeholder stays in the text exactly as written, as the next
        // row and "empty map" show too.
        QTest::newRow("no number before =") << "$[Q7;=a;x=b]" << QList<qint64>{1} << "$[Q7;=a;x=b]";
        QTest::newRow("nothing after =") << "$[Q7;1=;2= ]" << QList<qint64>{1} << "$[Q7;1=;2= ]";
        // "junk" and "2" have no equals sign and are dropped, which leaves 1=a as the only entry
        // to join.
        QTest::newRow("bad pieces are skipped") << "$[Q7;junk;1=a;2]" << QList<qint64>{} << "a";
        QTest::newRow("empty map") << "$[Q7;]" << QList<qint64>{1} << "$[Q7;]";
        // The first piece has no semicolon and the second no opening bracket, so neither is
        // touched.
        QTest::newRow("not a placeholder")
            << "$[Q7] and $Q7;1=a]" << QList<qint64>{1} << "$[Q7] and $Q7;1=a]";
        // Q8 has no collected answer, so its only entry "c" is used, while both Q7 placeholders
        // follow option 2.
        QTest::newRow("each placeholder on its own")
            << "$[Q7;1=a;2=b] then $[Q8;1=c] then $[Q7;2=d]" << QList<qint64>{2}
            << "b then c then d";
        // The later text replaces the earlier one but keeps its position: 1=a turns into 1=c ahead
        // of 2=b, which joins to "c / b".
        QTest::newRow("repeated number keeps its place")
            << "$[Q7;1=a;2=b;1=c]" << QList<qint64>{} << "c / b";
        // Only the first equals sign separates number and text.
        QTest::newRow("equals sign inside the text") << "$[Q7;1=a=b]" << QList<qint64>{1} << "a=b";
    }

    void placeholders() {
        QFETCH(QString, text);
        QFETCH(QList<qint64>, chosenInQ7);
        // Q7 is the only question with an entry in any row, even when its list of options is
        // empty.
        const SelectedOptions selected{{QStringLiteral("Q7"), chosenInQ7}};
        QTEST(resolvePlaceholders(text, selected), "expected");
    }

    void matrixLabels_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("none") << 0 << "en" << QStringList{};
        // A single column offers no choice and gets no labels, the same as no columns at all.
        QTest::newRow("one column") << 1 << "en" << QStringList{};
        QTest::newRow("two") << 2 << "en" << QStringList{"Always", "Never"};
        QTest::newRow("three") << 3 << "en" << QStringList{"Always", "Sometimes", "Never"};
        QTest::newRow("four") << 4 << "en"
                              << QStringList{"Always", "Almost always", "Almost never", "Never"};
        QTest::newRow("five, Spanish")
            << 5 << "es"
            << QStringList{"Siempre", "Casi siempre", "Alguna vez", "Casi nunca", "Nunca"};
        QTest::newRow("four, Spanish")
            << 4 << "es" << QStringList{"Siempre", "Casi siempre", "Casi nunca", "Nunca"};
        // The worded scales end at five columns; above that the labels are plain numbers, whatever
        // the language.
        QTest::newRow("six is numbered") << 6 << "es" << QStringList{"1", "2", "3", "4", "5", "6"};
        QTest::newRow("seven") << 7 << "en" << QStringList{"1", "2", "3", "4", "5", "6", "7"};
    }

    void matrixLabels() {
        QFETCH(int, count);
        QFETCH(QString, language);
        QTEST(matrixColumnLabels(count, language), "expected");
    }

    // The fixture module as the screen receives it.
    void buildsFixtureModule() {
        const ModuleForm form = buildModuleForm(fixture(), u"en");
        // The ids are gathered in form order, so the comparison below covers both which questions
        // survive and their sequence.
        QStringList ids;
        for (const auto& q : form.questions) {
            ids.append(q.id);
        }
        // 107 has an unknown type, 108 is a visible matrix with one column.
        QCOMPARE(ids, (QStringList{"101", "102", "103", "104", "105", "106", "109"}));
        // The lookup by id must hold the same seven questions as the list; a dropped question may
        // not remain reachable through it.
        QCOMPARE(form.questionsById.size(), 7);
        QVERIFY(!form.questionsById.contains("108"));
        QVERIFY(!form.terminationText);

        const auto& single = form.questions.at(0);
        QCOMPARE(single.type, ModuleQuestionType::single);
        // Zero-based position, not the service's option number: option 1 is index 0.
        QCOMPARE(single.selectedIndex, 0);
        QVERIFY(single.required);
        QVERIFY(single.options.at(2).hasInput); // allowOtherValue
        QCOMPARE(single.options.at(2).kind, QuestionInputKind::text);

        // Placeholders follow the stored answer of Q1 ("Yes", option 1).
        const auto& multiple = form.questions.at(1);
        QCOMPARE(multiple.type, ModuleQuestionType::multiple);
        QCOMPARE(multiple.description, "Which manager features do you use?");
        QCOMPARE(multiple.options.at(1).text, "Sharing with your family");
        QVERIFY(multiple.options.at(3).exclusive);
        QVERIFY(multiple.selectedIndexes.empty());
        QVERIFY(!multiple.options.at(0).required);

        const auto& matrix = form.questions.at(2);
        QCOMPARE(matrix.type, ModuleQuestionType::matrix);
        QCOMPARE(matrix.columns, (QStringList{"Always", "Almost always", "Almost never", "Never"}));
        // A hidden row stays in the list, so the positions of the rows after it do not shift.
        QVERIFY(matrix.options.at(2).hidden);
        QVERIFY(matrix.options.at(0).required);
        QVERIFY(!matrix.options.at(1).required);
        QVERIFY(matrix.required); // a required row makes the question required

        const auto& input = form.questions.at(3);
        QCOMPARE(input.type, ModuleQuestionType::input);
        QCOMPARE(input.options.at(0).kind, QuestionInputKind::numeric);
        QCOMPARE(input.options.at(0).inputError, QString("Only numbers are allowed."));
        QCOMPARE(input.options.at(2).kind, QuestionInputKind::date);
        QCOMPARE(input.options.at(2).inputError, QString("Enter the date using numbers only."));
        QCOMPARE(input.options.at(3).inputError,
                 QString("Only text is allowed; numbers are not accepted."));
        QVERIFY(input.options.at(1).hidden);
        // The stored timestamp becomes its calendar date; the empty value is not kept.
        QCOMPARE(input.values, (QMap<int, QString>{{2, "2019-04-30"}}));

        QVERIFY(form.questions.at(4).hidden);
        QVERIFY(!form.questions.at(4).options.at(0).hidden); // choice answers are never hidden
        QCOMPARE(form.questions.at(5).type, ModuleQuestionType::dropdown);
        QCOMPARE(form.questions.at(6).options.at(1).inputError, std::nullopt);
    }

    void spanishInputErrors() {
        // The first three answers have no id and still become options; the fourth has no
        // writeType, so it gets neither an input nor a message.
        const auto form = formOf(R"({"id":1,"questionType":"MULTI_INPUT_NUMERIC","answers":[
            {"writeType":"TEXT"},{"writeType":"NUMERIC"},{"writeType":"DATE"},{"id":4}]})",
                                 "es");
        const auto& options = form.questions.at(0).options;
        QCOMPARE(options.at(0).inputError,
                 QString("Solo se permite texto; no se aceptan números."));
        QCOMPARE(options.at(1).inputError, QString("Solo se permiten números."));
        QCOMPARE(options.at(2).inputError, QString("Introduce la fecha usando solo números."));
        QCOMPARE(options.at(3).inputError, std::nullopt);
        QVERIFY(!options.at(3).hasInput);
    }

    void onlyUnknownQuestion() {
        // An unsupported question type is left out without an error, so the module is simply
        // empty.
        QVERIFY(formOf(R"({"id":1,"questionType":"RANKING","answers":[{"id":1}]})")
                    .questions.isEmpty());
    }

    void singleColumnMatrix_data() {
        QTest::addColumn<bool>("hidden");
        QTest::addColumn<bool>("kept");
        QTest::newRow("visible is dropped") << false << false;
        QTest::newRow("hidden is kept to show as excluded") << true << true;
    }

    void singleColumnMatrix() {
        QFETCH(bool, hidden);
        const auto form = formOf(QStringLiteral(R"({"id":1,"questionType":"MATRIX",
            "isExcluded":%1,"answers":[{"id":1,"answerMatrixOptions":[{"id":9,"option":1}]}]})")
                                     .arg(hidden ? "true" : "false"));
        QTEST(form.questions.size() == 1, "kept");
        QTEST(form.questionsById.contains("1"), "kept");
        if (hidden) {
            // No headings for a lone column, in line with the empty list that matrixLabels expects
            // for a count of one.
            QVERIFY(form.questions.at(0).columns.isEmpty());
        }
    }

    void storedAnswers_data() {
        QTest::addColumn<QString>("question");
        // A null QVariant stands for "nothing selected"; an int column could not tell that apart
        // from position 0 without a special value.
        QTest::addColumn<QVariant>("selectedIndex");
        QTest::addColumn<QList<int>>("selectedIndexes");
        QTest::addColumn<QVariantMap>("matrix"); // row -> column, keys as text
        QTest::addColumn<QVariantMap>("values");

        // "First" means the order of the options, not of the stored answers: id 3 is stored first,
        // but id 2 comes earlier among the options, so position 1 is expected.
        QTest::newRow("unique takes the first chosen")
            << R"({"id":1,"questionType":"UNIQUE","answers":[{"id":1},{"id":2},{"id":3}],
                  "userAnswer":[{"answerId":3},{"answerId":2}]})"
            << QVariant(1) << QList<int>{} << QVariantMap{} << QVariantMap{};
        // The stored id is text and the option's id a number; they must still match.
        QTest::newRow("external list")
            << R"({"id":1,"questionType":"SELECT_FROM_EXTERNAL_LIST",
                  "answers":[{"id":1},{"id":2}],"userAnswer":[{"answerId":"2"}]})"
            << QVariant(1) << QList<int>{} << QVariantMap{} << QVariantMap{};
        // Answer 99 belongs to no option and is ignored. The typed value is filed under position
        // 1, the place of option 2.
        QTest::newRow("multiple with a typed value")
            << R"({"id":1,"questionType":"MULTIPLE","answers":[{"id":1},{"id":2,"writeType":"TEXT"},
                  {"id":3}],"userAnswer":[{"answerId":1},{"answerId":2,"value":"mine"},
                  {"answerId":99}]})"
            << QVariant() << QList<int>{0, 1} << QVariantMap{} << QVariantMap{{"1", "mine"}};
        // The option numbers 10, 20 and 30 form columns 0, 1 and 2. Cell 12 has option 20, so row
        // 0 gets column 1; cell 22 has option 30, so row 1 gets column 2 although it is that row's
        // second cell. Row 2 names cell 12, which belongs to another row, and stays without a
        // selection. The cell id may come nested or as matrixOptionId.
        QTest::newRow("matrix cell to column")
            << R"({"id":1,"questionType":"MATRIX","answers":[
                  {"id":1,"answerMatrixOptions":[{"id":11,"option":10},{"id":12,"option":20}]},
                  {"id":2,"answerMatrixOptions":[{"id":21,"option":10},{"id":22,"option":30}]},
                  {"id":3,"answerMatrixOptions":[{"id":31,"option":10}]}],
                  "userAnswer":[{"answerId":1,"answerMatrixOption":{"id":12}},
                                {"answerId":2,"matrixOptionId":22},
                                {"answerId":3,"matrixOptionId":12}]})"
            << QVariant() << QList<int>{} << QVariantMap{{"0", 1}, {"1", 2}} << QVariantMap{};
        // Answer 2 names 30 February and is dropped. Answer 3 has a good date followed by one that
        // does not parse; the bad one must not erase the good one.
        QTest::newRow("input dates normalised, bad ones dropped")
            << R"({"id":1,"questionType":"SINGLE_INPUT_NUMERIC","answers":[
                  {"id":1,"writeType":"DATE"},{"id":2,"writeType":"DATE"},{"id":3,"writeType":"DATE"}],
                  "userAnswer":[{"answerId":1,"value":"2024-02-29T10:00:00Z"},
                                {"answerId":2,"value":"2023-02-30"},
                                {"answerId":3,"value":"2020-01-01"},{"answerId":3,"value":"31/12/2020"}]})"
            << QVariant() << QList<int>{} << QVariantMap{}
            << QVariantMap{{"0", "2024-02-29"}, {"2", "2020-01-01"}};
        // The value 3 is a JSON number and "4" a string; both are accepted and the last one stored
        // is kept, as text.
        QTest::newRow("later value overwrites")
            << R"({"id":1,"questionType":"MULTI_INPUT_NUMERIC","answers":[{"id":1,"writeType":"NUMERIC"}],
                  "userAnswer":[{"answerId":1,"value":3},{"answerId":1,"value":"4"}]})"
            << QVariant() << QList<int>{} << QVariantMap{} << QVariantMap{{"0", "4"}};
        // Dates are only normalised for input questions, so even 30 February survives here.
        QTest::newRow("dates of choice questions are kept as written")
            << R"({"id":1,"questionType":"UNIQUE","answers":[{"id":1,"writeType":"DATE"}],
                  "userAnswer":[{"answerId":1,"value":"2023-02-30"}]})"
            << QVariant(0) << QList<int>{} << QVariantMap{} << QVariantMap{{"0", "2023-02-30"}};
    }

    void storedAnswers() {
        QFETCH(QString, question);
        QFETCH(QVariant, selectedIndex);
        QFETCH(QList<int>, selectedIndexes);
        QFETCH(QVariantMap, matrix);
        QFETCH(QVariantMap, values);
        const auto form = formOf(question);
        QCOMPARE(form.questions.size(), 1);
        const auto& q = form.questions.at(0);
        // Presence first, then the value, so that an empty optional is never read.
        QCOMPARE(q.selectedIndex.has_value(), !selectedIndex.isNull());
        if (q.selectedIndex) {
            QCOMPARE(*q.selectedIndex, selectedIndex.toInt());
        }
        QCOMPARE(QList<int>(q.selectedIndexes.begin(), q.selectedIndexes.end()), selectedIndexes);
        // QVariantMap only takes text keys, so the row positions are turned into strings to match
        // the table.
        QVariantMap gotMatrix;
        for (auto it = q.matrixSelections.cbegin(); it != q.matrixSelections.cend(); ++it) {
            gotMatrix.insert(QString::number(it.key()), it.value());
        }
        QCOMPARE(gotMatrix, matrix);
        QVariantMap gotValues;
        for (auto it = q.values.cbegin(); it != q.values.cend(); ++it) {
            gotValues.insert(QString::number(it.key()), it.value());
        }
        QCOMPARE(gotValues, values);
    }

    void terminationText_data() {
        QTest::addColumn<QString>("questions");
        QTest::addColumn<QVariant>("expected");
        // Each arg() call fills the lowest marker left, wherever it occurs: the first sets both
        // the id and the "T" name, the second isExcluded, the third the chosen answer. The calls
        // have to stay in that order.
        const QString ending = QStringLiteral(
            R"({"id":%1,"internalId":"T%1","questionType":"UNIQUE","isExcluded":%2,"answers":[
            {"id":1,"value":"Go on","internalId":1},
            {"id":2,"value":"Stop at $[T1;1=one;2=two]","internalId":2,"event":"TERMINATE"}],
            "userAnswer":[{"answerId":%3}]})");
        // The ending refers to its own question: option 2 of T1 is chosen, so the placeholder
        // turns into "two". A question's own stored answer therefore has to be known when its
        // texts are resolved.
        QTest::newRow("chosen terminating answer, placeholders resolved")
            << ending.arg(1).arg("false").arg(2) << QVariant("Stop at two");
        QTest::newRow("chosen answer does not terminate")
            << ending.arg(1).arg("false").arg(1) << QVariant();
        QTest::newRow("hidden question does not count")
            << ending.arg(1).arg("true").arg(2) << QVariant();
        // Both questions end the survey. replace() acts on the second one alone, so the wording
        // shows which of them was taken.
        QTest::newRow("first question wins")
            << ending.arg(1).arg("false").arg(2) + "," +
                   ending.arg(2).arg("false").arg(2).replace("Stop at", "Halt at")
            << QVariant("Stop at two");
    }

    void terminationText() {
        QFETCH(QString, questions);
        QFETCH(QVariant, expected);
        const auto form = formOf(questions);
        QCOMPARE(form.terminationText.has_value(), !expected.isNull());
        if (form.terminationText) {
            QCOMPARE(*form.terminationText, expected.toString());
        }
    }

    void columnHeadingsFromService() {
        // Names sent by the service take the place of the standard labels. The second name is a
        // placeholder on question M itself, whose stored answer yields number 1 and so "Of
        // course"; with nothing collected it would read "Of course / No". Cell 11 has option 1,
        // the first column, hence the selection 0 to 0.
        const auto form = formOf(R"({"id":1,"internalId":"M","questionType":"MATRIX","answers":[
            {"id":1,"value":"Row","internalId":1,"answerMatrixOptions":[
                {"id":11,"option":1,"name":"Yes"},{"id":12,"option":2,"name":"$[M;1=Of course;2=No]"}]}],
            "userAnswer":[{"answerId":1,"matrixOptionId":11}]})");
        QCOMPARE(form.questions.at(0).columns, (QStringList{"Yes", "Of course"}));
        QCOMPARE(form.questions.at(0).matrixSelections, (QMap<int, int>{{0, 0}}));
    }

    void matrixOptionId_data() {
        QTest::addColumn<QString>("questionId");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("first row, last column") << "103" << 0 << 3 << QVariant(5014);
        // Row 1 has no cell for column 2 but has one for column 3. The lookup must go by column:
        // counting through the row's own cells would find nothing at index 3, since at most three
        // cells are left of the four columns.
        QTest::newRow("row without that column") << "103" << 1 << 2 << QVariant();
        QTest::newRow("row with a gap") << "103" << 1 << 3 << QVariant(5024);
        QTest::newRow("row out of range") << "103" << 3 << 0 << QVariant();
        QTest::newRow("negative column") << "103" << 0 << -1 << QVariant();
        QTest::newRow("column out of range") << "103" << 0 << 4 << QVariant();
        QTest::newRow("unknown question") << "999" << 0 << 0 << QVariant();
        // Question 108 was dropped while the form was built, so it is treated like an unknown id.
        QTest::newRow("dropped question") << "108" << 0 << 0 << QVariant();
    }

    void matrixOptionId() {
        QFETCH(QString, questionId);
        QFETCH(int, row);
        QFETCH(int, column);
        QFETCH(QVariant, expected);
        const auto form = buildModuleForm(fixture(), u"en");
        const auto id = form.matrixOptionId(questionId, row, column);
        QCOMPARE(id.has_value(), !expected.isNull());
        if (id) {
            QCOMPARE(*id, expected.toLongLong());
        }
    }

    void answerRequest_data() {
        QTest::addColumn<QString>("questionId");
        QTest::addColumn<QList<int>>("selected");
        QTest::addColumn<QVariantMap>("matrix");
        QTest::addColumn<QVariantMap>("values");
        QTest::addColumn<QString>("body");

        QTest::newRow("single choice with free text")
            << "101" << QList<int>{2} << QVariantMap{} << QVariantMap{{"2", "passkeys"}}
            << R"({"questionId":101,"answersIds":[1003],"values":["passkeys"]})";
        // The text at position 2 is left over from an option that is no longer selected, so it is
        // not sent. With no texts left, the `values` key is omitted, whereas `answersIds` is sent
        // even when empty.
        QTest::newRow("cleared multiple choice")
            << "102" << QList<int>{} << QVariantMap{} << QVariantMap{{"2", "stale"}}
            << R"({"questionId":102,"answersIds":[]})";
        // The set puts positions 2 and 0 in ascending order, giving ids 1011 and 1013. `values`
        // runs parallel to the ids, so the option without text needs an empty string to keep "my
        // own" beside 1013.
        QTest::newRow("sorted, only the second has a value")
            << "102" << QList<int>{2, 0} << QVariantMap{} << QVariantMap{{"2", "my own"}}
            << R"({"questionId":102,"answersIds":[1011,1013],"values":["","my own"]})";
        QTest::newRow("out of range positions are skipped")
            << "102" << QList<int>{-1, 1, 9} << QVariantMap{} << QVariantMap{}
            << R"({"questionId":102,"answersIds":[1012]})";
        // Row 0, column 3 is cell 5014. Row 1 has no cell in column 2, so its answer id is left
        // out as well, although the row is selected; otherwise the two lists would no longer pair
        // up.
        QTest::newRow("matrix rows with cells; a row without its cell is not sent")
            << "103" << QList<int>{0, 1} << QVariantMap{{"0", 3}, {"1", 2}} << QVariantMap{}
            << R"({"questionId":103,"answersIds":[1021],"answerMatrixOptionIds":[5014]})";
        QTest::newRow("input values")
            << "104" << QList<int>{0, 2} << QVariantMap{}
            << QVariantMap{{"0", "12"}, {"2", "2019-04-30"}}
            << R"({"questionId":104,"answersIds":[1031,1033],"values":["12","2019-04-30"]})";
        // Text is present at the selected position, and still no `values` key may appear for this
        // type.
        QTest::newRow("external lists never send values")
            << "106" << QList<int>{1} << QVariantMap{} << QVariantMap{{"1", "typed"}}
            << R"({"questionId":106,"answersIds":[1052]})";
    }

    void answerRequest() {
        QFETCH(QString, questionId);
        QFETCH(QList<int>, selected);
        QFETCH(QVariantMap, matrix);
        QFETCH(QVariantMap, values);
        QFETCH(QString, body);
        ModuleAnswer answer;
        // The set sorts the positions and removes duplicates, so the order written in the table
        // does not reach the request.
        answer.selected = std::set<int>(selected.begin(), selected.end());
        for (auto it = matrix.cbegin(); it != matrix.cend(); ++it) {
            answer.matrix.insert(it.key().toInt(), it.value().toInt());
        }
        for (auto it = values.cbegin(); it != values.cend(); ++it) {
            answer.values.insert(it.key().toInt(), it.value().toString());
        }
        const auto request =
            answerRequestFor(buildModuleForm(fixture(), u"en"), questionId, answer);
        QVERIFY(request);
        // Compared as text, so the order of the keys counts as well: questionId stands before
        // answersIds, which a nlohmann::json that sorts its keys would reverse.
        QCOMPARE(QString::fromStdString(answerRequestBody(*request).dump()), body);
    }

    void answerRequestEdges() {
        const auto form = buildModuleForm(fixture(), u"en");
        // A question that is not on the form gives no request at all, as opposed to one with empty
        // lists.
        QVERIFY(!answerRequestFor(form, "108", {}));
        QVERIFY(!answerRequestFor(form, "missing", {}));

        // An id that is not a number stays a string, while "101" was sent as the number 101 above.
        // A list holding only blank values counts as having none, so the key is omitted.
        SurveyAnswerRequest textId{"Q-17", {1}, {}, {""}};
        QCOMPARE(QString::fromStdString(answerRequestBody(textId).dump()),
                 R"({"questionId":"Q-17","answersIds":[1]})");
    }
};

QTEST_GUILESS_MAIN(TstSurveyForm)
#include "tst_survey_form.moc"
