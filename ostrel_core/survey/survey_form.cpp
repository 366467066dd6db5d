/*
 * Turns a module's stored questions and answers into the form the answering screen shows, and the
 * screen's answer back into a request body. buildModuleForm() first gathers the stored choices,
 * which placeholders in the texts draw on, then fills one record per question it keeps and puts a
 * copy of the source question in questionsById. answerRequestFor() uses those copies to turn
 * positions back into service ids, so it needs the form the answer was given on.
 * answerRequestBody() then writes the request as JSON. Input errors and generated column labels
 * come in English or Spanish.
 */
#include "ostrel_core/survey/survey_form.h"

#include "ostrel_core/survey/question_input.h"
#include "ostrel_core/survey/survey_logging.h"
#include "ostrel_core/survey/survey_rules.h"

#include <QCoreApplication>
#include <QTranslator>

#include <nlohmann/json.hpp>

#include <cmath>
#include <memory>

namespace ostrel::survey {

namespace {

bool isSpanish(QStringView languageCode) {
    // A prefix match, so "es-MX" and "ES" count as Spanish too.
    return languageCode.startsWith(u"es", Qt::CaseInsensitive);
}

// A text of these forms in the language asked for. The English text is the source; others come
// from the app's catalogue (context "Survey"), whatever language the UI has installed.
QString surveyText(const char* source, bool spanish) {
    if (spanish) {
        // Loaded once, on the first Spanish text. If loading fails, translate() returns an empty
        // string and the English source is used, so the warning appears a single time.
        static const std::shared_ptr<QTranslator> catalogue = [] {
            auto translator = std::make_shared<QTranslator>();
            if (!translator->load(QStringLiteral(":/i18n/ostrel_es.qm"))) {
                qCWarning(lcSurvey) << "the Spanish catalogue is missing";
            }
            return translator;
        }();
        const QString text = catalogue->translate("Survey", source);
        if (!text.isEmpty()) {
            return text;
        }
    }
    return QString::fromUtf8(source);
}

std::optional<QString> inputErrorFor(SurveyWriteType type, bool spanish) {
    switch (type) {
    case SurveyWriteType::none:
        return std::nullopt;
    case SurveyWriteType::text:
        return surveyText(
            QT_TRANSLATE_NOOP("Survey", "Only text is allowed; numbers are not accepted."),
            spanish);
    case SurveyWriteType::numeric:
        return surveyText(QT_TRANSLATE_NOOP("Survey", "Only numbers are allowed."), spanish);
    case SurveyWriteType::date:
        return surveyText(QT_TRANSLATE_NOOP("Survey", "Enter the date using numbers only."),
                          spanish);
    }
    return std::nullopt;
}

bool isTypedQuestion(SurveyQuestionType type) {
    return type == SurveyQuestionType::singleInput || type == SurveyQuestionType::multiInput ||
           type == SurveyQuestionType::externalList;
}

ModuleQuestionType formTypeOf(SurveyQuestionType type) {
    switch (type) {
    case SurveyQuestionType::multiple:
        return ModuleQuestionType::multiple;
    case SurveyQuestionType::matrix:
        return ModuleQuestionType::matrix;
    case SurveyQuestionType::externalList:
        return ModuleQuestionType::dropdown;
    case SurveyQuestionType::singleInput:
    case SurveyQuestionType::multiInput:
        return ModuleQuestionType::input;
    case SurveyQuestionType::unique:
    case SurveyQuestionType::unknown:
        break;
    }
    return ModuleQuestionType::single;
}

ModuleQuestionOption optionOf(const SurveyQuestion& question, const SurveyAnswer& answer,
                              const SelectedOptions& selected, bool spanish) {
    ModuleQuestionOption out;
    out.text = resolvePlaceholders(answer.text, selected);
    // An answer without input also gets kind text below, so hasInput is what tells it from a real
    // text field.
    out.hasInput = answer.writeType != SurveyWriteType::none;
    out.exclusive = answer.exclusive;
    out.kind = answer.writeType == SurveyWriteType::numeric ? QuestionInputKind::numeric
               : answer.writeType == SurveyWriteType::date  ? QuestionInputKind::date
                                                            : QuestionInputKind::text;
    // Choice questions show every answer; the service's per-answer hiding applies elsewhere.
    const bool choice = question.questionType == SurveyQuestionType::unique ||
                        question.questionType == SurveyQuestionType::multiple;
    out.hidden = !choice && answer.hidden;
    // A question's sole answer counts as required whatever its own flag says.
    out.required = answer.required || question.answers.size() == 1;
    out.inputError = inputErrorFor(answer.writeType, spanish);
    return out;
}

// The column position of the cell the user chose in a matrix row, or none.
std::optional<int> chosenColumn(const SurveyQuestion& question, const SurveyAnswer& row,
                                const QList<qint64>& columns) {
    // The stored matrixOptionId names a cell, not a column, so the lookup takes two steps: find
    // the row's cell with that id, then look for the cell's option among the columns. If several
    // cells are stored for the row, the first in the row's own order decides.
    QList<qint64> chosenCells;
    for (const auto& given : question.userAnswer) {
        if (given.answerId == row.id && given.matrixOptionId) {
            chosenCells.append(*given.matrixOptionId);
        }
    }
    for (const auto& cell : row.answerMatrixOptions) {
        if (chosenCells.contains(cell.id)) {
            const auto column = columns.indexOf(cell.option);
            return column >= 0 ? std::optional<int>(int(column)) : std::nullopt;
        }
    }
    return std::nullopt;
}

} // namespace

QStringList matrixColumnLabels(int count, QStringView languageCode) {
    // Also keeps count - 1 below from being zero.
    if (count < 2) {
        return {};
    }
    QStringList out;
    if (count > 5) {
        for (int i = 1; i <= count; ++i) {
            out.append(QString::number(i));
        }
        return out;
    }
    static const char* const scale[] = {
        QT_TRANSLATE_NOOP("Survey", "Always"), QT_TRANSLATE_NOOP("Survey", "Almost always"),
        QT_TRANSLATE_NOOP("Survey", "Sometimes"), QT_TRANSLATE_NOOP("Survey", "Almost never"),
        QT_TRANSLATE_NOOP("Survey", "Never")};
    const bool spanish = isSpanish(languageCode);
    // Two columns take steps 0 and 4; three take 0, 2, 4; four take 0, 1, 3, 4, because 1.33 and
    // 2.67 round to 1 and 3.
    for (int i = 0; i < count; ++i) {
        // Spread the columns over the five-step scale, always keeping both ends.
        out.append(surveyText(scale[std::lround(4.0 * i / (count - 1))], spanish));
    }
    return out;
}

// Reverse of chosenColumn(): the column position becomes an option, and the row's cell with that
// option gives the id. Positions outside the question give none, as does a row that has no cell
// for the column.
std::optional<qint64> ModuleForm::matrixOptionId(const QString& questionId, int row,
                                                 int column) const {
    const auto it = questionsById.constFind(questionId);
    if (it == questionsById.constEnd()) {
        return std::nullopt;
    }
    const auto columns = it->matrixColumnOptions();
    if (row < 0 || row >= it->answers.size() || column < 0 || column >= columns.size()) {
        return std::nullopt;
    }
    for (const auto& cell : it->answers.at(row).answerMatrixOptions) {
        if (cell.option == columns.at(column)) {
            return cell.id;
        }
    }
    return std::nullopt;
}

ModuleForm buildModuleForm(const SurveyModuleDetail& detail, QStringView languageCode) {
    const bool spanish = isSpanish(languageCode);
    QList<const SurveyQuestion*> kept;
    for (const auto& question : detail.questions) {
        if (question.questionType != SurveyQuestionType::unknown) {
            kept.append(&question);
        }
    }

    // Placeholders follow what the service has stored, not unsaved local choices.
    SelectedOptions selected;
    // A separate pass before the form is built, so that a text can be resolved against every kept
    // question, including those further down. A question with nothing stored gets an empty list,
    // and hidden questions count too.
    for (const SurveyQuestion* question : std::as_const(kept)) {
        QList<qint64> options;
        for (const auto& given : question->userAnswer) {
            for (const auto& answer : question->answers) {
                if (given.answerId == answer.id) {
                    if (answer.option) {
                        options.append(*answer.option);
                    }
                    break;
                }
            }
        }
        selected.insert(question->internalId, options);
    }

    ModuleForm form;
    for (const SurveyQuestion* question : std::as_const(kept)) {
        const auto columnOptions = question->matrixColumnOptions();
        const bool matrix = question->questionType == SurveyQuestionType::matrix;
        if (matrix && columnOptions.size() < 2 && !question->hidden) {
            continue; // nothing to choose between; a hidden one stays to show it as excluded
        }
        // Filled only for questions that stay in the form, so answerRequestFor() returns none for
        // a skipped matrix.
        form.questionsById.insert(question->id, *question);

        QList<qint64> chosenIds;
        for (const auto& given : question->userAnswer) {
            if (given.answerId) {
                chosenIds.append(*given.answerId);
            }
        }

        // The first match wins, in question order and then answer order; hidden questions are
        // passed over.
        if (!form.terminationText && !question->hidden) {
            for (const auto& answer : question->answers) {
                if (answer.terminates && chosenIds.contains(answer.id)) {
                    form.terminationText = resolvePlaceholders(answer.text, selected);
                    break;
                }
            }
        }

        ModuleQuestion out;
        out.id = question->id;
        out.title = resolvePlaceholders(question->name, selected);
        out.description = resolvePlaceholders(question->description, selected);
        out.type = formTypeOf(question->questionType);
        out.hidden = question->hidden;
        out.required = question->isRequired();

        // The position i is the key shared by options, values and the selections, and
        // answerRequestFor() uses it to index the same answers again. Hidden answers therefore get
        // an option too; leaving one out would shift those after it.
        for (int i = 0; i < question->answers.size(); ++i) {
            const SurveyAnswer& answer = question->answers.at(i);
            for (const auto& given : question->userAnswer) {
                // A stored entry without an answer id matches no answer. If several carry a value
                // for the same answer, the last one stays, as insert() overwrites.
                if (given.answerId != answer.id || !given.value || given.value->isEmpty()) {
                    continue;
                }
                // Date answers of other question types keep the stored text as it is. For typed
                // questions "2024-03-05T10:00:00" becomes "2024-03-05", while "2024-02-30" leaves
                // no value.
                if (isTypedQuestion(question->questionType) &&
                    answer.writeType == SurveyWriteType::date) {
                    // Stored timestamps come back as plain dates; impossible dates are dropped.
                    if (const auto date = parseQuestionDate(*given.value)) {
                        out.values.insert(i, formatQuestionDate(*date));
                    } else {
                        qCDebug(lcSurvey)
                            << "dropping an unreadable stored date of question" << question->id;
                    }
                } else {
                    out.values.insert(i, *given.value);
                }
            }

            if (chosenIds.contains(answer.id)) {
                switch (question->questionType) {
                case SurveyQuestionType::unique:
                case SurveyQuestionType::externalList:
                    // With several answers stored, the first in answer order is the one selected.
                    if (!out.selectedIndex) {
                        out.selectedIndex = i;
                    }
                    break;
                case SurveyQuestionType::multiple:
                    out.selectedIndexes.insert(i);
                    break;
                case SurveyQuestionType::matrix:
                    if (const auto column = chosenColumn(*question, answer, columnOptions)) {
                        out.matrixSelections.insert(i, *column);
                    }
                    break;
                // Input questions have no selection; what was typed is already in values.
                default:
                    break;
                }
            }
            out.options.append(optionOf(*question, answer, selected, spanish));
        }

        if (matrix) {
            const auto names = question->matrixColumnNames();
            // Labels are generated only if the question brings no names of its own; a hidden
            // matrix with fewer than two columns then ends up without headings.
            const QStringList headings =
                names ? *names : matrixColumnLabels(int(columnOptions.size()), languageCode);
            for (const auto& heading : headings) {
                out.columns.append(resolvePlaceholders(heading, selected));
            }
        }
        form.questions.append(std::move(out));
    }
    return form;
}

std::optional<SurveyAnswerRequest>
answerRequestFor(const ModuleForm& form, const QString& questionId, const ModuleAnswer& answer) {
    const auto it = form.questionsById.constFind(questionId);
    if (it == form.questionsById.constEnd()) {
        return std::nullopt;
    }
    SurveyAnswerRequest out;
    out.questionId = questionId;
    for (const int position : answer.selected) { // std::set: ascending
        // Positions that do not fit are skipped before anything is appended, so answerIds and
        // values stay the same length.
        if (position < 0 || position >= it->answers.size()) {
            continue;
        }
        std::optional<qint64> cell;
        if (const auto column = answer.matrix.constFind(position);
            column != answer.matrix.constEnd()) {
            cell = form.matrixOptionId(questionId, position, *column);
            if (!cell) {
                continue; // a row without a matching cell cannot be stored at all
            }
        }
        // With positions 0 and 2 selected and "x" typed at 2, values becomes ["", "x"]: the empty
        // string holds the place of the answer without text. Text typed at a position that is not
        // selected is left out, and an external list sends empty strings whatever was typed.
        out.answerIds.append(it->answers.at(position).id);
        out.values.append(it->questionType == SurveyQuestionType::externalList
                              ? QString()
                              : answer.values.value(position));
        if (cell) {
            out.matrixOptionIds.append(*cell);
        }
    }
    return out;
}

Json answerRequestBody(const SurveyAnswerRequest& request) {
    Json body = Json::object();
    bool numeric = false;
    // Fails for anything but a whole decimal number that fits 64 bits; "q12" therefore goes out as
    // a string.
    const qint64 number = request.questionId.toLongLong(&numeric, 10);
    if (numeric) {
        body["questionId"] = number;
    } else {
        body["questionId"] = request.questionId.toStdString();
    }
    // Present even when nothing is selected, as an empty array.
    body["answersIds"] = Json::array();
    for (const qint64 id : request.answerIds) {
        body["answersIds"].push_back(id);
    }
    if (!request.matrixOptionIds.isEmpty()) {
        auto& cells = body["answerMatrixOptionIds"] = Json::array();
        for (const qint64 id : request.matrixOptionIds) {
            cells.push_back(id);
        }
    }
    // One non-empty value is enough to send the whole list, empty strings included, because each
    // entry belongs to the answer id at the same index. A list such as ["", ""] is left out
    // altogether.
    const bool anyValue = std::any_of(request.values.begin(), request.values.end(),
                                      [](const QString& v) { return !v.isEmpty(); });
    if (anyValue) {
        auto& values = body["values"] = Json::array();
        for (const auto& value : request.values) {
            values.push_back(value.toStdString());
        }
    }
    return body;
}

} // namespace ostrel::survey
