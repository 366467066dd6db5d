/*
 * Turns the JSON of a survey module into plain value records and answers questions about them.
 * SurveyModuleDetail::fromJson is the outermost reader: listOf calls the element type's own
 * fromJson, so data flows down from module to questions, answers and matrix cells. Keys are read
 * through the lenient helpers, and several have an alternative name that is tried second. The
 * query methods compute their result from the record on each call and keep no state.
 */
#include "ostrel_core/survey/survey_models.h"

#include <nlohmann/json.hpp>

#include <QHash>
#include <QStringList>

#include <algorithm>

namespace ostrel::survey {

using namespace lenient;

namespace {

// Upper-casing here lets callers compare against upper-case literals whatever case the service
// used.
QString upperText(const Json* value) {
    return textOrEmpty(value).toUpper();
}

// The text sits one level down, as in {"rule": {"rule": "text"}}. A "rule" that is not an object,
// such as a bare string, gives none.
std::optional<QString> ruleText(const Json& json) {
    const Json* rule = field(json, "rule");
    if (rule == nullptr || !rule->is_object()) {
        return std::nullopt;
    }
    return textOf(field(*rule, "rule"));
}

// Builds one record per element that asList yields, in the same order. T only needs a static
// fromJson taking a Json reference.
template <typename T> QList<T> listOf(const Json& json, std::string_view key) {
    QList<T> out;
    for (const Json* element : asList(field(json, key))) {
        out.append(T::fromJson(*element));
    }
    return out;
}

} // namespace

// The value is upper-cased but not trimmed, so "Matrix" matches while " matrix" gives unknown.
SurveyQuestionType parseSurveyQuestionType(const QString& value) {
    const QString upper = value.toUpper();
    if (upper == u"UNIQUE") {
        return SurveyQuestionType::unique;
    }
    if (upper == u"MULTIPLE") {
        return SurveyQuestionType::multiple;
    }
    if (upper == u"MATRIX") {
        return SurveyQuestionType::matrix;
    }
    if (upper == u"SINGLE_INPUT_NUMERIC") {
        return SurveyQuestionType::singleInput;
    }
    if (upper == u"MULTI_INPUT_NUMERIC") {
        return SurveyQuestionType::multiInput;
    }
    if (upper == u"SELECT_FROM_EXTERNAL_LIST") {
        return SurveyQuestionType::externalList;
    }
    return SurveyQuestionType::unknown;
}

SurveyQuestionType parseSurveyQuestionType(const Json* value) {
    return parseSurveyQuestionType(textOrEmpty(value));
}

SurveyWriteType parseSurveyWriteType(const QString& value) {
    const QString upper = value.toUpper();
    if (upper == u"TEXT") {
        return SurveyWriteType::text;
    }
    if (upper == u"NUMERIC") {
        return SurveyWriteType::numeric;
    }
    if (upper == u"DATE") {
        return SurveyWriteType::date;
    }
    return SurveyWriteType::none;
}

SurveyWriteType parseSurveyWriteType(const Json* value) {
    return parseSurveyWriteType(textOrEmpty(value));
}

bool hiddenByServer(const Json& json) {
    return isTrue(firstField(json, {"isExcluded", "isBlockedByRule"}));
}

SurveyMatrixOption SurveyMatrixOption::fromJson(const Json& json) {
    SurveyMatrixOption out;
    out.id = asInt(field(json, "id")).value_or(0);
    out.option = asInt(firstField(json, {"internalId", "option"})).value_or(0);
    const QString name = textOrEmpty(field(json, "name")).trimmed();
    // A blank name stays unset rather than becoming an empty string, so matrixColumnNames treats
    // the cell as unnamed and can take the heading from another row.
    if (!name.isEmpty()) {
        out.name = name;
    }
    return out;
}

SurveyAnswer SurveyAnswer::fromJson(const Json& json) {
    SurveyAnswer out;
    out.id = asInt(field(json, "id")).value_or(0);
    out.text = textOrEmpty(firstField(json, {"value", "name"}));
    out.writeType = parseSurveyWriteType(field(json, "writeType"));
    // The "other value" flag only matters when no write type was recognised: NUMERIC with the flag
    // set stays numeric, while a missing type with the flag set becomes text.
    if (out.writeType == SurveyWriteType::none && isTrue(field(json, "allowOtherValue"))) {
        out.writeType = SurveyWriteType::text;
    }
    // Both flags come from one event value, so an answer is never exclusive and terminating at
    // once.
    const QString event = upperText(field(json, "event"));
    out.exclusive = event == u"EXCLUDE";
    out.terminates = event == u"TERMINATE";
    out.required = isTrue(field(json, "required"));
    out.hidden = hiddenByServer(json);
    // Unlike a matrix cell's option, which falls back to 0, this stays optional so that a missing
    // number cannot be mistaken for option 0.
    out.option = asInt(firstField(json, {"internalId", "option"}));
    out.rule = ruleText(json);
    out.answerMatrixOptions = listOf<SurveyMatrixOption>(json, "answerMatrixOptions");
    return out;
}

SurveyUserAnswer SurveyUserAnswer::fromJson(const Json& json) {
    SurveyUserAnswer out;
    out.answerId = asInt(firstField(json, {"answerId", "id"}));
    const Json* matrix =
        firstField(json, {"answerMatrixOption", "answerMatrixOptionId", "matrixOptionId"});
    // The cell may arrive as an object or as a bare id: {"answerMatrixOption": {"id": 7}} and
    // {"matrixOptionId": 7} both end up as 7.
    if (matrix != nullptr && matrix->is_object()) {
        matrix = field(*matrix, "id");
    }
    out.matrixOptionId = asInt(matrix);
    out.value = textOf(field(json, "value"));
    return out;
}

SurveyQuestion SurveyQuestion::fromJson(const Json& json) {
    SurveyQuestion out;
    out.id = textOrEmpty(field(json, "id"));
    // Falls back to the plain id, so placeholders can still refer to a question that has no
    // separate internalId.
    out.internalId = textOrEmpty(firstField(json, {"internalId", "id"}));
    out.name = textOrEmpty(field(json, "name"));
    out.description = textOrEmpty(field(json, "description"));
    out.questionType = parseSurveyQuestionType(field(json, "questionType"));
    out.hidden = hiddenByServer(json);
    out.rule = ruleText(json);
    out.answers = listOf<SurveyAnswer>(json, "answers");
    out.userAnswer = listOf<SurveyUserAnswer>(json, "userAnswer");
    return out;
}

// A unique or multiple question is required as soon as it has an answer to pick, whatever the
// answers' own flags say. Other types are required when they have exactly one answer or when an
// answer is marked required: a matrix with three unmarked rows is optional, one with a single row
// is not. Without answers the result is false.
bool SurveyQuestion::isRequired() const {
    if ((questionType == SurveyQuestionType::unique ||
         questionType == SurveyQuestionType::multiple) &&
        !answers.isEmpty()) {
        return true;
    }
    return answers.size() == 1 ||
           std::any_of(answers.begin(), answers.end(), [](const auto& a) { return a.required; });
}

// Rows may list different columns in different orders: rows with options 3, 1 and 1, 2 give 1, 2,
// 3. The sort makes the result independent of row order, and matrixColumnNames relies on it for
// its own order.
QList<qint64> SurveyQuestion::matrixColumnOptions() const {
    QList<qint64> out;
    for (const auto& answer : answers) {
        for (const auto& cell : answer.answerMatrixOptions) {
            if (!out.contains(cell.option)) {
                out.append(cell.option);
            }
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Works in two passes: the first takes the earliest usable name for each column, the second lines
// the names up with matrixColumnOptions. The result is complete or absent, so a caller can pair
// headings and columns by index. With no cells it is an empty list, not none.
std::optional<QStringList> SurveyQuestion::matrixColumnNames() const {
    QHash<qint64, QString> names;
    for (const auto& answer : answers) {
        // Trimmed because cell names were trimmed in fromJson; otherwise the comparison with the
        // row label could miss on spaces alone.
        const QString rowText = answer.text.trimmed();
        for (const auto& cell : answer.answerMatrixOptions) {
            // A cell named like its row carries the row label, not a column heading.
            if (cell.name && *cell.name != rowText && !names.contains(cell.option)) {
                names.insert(cell.option, *cell.name);
            }
        }
    }
    QStringList out;
    for (const qint64 column : matrixColumnOptions()) {
        const auto it = names.constFind(column);
        // Columns 1 "Yes" and 2 "No" give both headings. If column 2 were also "Yes", or had no
        // name, the whole set is given up.
        if (it == names.constEnd() || out.contains(*it)) {
            return std::nullopt;
        }
        out.append(*it);
    }
    return out;
}

SurveyModuleDetail SurveyModuleDetail::fromJson(const Json& json) {
    SurveyModuleDetail out;
    out.name = textOrEmpty(field(json, "name"));
    out.questions = listOf<SurveyQuestion>(json, "questions");
    out.hasTerminatePrematurely = isTrue(field(json, "hasTerminatePrematurely"));
    return out;
}

// The module flag is enough by itself; without it, a single terminating answer in any question
// decides. Hidden questions and answers count too.
bool SurveyModuleDetail::canTerminatePrematurely() const {
    if (hasTerminatePrematurely) {
        return true;
    }
    for (const auto& question : questions) {
        for (const auto& answer : question.answers) {
            if (answer.terminates) {
                return true;
            }
        }
    }
    return false;
}

// Any rule on a question or an answer settles it at once. Without rules it takes at least two
// external-list questions, since a single one does not count.
bool SurveyModuleDetail::hasVisibilityRules() const {
    int externalLists = 0;
    for (const auto& question : questions) {
        if (question.rule) {
            return true;
        }
        for (const auto& answer : question.answers) {
            if (answer.rule) {
                return true;
            }
        }
        if (question.questionType == SurveyQuestionType::externalList) {
            ++externalLists;
        }
    }
    return externalLists > 1;
}

} // namespace ostrel::survey
