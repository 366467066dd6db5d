#pragma once

// Records of one survey module as the service sends it. All records are values; fromJson never
// fails on a missing or mistyped field, it falls back to that field's default.

#include "ostrel_core/survey/lenient_json.h"

#include <QList>
#include <QString>

#include <optional>

namespace ostrel::survey {

using lenient::Json;

enum class SurveyQuestionType {
    unique,
    multiple,
    matrix,
    singleInput,
    multiInput,
    externalList,
    unknown
};

enum class SurveyWriteType { none, text, numeric, date };

// Case-insensitive; anything unrecognised gives unknown / none.
SurveyQuestionType parseSurveyQuestionType(const Json* value);
SurveyQuestionType parseSurveyQuestionType(const QString& value);
SurveyWriteType parseSurveyWriteType(const Json* value);
SurveyWriteType parseSurveyWriteType(const QString& value);

// "isExcluded", or "isBlockedByRule" when that is absent: true only for the boolean true.
bool hiddenByServer(const Json& json);

// One column cell of a matrix row.
struct SurveyMatrixOption {
    qint64 id = 0;     // sent back when this cell is chosen
    qint64 option = 0; // the column's identity, shared by the cells of one column
    std::optional<QString> name;

    static SurveyMatrixOption fromJson(const Json& json);
};

// One possible answer of a question.
struct SurveyAnswer {
    qint64 id = 0;
    QString text;
    SurveyWriteType writeType = SurveyWriteType::none;
    bool exclusive = false;
    bool terminates = false;
    bool required = false;
    bool hidden = false;
    std::optional<qint64> option; // stable option number that placeholders refer to
    std::optional<QString> rule;
    QList<SurveyMatrixOption> answerMatrixOptions;

    static SurveyAnswer fromJson(const Json& json);
};

// One answer the user already gave, as stored by the service.
struct SurveyUserAnswer {
    std::optional<qint64> answerId;
    std::optional<qint64> matrixOptionId;
    std::optional<QString> value;

    static SurveyUserAnswer fromJson(const Json& json);
};

struct SurveyQuestion {
    QString id;
    QString internalId; // the key placeholders refer to
    QString name;
    QString description;
    SurveyQuestionType questionType = SurveyQuestionType::unknown;
    bool hidden = false;
    std::optional<QString> rule;
    QList<SurveyAnswer> answers;
    QList<SurveyUserAnswer> userAnswer;

    static SurveyQuestion fromJson(const Json& json);

    bool isRequired() const;
    // Distinct column numbers over all rows, ascending.
    QList<qint64> matrixColumnOptions() const;
    // The service's column headings in column order, or none when a column has none or two
    // columns share one.
    std::optional<QStringList> matrixColumnNames() const;
};

struct SurveyModuleDetail {
    QString name;
    QList<SurveyQuestion> questions;
    bool hasTerminatePrematurely = false;

    static SurveyModuleDetail fromJson(const Json& json);

    bool canTerminatePrematurely() const;
    // Answering one question may change what the service hides or shows: refetch after saves.
    bool hasVisibilityRules() const;
};

} // namespace ostrel::survey
