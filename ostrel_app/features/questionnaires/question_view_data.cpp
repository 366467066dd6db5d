/*
 * Turns the state of the answer form into plain maps and lists that QML can read, without changing
 * the form. The page's view model calls these functions whenever a property is read, so the data
 * is built anew from the form each time. Lists about options keep the form's option indexes,
 * hidden ones included, while the input fields are numbered over the visible options alone.
 * Missing choices become -1 and missing texts become empty strings, so QML doesn't have to deal
 * with absent values.
 */
#include "ostrel_app/features/questionnaires/question_view_data.h"

#include "ostrel_core/survey/question_input.h"

#include <QCoreApplication>

namespace ostrel::survey {

namespace {

// The switch has no default, so the compiler can warn when a new type is added without a name. The
// return after it covers a value outside the enum.
QString typeName(ModuleQuestionType type) {
    switch (type) {
    case ModuleQuestionType::single:
        return QStringLiteral("single");
    case ModuleQuestionType::multiple:
        return QStringLiteral("multiple");
    case ModuleQuestionType::matrix:
        return QStringLiteral("matrix");
    case ModuleQuestionType::dropdown:
        return QStringLiteral("dropdown");
    case ModuleQuestionType::input:
        return QStringLiteral("input");
    }
    return QStringLiteral("single");
}

QString kindName(QuestionInputKind kind) {
    switch (kind) {
    case QuestionInputKind::numeric:
        return QStringLiteral("numeric");
    case QuestionInputKind::date:
        return QStringLiteral("date");
    // Leaves the switch to share the return below with values outside the enum.
    case QuestionInputKind::text:
        break;
    }
    return QStringLiteral("text");
}

} // namespace

QVariantMap questionViewData(const ModuleAnswerForm& form, int question) {
    // Also covers the -1 of a form without a current question, which must not reach at().
    if (question < 0 || question >= form.questions().size()) {
        return {};
    }
    const ModuleQuestion& q = form.questions().at(question);
    const QMap<int, QString> values = form.fieldValues(question);
    const QMap<int, int> matrix = form.matrixSelection(question);

    QVariantList options;
    QVariantList optionValues;
    QVariantList matrixRow;
    // The three lists run in parallel: entry i of each belongs to option i. Hidden options are
    // therefore flagged and not left out, since skipping one would shift all later indexes. In a
    // matrix the options are the rows: with three rows and only row 1 answered with column 2,
    // matrixRow is -1, 2, -1.
    for (int i = 0; i < q.options.size(); ++i) {
        const auto& option = q.options.at(i);
        options.append(QVariantMap{
            {QStringLiteral("text"), option.text},
            {QStringLiteral("hasInput"), option.hasInput},
            {QStringLiteral("kind"), kindName(option.kind)},
            {QStringLiteral("hidden"), option.hidden},
            {QStringLiteral("inputError"), option.inputError.value_or(QString())},
        });
        optionValues.append(values.value(i));
        matrixRow.append(matrix.value(i, -1));
    }
    QVariantList selected;
    for (int i : form.multipleSelection(question)) {
        selected.append(i);
    }

    QVariantList fields;
    if (q.type == ModuleQuestionType::input) {
        const auto visible = questionInputFields(q);
        // Field n is the n-th visible option; its value is stored under that option.
        int number = 0;
        // Two counters are needed: i walks through all options and number through the visible
        // ones. With options A, B (hidden) and C, A becomes field 0 with the value at 0, and C
        // becomes field 1 with the value at 2. This relies on questionInputFields() returning one
        // field for each visible option in the same order.
        for (int i = 0; i < q.options.size(); ++i) {
            if (q.options.at(i).hidden) {
                continue;
            }
            const auto& field = visible.at(number);
            fields.append(QVariantMap{
                {QStringLiteral("number"), number},
                {QStringLiteral("label"), field.label.trimmed()},
                {QStringLiteral("kind"), kindName(field.kind)},
                {QStringLiteral("required"), field.required},
                {QStringLiteral("semanticsId"), field.semanticsId},
                {QStringLiteral("value"), values.value(i)},
                {QStringLiteral("inputError"), field.inputError.value_or(QString())},
            });
            ++number;
        }
    }

    return QVariantMap{
        {QStringLiteral("id"), q.id},
        {QStringLiteral("type"), typeName(q.type)},
        {QStringLiteral("title"), q.title},
        {QStringLiteral("description"), q.description},
        {QStringLiteral("options"), options},
        {QStringLiteral("selectedIndex"), form.singleSelection(question).value_or(-1)},
        {QStringLiteral("selectedIndexes"), selected},
        {QStringLiteral("columns"), q.columns},
        {QStringLiteral("matrix"), matrixRow},
        {QStringLiteral("optionValues"), optionValues},
        {QStringLiteral("fields"), fields},
    };
}

// The first matching status wins, so the current question is "selected" even when it is answered,
// and a hidden one is "excluded" even if it still has an answer. With question 1 current, 2 hidden
// and 3 answered, the statuses are selected, excluded, answered.
QVariantList questionNavigatorData(const ModuleAnswerForm& form) {
    QVariantList out;
    for (int i = 0; i < form.questions().size(); ++i) {
        QString status = QStringLiteral("unanswered");
        if (i == form.current()) {
            status = QStringLiteral("selected");
        } else if (form.questions().at(i).hidden) {
            status = QStringLiteral("excluded");
        } else if (form.isAnswered(i)) {
            status = QStringLiteral("answered");
        }
        out.append(
            QVariantMap{{QStringLiteral("number"), i + 1}, {QStringLiteral("status"), status}});
    }
    return out;
}

QString requiredNoticeText(const ModuleAnswerForm& form) {
    const int current = form.current();
    // The form decides whether the notice is due; the range check protects at() when there is no
    // current question.
    if (!form.requiredNoticeShown() || current < 0 || current >= form.questions().size()) {
        return {};
    }
    if (form.questions().at(current).type == ModuleQuestionType::input) {
        return QCoreApplication::translate("ModuleDetails",
                                           "Fill in the required fields (*) before finishing");
    }
    return QCoreApplication::translate("ModuleDetails", "Select an answer before finishing");
}

} // namespace ostrel::survey
