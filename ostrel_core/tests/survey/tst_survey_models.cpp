/*
 * Checks how survey JSON is decoded and what is derived from it: answers, questions, user answers,
 * module details, waves and module summaries. Most checks come in pairs, where a _data function
 * fills a table with JSON text and expected values, and the function of the same name runs once
 * per row, decodes the text and compares. QTEST finds the expected value by column name and type,
 * so both halves of a pair must agree on them. Most rows pin a tolerant rule: a missing, null or
 * mistyped value falls back to a default or an alias instead of failing.
 */
#include "ostrel_core/survey/survey_models.h"
#include "ostrel_core/survey/survey_summaries.h"

#include <nlohmann/json.hpp>

#include <QTest>

using namespace ostrel::survey;
using Json = nlohmann::ordered_json;

namespace {
// Malformed text throws here, so a typo in a row's literal shows up before a decoder runs.
// toStdString gives UTF-8, which is what the JSON library expects.
Json parse(const QString& text) {
    return Json::parse(text.toStdString());
}
// The overloads turn an empty optional into an invalid QVariant, equal to none, while a present 0,
// false or empty string stays a valid value. QVariant compares int and qint64 by number, so rows
// may write QVariant(3) for a qint64 field.
QVariant opt(const std::optional<qint64>& v) {
    return v ? QVariant(*v) : QVariant();
}
QVariant opt(const std::optional<QString>& v) {
    return v ? QVariant(*v) : QVariant();
}
QVariant opt(const std::optional<bool>& v) {
    return v ? QVariant(*v) : QVariant();
}
// Expected value for an optional that must be empty.
const QVariant none;
} // namespace

// Qt Test runs the private slots as test functions and treats a name ending in _data as the table
// for the slot without that ending. A renamed slot therefore needs its partner renamed too.
class TstSurveyModels : public QObject {
    Q_OBJECT

private slots:
    // Values in a row are matched to columns by position. The four booleans in a row are
    // exclusive, terminates, required and hidden, in that order, so a swap there still compiles.
    void answer_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<qint64>("id");
        QTest::addColumn<QString>("text");
        QTest::addColumn<SurveyWriteType>("writeType");
        QTest::addColumn<bool>("exclusive");
        QTest::addColumn<bool>("terminates");
        QTest::addColumn<bool>("required");
        QTest::addColumn<bool>("hidden");
        QTest::addColumn<QVariant>("option");
        QTest::addColumn<QVariant>("rule");

