#pragma once

// The current question as the answering screen's QuestionView reads it: a plain map, rebuilt
// after every change, so QML never interprets answer state.
//
// Keys: id, type ("single", "multiple", "dropdown", "matrix", "input"), title, description,
// options [{text, hasInput, kind ("text", "numeric", "date"), hidden, inputError}],
// selectedIndex (-1 none), selectedIndexes [int], columns [text], matrix [column or -1 per
// row], optionValues [text per option], fields [{number, label, kind, required, semanticsId,
// value, inputError}] (visible fields of an input question).

#include "ostrel_core/survey/module_answer_form.h"

#include <QVariantList>
#include <QVariantMap>

namespace ostrel::survey {

QVariantMap questionViewData(const ModuleAnswerForm& form, int question);

// {number, status} per question: "selected" (the current one), "excluded" (hidden),
// "answered" or "unanswered".
QVariantList questionNavigatorData(const ModuleAnswerForm& form);

// The notice under the current question while the form shows it; "" otherwise.
QString requiredNoticeText(const ModuleAnswerForm& form);

} // namespace ostrel::survey
