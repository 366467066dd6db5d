#pragma once

// What the answering screen shows of one module, and what goes back to the service for one
// question. Form records carry positions into a question's answer list, never service ids.

#include "ostrel_core/survey/survey_models.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>
#include <set>

namespace ostrel::survey {

enum class ModuleQuestionType { single, multiple, matrix, dropdown, input };

enum class QuestionInputKind { text, numeric, date };

// One answer as shown; exactly one per SurveyAnswer, in the same order.
struct ModuleQuestionOption {
    QString text;
    bool required = false;
    QuestionInputKind kind = QuestionInputKind::text;
    bool hidden = false;
    std::optional<QString> inputError; // shown when typed characters are rejected
    bool hasInput = false;
    bool exclusive = false;

    bool operator==(const ModuleQuestionOption&) const = default;
};

struct ModuleQuestion {
    QString id;
    QString title;
    QString description;
    ModuleQuestionType type = ModuleQuestionType::single;
    QList<ModuleQuestionOption> options;
    QStringList columns;
    bool hidden = false;
    bool required = false;
    std::optional<int> selectedIndex;
    std::set<int> selectedIndexes;
    QMap<int, int> matrixSelections; // row (option position) -> column position
    QMap<int, QString> values;       // option position -> typed value

    bool operator==(const ModuleQuestion&) const = default;
};

struct ModuleForm {
    QList<ModuleQuestion> questions;
    QHash<QString, SurveyQuestion> questionsById;
    std::optional<QString> terminationText; // label of a chosen answer that ends the module

    // The id of the cell at (row, column) of a matrix question, or none.
    std::optional<qint64> matrixOptionId(const QString& questionId, int row, int column) const;
};

// What the screen hands back when one question is saved.
struct ModuleAnswer {
    std::set<int> selected;
    QMap<int, int> matrix;
    QMap<int, QString> values;

    bool operator==(const ModuleAnswer&) const = default;
};

// Languages are "en" and "es"; any other code reads as English.
QStringList matrixColumnLabels(int count, QStringView languageCode);

ModuleForm buildModuleForm(const SurveyModuleDetail& detail, QStringView languageCode);

// The three parallel lists stored for one question.
struct SurveyAnswerRequest {
    QString questionId;
    QList<qint64> answerIds;
    QList<qint64> matrixOptionIds;
    QStringList values;

    bool operator==(const SurveyAnswerRequest&) const = default;
};

// None when the question is not part of the form.
std::optional<SurveyAnswerRequest>
answerRequestFor(const ModuleForm& form, const QString& questionId, const ModuleAnswer& answer);

// The request body: "questionId" (a number when the id is one), "answersIds", and
// "answerMatrixOptionIds" / "values" only when they carry something.
Json answerRequestBody(const SurveyAnswerRequest& request);

} // namespace ostrel::survey