        using W = SurveyWriteType;
        // The event "exclude" sets exclusive and leaves terminates false. The option comes from
        // internalId, and the rule text from inside the nested object.
        QTest::newRow("every field")
            << R"({"id":7,"value":"Yes","writeType":"numeric","event":"exclude","required":true,
                  "isExcluded":true,"internalId":3,"rule":{"rule":"Q1 == 2"},
                  "minNumericValue":1,"maxNumericValue":9})"
            << qint64(7) << "Yes" << W::numeric << true << false << true << true << QVariant(3)
            << QVariant("Q1 == 2");
        // These are the defaults that the rows below build on: each changes a key or two and
        // expects the rest to look like this.
        QTest::newRow("empty object") << "{}" << qint64(0) << "" << W::none << false << false
                                      << false << false << none << none;
        // Ids may arrive as digits in a string, so "42" gives 42.
        QTest::newRow("id as string") << R"({"id":"42"})" << qint64(42) << "" << W::none << false
                                      << false << false << false << none << none;
        // The whole string has to be a number: "4x2" gives 0, not the leading 4.
        QTest::newRow("id not numeric") << R"({"id":"4x2"})" << qint64(0) << "" << W::none << false
                                        << false << false << false << none << none;
        // A fraction is rejected rather than cut off, so 12.5 gives 0 and not 12.
        QTest::newRow("id with fraction") << R"({"id":12.5})" << qint64(0) << "" << W::none << false
                                          << false << false << false << none << none;
        // A boolean is not a number here; true must not turn into id 1.
        QTest::newRow("id boolean") << R"({"id":true})" << qint64(0) << "" << W::none << false
                                    << false << false << false << none << none;
        // A null value counts as missing, which lets name supply the text.
        QTest::newRow("name when value is null")
            << R"({"value":null,"name":"Other"})" << qint64(0) << "Other" << W::none << false
            << false << false << false << none << none;
        // A number is accepted where text is expected and is written out as "12".
        QTest::newRow("numeric text") << R"({"value":12})" << qint64(0) << "12" << W::none << false
                                      << false << false << false << none << none;
        // With no write type given, allowOtherValue alone makes the answer a text input.
        QTest::newRow("other value means text")
            << R"({"allowOtherValue":true})" << qint64(0) << "" << W::text << false << false
            << false << false << none << none;
        // An explicit write type wins over the text that allowOtherValue would give. Together with
        // "numeric" in the first row this also shows that upper and lower case are both accepted.
        QTest::newRow("other value keeps date")
            << R"({"allowOtherValue":true,"writeType":"DATE"})" << qint64(0) << "" << W::date
            << false << false << false << false << none << none;
        // Only a JSON true counts; the string "true" leaves the write type at none.
        QTest::newRow("other value must be boolean")
            << R"({"allowOtherValue":"true"})" << qint64(0) << "" << W::none << false << false
            << false << false << none << none;
        // An unrecognised write type falls back to none instead of raising an error.
        QTest::newRow("unknown write type")
            << R"({"writeType":"EMAIL"})" << qint64(0) << "" << W::none << false << false << false
            << false << none << none;
        // Events are matched without regard to case, and this one sets terminates but not
        // exclusive.
        QTest::newRow("terminate in mixed case")
            << R"({"event":"Terminate"})" << qint64(0) << "" << W::none << false << true << false
            << false << none << none;
        // A null event behaves like a missing one and sets neither flag.
        QTest::newRow("null event") << R"({"event":null})" << qint64(0) << "" << W::none << false
                                    << false << false << false << none << none;
        // Flags are not converted from text, so "true" in quotes reads as false.
        QTest::newRow("required as text") << R"({"required":"true"})" << qint64(0) << "" << W::none
                                          << false << false << false << false << none << none;
        // A null isExcluded counts as missing, so isBlockedByRule decides and the answer is
        // hidden.
        QTest::newRow("blocked by rule when not excluded")
            << R"({"isExcluded":null,"isBlockedByRule":true})" << qint64(0) << "" << W::none
            << false << false << false << true << none << none;
        // A real false is an answer in itself and ends the lookup, so isBlockedByRule is not
        // consulted.
        QTest::newRow("excluded false wins over blocked")
            << R"({"isExcluded":false,"isBlockedByRule":true})" << qint64(0) << "" << W::none
            << false << false << false << false << none << none;
        // Text in isExcluded does not hide the answer, in line with the other flags.
        QTest::newRow("excluded as text is not hidden")
            << R"({"isExcluded":"true"})" << qint64(0) << "" << W::none << false << false << false
            << false << none << none;
        // Without internalId the option comes from the option key, and digits in a string are
        // accepted there as they are for ids.
        QTest::newRow("option alias as text")
            << R"({"option":"5"})" << qint64(0) << "" << W::none << false << false << false << false
            << QVariant(5) << none;
        // When both keys hold a number, internalId is used: 2, not 5.
        QTest::newRow("internalId before option")
            << R"({"internalId":2,"option":5})" << qint64(0) << "" << W::none << false << false
            << false << false << QVariant(2) << none;
        // The rule text is read only from an object's inner rule key, so a bare string gives no
        // rule.
        QTest::newRow("rule as plain text is none")
            << R"({"rule":"Q1 == 2"})" << qint64(0) << "" << W::none << false << false << false
            << false << none << none;
        // A null inside the object means no rule at all, not a rule with empty text.
        QTest::newRow("rule object holding null")
            << R"({"rule":{"rule":null}})" << qint64(0) << "" << W::none << false << false << false
            << false << none << none;
        // A numeric rule is kept as the text "12", as with the answer text above.
        QTest::newRow("rule number as text")
            << R"({"rule":{"rule":12}})" << qint64(0) << "" << W::none << false << false << false
            << false << none << QVariant("12");
    }

    // A failing QTEST returns from the function, so a row reports its first wrong field only.
    void answer() {
        QFETCH(QString, json);
        const auto answer = SurveyAnswer::fromJson(parse(json));
        QTEST(answer.id, "id");
        QTEST(answer.text, "text");
        QTEST(answer.writeType, "writeType");
        QTEST(answer.exclusive, "exclusive");
        QTEST(answer.terminates, "terminates");
        QTEST(answer.required, "required");
        QTEST(answer.hidden, "hidden");
        QTEST(opt(answer.option), "option");
        QTEST(opt(answer.rule), "rule");
    }

    // List elements that are not objects are skipped without failing the rest. Of the six entries
    // in answers just ids 1 and 3 survive; the object with id 2 sits in a nested array, which is
    // dropped whole and not flattened.
    void listsKeepOnlyObjects() {
        const auto question = SurveyQuestion::fromJson(parse(R"({
            "answers": [1, "x", null, {"id": 1, "answerMatrixOptions": [{"id": 5}, [], 3]},
                        [{"id": 2}], {"id": 3}],
            "userAnswer": {"answerId": 1}})"));
        // The size is checked before the elements are read, because QCOMPARE returns on failure
        // and so keeps at(0) and at(1) within range.
        QCOMPARE(question.answers.size(), 2);
        QCOMPARE(question.answers.at(0).id, 1);
        // The same filter applies one level down: of an object, an array and a number, one cell is
        // left.
        QCOMPARE(question.answers.at(0).answerMatrixOptions.size(), 1);
        QCOMPARE(question.answers.at(1).id, 3);
        QVERIFY(question.userAnswer.isEmpty()); // an object is not a list

        // A string in place of the list gives an empty list, and below, a root that is an array
        // instead of an object gives an empty detail.
        const auto mistyped = SurveyModuleDetail::fromJson(parse(R"({"questions": "none"})"));
        QVERIFY(mistyped.questions.isEmpty());
        QVERIFY(SurveyModuleDetail::fromJson(parse("[1, 2]")).questions.isEmpty());
    }

    // The json column holds a complete JSON value, quotes included, because it is spliced into the
    // object as it stands. That is what allows rows with a bare 5 or null.
    void questionType_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<SurveyQuestionType>("expected");
        using T = SurveyQuestionType;
        QTest::newRow("unique") << R"("UNIQUE")" << T::unique;
        // Type names match in any case; this row and the next use lower and mixed case.
        QTest::newRow("lower case matrix") << R"("matrix")" << T::matrix;
        QTest::newRow("mixed case multiple") << R"("Multiple")" << T::multiple;
        QTest::newRow("single input") << R"("single_input_numeric")" << T::singleInput;
        // The numeric suffix belongs to the name, so the shorter form is not recognised.
        QTest::newRow("single input without suffix") << R"("SINGLE_INPUT")" << T::unknown;
        QTest::newRow("multi input") << R"("MULTI_INPUT_NUMERIC")" << T::multiInput;
        QTest::newRow("external list") << R"("SELECT_FROM_EXTERNAL_LIST")" << T::externalList;
        // A type that is not a string gives unknown, the same result as an unrecognised name.
        QTest::newRow("number") << "5" << T::unknown;
        QTest::newRow("null") << "null" << T::unknown;
        // Names are not trimmed, so one leading space is enough to miss the match.
        QTest::newRow("padded") << R"(" UNIQUE")" << T::unknown;
    }

    void questionType() {
        QFETCH(QString, json);
        // The placeholder has no quotes around it; each row brings its own if it wants a string.
        const auto question =
            SurveyQuestion::fromJson(parse(QStringLiteral(R"({"questionType": %1})").arg(json)));
        QTEST(question.questionType, "expected");
    }

    // Question ids are text, unlike the numeric answer ids, so 17 becomes "17". A null name
    // becomes an empty string.
    void questionIdsAndTexts() {
        const auto byNumber = SurveyQuestion::fromJson(parse(R"({"id": 17, "name": null})"));
        QCOMPARE(byNumber.id, "17");
        QCOMPARE(byNumber.internalId, "17"); // falls back to the id
        QCOMPARE(byNumber.name, "");
        const auto withInternal =
            SurveyQuestion::fromJson(parse(R"({"id": "17", "internalId": "Q7", "isExcluded": true,
                                               "rule": {"rule": "x"}, "description": "d"})"));
        // An internalId of its own is kept; the id steps in only when there is none.
        QCOMPARE(withInternal.internalId, "Q7");
        QVERIFY(withInternal.hidden);
        QCOMPARE(withInternal.rule, QString("x"));
        QCOMPARE(withInternal.description, "d");
    }

    // The two ids are decoded to numbers even when sent as text, while value goes the other way
    // and a number becomes text. Keys are tried in turn, and each of the three results may stay
    // empty.
    void userAnswer_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QVariant>("answerId");
        QTest::addColumn<QVariant>("matrixOptionId");
        QTest::addColumn<QVariant>("value");
        // The cell id is read from inside the answerMatrixOption object here; the next two rows
        // use flat keys instead.
        QTest::newRow("cell object and numeric value")
            << R"({"answerId":"3","answerMatrixOption":{"id":"9"},"value":5})" << QVariant(3)
            << QVariant(9) << QVariant("5");
        QTest::newRow("id alias and cell id alias")
            << R"({"id":4,"answerMatrixOptionId":8})" << QVariant(4) << QVariant(8) << none;
        // A null answerId falls through to id, just as a missing one does.
        QTest::newRow("last cell alias") << R"({"answerId":null,"id":2,"matrixOptionId":7})"
                                         << QVariant(2) << QVariant(7) << none;
        // A cell object that has no id gives no option id; its name is not used in place of one.
        QTest::newRow("cell object without id")
            << R"({"answerId":1,"answerMatrixOption":{"name":"x"}})" << QVariant(1) << none << none;
        // An empty string is a given value and must stay distinct from no value at all.
        QTest::newRow("empty value is kept")
            << R"({"answerId":1,"value":""})" << QVariant(1) << none << QVariant("");
        QTest::newRow("nothing") << "{}" << none << none << none;
    }

    void userAnswer() {
        QFETCH(QString, json);
        const auto given = SurveyUserAnswer::fromJson(parse(json));
        QTEST(opt(given.answerId), "answerId");
        QTEST(opt(given.matrixOptionId), "matrixOptionId");
        QTEST(opt(given.value), "value");
    }

    // Whether a question needs a reply depends on its type, on having answers and, for some types,
    // on the required flags of those answers.
    void isRequired_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("required");
        QTest::newRow("unique with answers")
            << R"({"questionType":"UNIQUE","answers":[{"id":1},{"id":2}]})" << true;
        // With nothing to choose from, even a choice question is not required.
        QTest::newRow("unique without answers") << R"({"questionType":"UNIQUE"})" << false;
        QTest::newRow("multiple with answers")
            << R"({"questionType":"MULTIPLE","answers":[{"id":1},{"id":2}]})" << true;
        // A single input is required although its only answer says required is false, so the flag
        // does not decide for this type.
        QTest::newRow("single input with one optional answer")
            << R"({"questionType":"SINGLE_INPUT_NUMERIC","answers":[{"required":false}]})" << true;
        // For several inputs the flags do decide: none is set here, so the question may be
        // skipped. In the next row one flag out of two is enough to require it.
        QTest::newRow("input with optional answers")
            << R"({"questionType":"MULTI_INPUT_NUMERIC","answers":[{"id":1},{"id":2}]})" << false;
        QTest::newRow("input with one required answer")
            << R"({"questionType":"MULTI_INPUT_NUMERIC","answers":[{"id":1},{"required":true}]})"
            << true;
        // A matrix whose rows are not marked required may be left open, unlike the choice
        // questions above with the same answers.
        QTest::newRow("matrix with optional rows")
            << R"({"questionType":"MATRIX","answers":[{"id":1},{"id":2}]})" << false;
    }

    void isRequired() {
        QFETCH(QString, json);
        QTEST(SurveyQuestion::fromJson(parse(json)).isRequired(), "required");
    }

    // The options are the distinct column numbers in ascending order. The names follow that order,
    // one for each column, and are withheld altogether unless each column gets a usable name of
    // its own.
    void matrixColumns_data() {
        QTest::addColumn<QString>("answers");
        QTest::addColumn<QList<qint64>>("options");
        QTest::addColumn<QVariant>("names"); // null: none

        // The cells carry options 3, 1 and 3, which gives columns 1 and 3 and the names "No" and
        // "Yes". The third cell has its number under internalId and no name, which does not undo
        // the "Yes" found in row A.
        QTest::newRow("sorted and distinct")
            << R"([{"value":"A","answerMatrixOptions":[{"id":1,"option":3,"name":"Yes"}]},
                  {"value":"B","answerMatrixOptions":[{"id":2,"option":1,"name":"No"},
                                                      {"id":3,"internalId":3}]}])"
            << QList<qint64>{1, 3} << QVariant(QStringList{"No", "Yes"});
        // Column 2 has no name, so the "Yes" of column 1 is withheld as well; a partial list would
        // no longer line up with the options.
        QTest::newRow("a column without name")
            << R"([{"value":"A","answerMatrixOptions":[{"option":1,"name":"Yes"},{"option":2}]}])"
            << QList<qint64>{1, 2} << none;
        // A name made of spaces counts as missing.
        QTest::newRow("blank name is no name")
            << R"([{"value":"A","answerMatrixOptions":[{"option":1,"name":"Yes"},
                                                       {"option":2,"name":"  "}]}])"
            << QList<qint64>{1, 2} << none;
        // A cell that repeats its row's text says nothing about the column. The row is " A " and
        // the cell "A", so surrounding spaces are ignored in the comparison.
        QTest::newRow("a cell named like its row")
            << R"([{"value":" A ","answerMatrixOptions":[{"option":1,"name":"Yes"},
                                                         {"option":2,"name":"A"}]}])"
            << QList<qint64>{1, 2} << none;
        // Row A's cell for column 2 is passed over because it repeats the row, and row B then
        // supplies "No". A rejected name does not block a later one.
        QTest::newRow("row-named cell, another row names the column")
            << R"([{"value":"A","answerMatrixOptions":[{"option":1,"name":"Yes"},
                                                       {"option":2,"name":"A"}]},
                  {"value":"B","answerMatrixOptions":[{"option":2,"name":"No"}]}])"
            << QList<qint64>{1, 2} << QVariant(QStringList{"Yes", "No"});
        // Two columns called "Yes" could not be told apart, so no names are returned.
        QTest::newRow("two columns with one name")
            << R"([{"value":"A","answerMatrixOptions":[{"option":1,"name":"Yes"},
                                                       {"option":2,"name":"Yes"}]}])"
            << QList<qint64>{1, 2} << none;
        // Column 1 is "Yes" in row A and "Si" in row B; the name met first stays.
        QTest::newRow("first name wins")
            << R"([{"value":"A","answerMatrixOptions":[{"option":1,"name":"Yes"},
                                                       {"option":2,"name":"No"}]},
                  {"value":"B","answerMatrixOptions":[{"option":1,"name":"Si"}]}])"
            << QList<qint64>{1, 2} << QVariant(QStringList{"Yes", "No"});
        // With no columns there is nothing unnamed, so the result is a present but empty list,
        // which differs from none.
        QTest::newRow("no cells") << R"([{"value":"A"}])" << QList<qint64>{}
                                  << QVariant(QStringList{});
    }

    void matrixColumns() {
        QFETCH(QString, answers);
        QFETCH(QVariant, names);
        const auto question = SurveyQuestion::fromJson(
            parse(QStringLiteral(R"({"questionType":"MATRIX","answers":%1})").arg(answers)));
        QTEST(question.matrixColumnOptions(), "options");
        const auto got = question.matrixColumnNames();
        // Presence is compared first: toStringList turns a null variant into an empty list, which
        // would make withheld names look like a matrix without columns.
        QCOMPARE(got.has_value(), !names.isNull());
        if (got) {
            QCOMPARE(*got, names.toStringList());
        }
    }

    // Both flags are gathered over the whole module, so one matching question or answer is enough
    // to set them.
    void moduleFlags_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("canTerminate");
        QTest::addColumn<bool>("hasRules");
        QTest::newRow("plain") << R"({"questions":[{"answers":[{"id":1}]}]})" << false << false;
        // The service's own flag is sufficient, even with no questions to back it up.
        QTest::newRow("service says it ends early")
            << R"({"hasTerminatePrematurely":true,"questions":[]})" << true << false;
        QTest::newRow("flag must be boolean")
            << R"({"hasTerminatePrematurely":"true"})" << false << false;
        // Without that flag, a single terminating answer has the same effect.
        QTest::newRow("terminating answer")
            << R"({"questions":[{"answers":[{"event":"TERMINATE"}]}]})" << true << false;
        // A rule on the question counts, and so does one on an answer, as the next row shows.
        QTest::newRow("question rule")
            << R"({"questions":[{"rule":{"rule":"x"}}]})" << false << true;
        QTest::newRow("answer rule")
            << R"({"questions":[{"answers":[{"rule":{"rule":"x"}}]}]})" << false << true;
        // One external list does not count as a visibility rule, but two in the same module do,
        // even though neither question carries a rule.
        QTest::newRow("one external list")
            << R"({"questions":[{"questionType":"SELECT_FROM_EXTERNAL_LIST"}]})" << false << false;
        QTest::newRow("two external lists")
            << R"({"questions":[{"questionType":"SELECT_FROM_EXTERNAL_LIST"},
                                {"questionType":"select_from_external_list"}]})"
            << false << true;
    }

    void moduleFlags() {
        QFETCH(QString, json);
        const auto detail = SurveyModuleDetail::fromJson(parse(json));
        QTEST(detail.canTerminatePrematurely(), "canTerminate");
        QTEST(detail.hasVisibilityRules(), "hasRules");
    }

    // Dates are expected as day/month/year text. The rows also settle the order in which the
    // status is chosen: not applicable, then expired, then completed, and pending when none of
    // these holds.
    void questionnaire_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("startDate");
        QTest::addColumn<QString>("endDate");
        // The counts are int here and qint64 in the module summary; QTEST needs the column type to
        // equal the type of the field.
        QTest::addColumn<int>("answered");
        QTest::addColumn<int>("total");
        QTest::addColumn<bool>("completed");
        QTest::addColumn<bool>("expired");
        QTest::addColumn<QuestionnaireStatus>("status");

        using S = QuestionnaireStatus;
        // "now" is 2025-06-15 12:00 UTC.
        QTest::newRow("current keys")
            << R"({"id":4,"name":"Wave","startDate":"2025-03-05T10:00:00.000Z",
                  "finishDate":"2025-12-31T23:00:00Z","numModules":3,"numFinishedModules":1,
                  "status":"ACTIVE"})"
            << "4"
            << "Wave"
            << "05/03/2025"
            << "31/12/2025" << 1 << 3 << false << false << S::pending;
        // The null id gives way to _id, the counts are accepted as text, and a date without a time
        // is accepted too. 2 of 2 makes the wave completed without any status.
        QTest::newRow("older aliases")
            << R"({"id":null,"_id":"w9","title":"Old","activeFrom":"2025-01-02",
                  "activeUntil":"2026-02-03T00:00:00Z","totalQuestions":"2",
                  "answeredQuestions":"2"})"
            << "w9"
            << "Old"
            << "02/01/2025"
            << "03/02/2026" << 2 << 2 << true << false << S::completed;
        // An end date in the past is enough to expire the wave. The total is 1 although no count
        // was sent, because it never drops below 1 in these rows.
        QTest::newRow("end date alias") << R"({"endDate":"2024-01-01T00:00:00Z"})"
                                        << ""
                                        << ""
                                        << ""
                                        << "01/01/2024" << 0 << 1 << false << true << S::expired;
        // A date that cannot be read becomes empty text and does not expire the wave.
        QTest::newRow("unparsable dates") << R"({"startDate":"soon","finishDate":12})"
                                          << ""
                                          << ""
                                          << ""
                                          << "" << 0 << 1 << false << false << S::pending;
        // The total of 0 is raised to 1, so 0 of 0 does not pass for a finished wave.
        QTest::newRow("no modules") << R"({"numModules":0,"numFinishedModules":0})"
                                    << ""
                                    << ""
                                    << ""
                                    << "" << 0 << 1 << false << false << S::pending;
        // The completed status is enough even though the counts say 0 of 1.
        QTest::newRow("completed status beats counts")
            << R"({"numModules":0,"status":"completed"})"
            << ""
            << ""
            << ""
            << "" << 0 << 1 << true << false << S::completed;
        // 5 finished out of 2 is cut to 2, which then equals the total and completes the wave.
        QTest::newRow("answered clamped to total") << R"({"numModules":2,"numFinishedModules":5})"
                                                   << ""
                                                   << ""
                                                   << ""
                                                   << "" << 2 << 2 << true << false << S::completed;
        // A negative count is raised to 0, so answered stays between 0 and the total.
        QTest::newRow("negative answered") << R"({"numModules":2,"numFinishedModules":-1})"
                                           << ""
                                           << ""
                                           << ""
                                           << "" << 0 << 2 << false << false << S::pending;
        // 2 of 2 would complete the wave, but NOT_COMPLETED overrides the counts.
        QTest::newRow("closed status is not completed by counts")
            << R"({"numModules":2,"numFinishedModules":2,"status":"NOT_COMPLETED"})"
            << ""
            << ""
            << ""
            << "" << 2 << 2 << false << false << S::pending;
        // The end lies exactly one day before the fixed now.
        QTest::newRow("ended yesterday") << R"({"finishDate":"2025-06-14T12:00:00Z"})"
                                         << ""
                                         << ""
                                         << ""
                                         << "14/06/2025" << 0 << 1 << false << true << S::expired;
        // With the same end date as above, NOT_COMPLETED also stops the date from expiring the
        // wave.
        QTest::newRow("ended yesterday but not completed")
            << R"({"finishDate":"2025-06-14T12:00:00Z","status":"NOT_COMPLETED"})"
            << ""
            << ""
            << ""
            << "14/06/2025" << 0 << 1 << false << false << S::pending;
        // A closed status expires the wave without any date, and lower case is accepted.
        QTest::newRow("closed status expires") << R"({"status":"closed"})"
                                               << ""
                                               << ""
                                               << ""
                                               << "" << 0 << 1 << false << true << S::expired;
        // An explicit false outranks both the EXPIRED status and an end date years in the past.
        QTest::newRow("flag from the service")
            << R"({"isExpired":false,"status":"EXPIRED","finishDate":"2020-01-01T00:00:00Z"})"
            << ""
            << ""
            << ""
            << "01/01/2020" << 0 << 1 << false << false << S::pending;
        // The null isExpired lets expired decide. The wave is both completed and expired, and the
        // status reports expired because that is tested first.
        QTest::newRow("flag alias") << R"({"isExpired":null,"expired":true,"status":"COMPLETED"})"
                                    << ""
                                    << ""
                                    << ""
                                    << "" << 0 << 1 << true << true << S::expired;
        // The expired flag is still set, but the status puts not applicable ahead of it.
        QTest::newRow("not applicable comes first")
            << R"({"status":"NOT_APPLICABLE","isExpired":true})"
            << ""
            << ""
            << ""
            << "" << 0 << 1 << false << true << S::notApplicable;
    }

    void questionnaire() {
        QFETCH(QString, json);
        // The current time is passed in, in UTC, so the expiry rows do not depend on the clock or
        // time zone of the machine.
        const QDateTime now(QDate(2025, 6, 15), QTime(12, 0), Qt::UTC);
        const auto wave = questionnaireFromJson(parse(json), now);
        QTEST(wave.id, "id");
        QTEST(wave.title, "title");
        QTEST(wave.startDate, "startDate");
        QTEST(wave.endDate, "endDate");
        QTEST(wave.answered, "answered");
        QTEST(wave.total, "total");
        QTEST(wave.completed, "completed");
        QTEST(wave.expired, "expired");
        QTEST(wave.status(), "status");
    }

    void questionnaireFlags() {
        const auto wave = questionnaireFromJson(
            parse(R"({"status":"not_applicable","hasModifiedQuestionsFromLastTime":true})"));
        QVERIFY(wave.notApplicable);
        QVERIFY(wave.hasModifiedQuestions);
        // The number 1 is not taken for true.
        QVERIFY(!questionnaireFromJson(parse(R"({"hasModifiedQuestionsFromLastTime":1})"))
                     .hasModifiedQuestions);
    }

    // The one field that makes a reply unreadable instead of falling back.
    void nonBooleanExpiryIsAnError() {
        // Guessing from text could show a wave as open or closed wrongly, so a value that is
        // neither boolean nor null throws.
        QVERIFY_THROWS_EXCEPTION(SurveyDecodeError,
                                 questionnaireFromJson(parse(R"({"isExpired":"yes"})")));
        // One bad wave fails the whole list, although the first wave is readable, and the rule
        // covers the expired alias as well.
        QVERIFY_THROWS_EXCEPTION(
            SurveyDecodeError,
            surveyWavesFromJson(parse(R"({"waves":[{"id":1},{"expired":0}],"entries":1})")));
    }

    // The body may be an object with waves and entries or a bare array of waves.
    void waves_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<qint64>("entries");
        QTest::newRow("object") << R"({"waves":[{"id":1},{"id":2}],"entries":3})"
                                << QStringList{"1", "2"} << qint64(3);
        QTest::newRow("entries as text")
            << R"({"waves":[],"entries":"4"})" << QStringList{} << qint64(4);
        // The 7 is skipped and the order of the rest is kept. A bare array has no place for
        // entries, so that is 0.
        QTest::newRow("bare array skips non-objects")
            << R"([{"id":1},{"id":2},7,{"id":3}])" << QStringList{"1", "2", "3"} << qint64(0);
        // A single object is not taken as a list of one, and true is not read as 1 entry.
        QTest::newRow("waves not a list")
            << R"({"waves":{"id":1},"entries":true})" << QStringList{} << qint64(0);
        // A body of another kind gives an empty result rather than an error.
        QTest::newRow("other body") << R"("nothing")" << QStringList{} << qint64(0);
    }

    void waves() {
        QFETCH(QString, json);
        const auto waves = surveyWavesFromJson(parse(json));
        // Collecting the ids lets one comparison cover the number of waves and their order.
        QStringList ids;
        for (const auto& wave : waves.waves) {
            ids.append(wave.id);
        }
        QTEST(ids, "ids");
        QTEST(waves.entries, "entries");
    }

    // Modules count as pending until at least one wave is completed, so an empty list is pending
    // too.
    void pendingModules_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("pending");
        QTest::newRow("no waves") << "[]" << true;
        // An expired wave is not a completed one and leaves the result at true.
        QTest::newRow("none completed")
            << R"([{"numModules":2,"numFinishedModules":1},{"status":"EXPIRED"}])" << true;
        // One completed wave settles it, even with another at 1 of 2.
        QTest::newRow("one completed")
            << R"([{"numModules":2,"numFinishedModules":1},{"status":"COMPLETED"}])" << false;
    }

    void pendingModules() {
        QFETCH(QString, json);
        QTEST(hasPendingModules(surveyWavesFromJson(parse(json))), "pending");
    }

    // The accessible column is a QVariant because the field has three states: true, false and not
    // stated.
    void moduleSummary_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("title");
        QTest::addColumn<qint64>("answered");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<bool>("completed");
        QTest::addColumn<bool>("excluded");
        QTest::addColumn<QVariant>("accessible");
        // The key spelt isAccesible is an accepted input, and the rows below show that it is
        // looked up before isAccessible.
        QTest::newRow("current keys")
            << R"({"id":3,"name":"Accounts","completedQuestions":2,"totalQuestions":"5",
                  "status":"completed","isAccesible":true})"
            << "Accounts" << qint64(2) << qint64(5) << true << false << QVariant(true);
        // A missing total stays 0 here, unlike the total of a wave, which is raised to 1.
        QTest::newRow("aliases") << R"({"title":"Old","answeredQuestions":"1","status":"Excluded",
                                        "isAccessible":false})"
                                 << "Old" << qint64(1) << qint64(0) << false << true
                                 << QVariant(false);
        // Text under the first key ends the lookup with no result; the true under the second key
        // is not used.
        QTest::newRow("misspelt key holds text")
            << R"({"isAccesible":"yes","isAccessible":true})"
            << "" << qint64(0) << qint64(0) << false << false << none;
        // Null, in contrast, counts as missing and passes the lookup on to the second key.
        QTest::newRow("misspelt key null")
            << R"({"isAccesible":null,"isAccessible":false})"
            << "" << qint64(0) << qint64(0) << false << false << QVariant(false);
        // Neither a fraction nor a list is a count; both become 0, and 1.5 is not cut to 1.
        QTest::newRow("counts mistyped") << R"({"completedQuestions":1.5,"totalQuestions":[]})"
                                         << "" << qint64(0) << qint64(0) << false << false << none;
    }

    void moduleSummary() {
        QFETCH(QString, json);
        const auto module = moduleFromJson(parse(json));
        QTEST(module.title, "title");
        QTEST(module.answeredQuestions, "answered");
        QTEST(module.totalQuestions, "total");
        QTEST(module.completed, "completed");
        QTEST(module.excluded, "excluded");
        QTEST(opt(module.accessible), "accessible");
    }
};

// The guiless main creates a QCoreApplication, so no display is needed. The moc include after it
// is required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TstSurveyModels)
#include "tst_survey_models.moc"
