/*
 * Runs each edit through the input formatters and answers the text and caret the field should
 * take. Edits of input fields go through m_filters, which holds state per field number, and their
 * errors are mirrored into m_errors for QML. Edits of option text keep no state and build their
 * formatters on each call.
 */
#include "ostrel_ui/src/questions/question_field_filter.h"

#include <algorithm>

namespace ostrel::ui {

namespace {

// Both selection ends sit at the cursor, so nothing is selected. For the old text callers pass its
// end, as the previous caret is not known here.
survey::TextEditValue collapsedAt(const QString& text, int cursor) {
    return {text, cursor, cursor, -1, -1};
}

QVariantMap accepted(const survey::TextEditValue& value) {
    // A negative extent becomes 0, so the caret stays a valid position.
    return {{QStringLiteral("text"), value.text},
            {QStringLiteral("cursor"), std::max(0, value.selectionExtent)}};
}

} // namespace

survey::QuestionInputKind questionInputKindNamed(const QString& name) {
    if (name == QLatin1String("numeric")) {
        return survey::QuestionInputKind::numeric;
    }
    if (name == QLatin1String("date")) {
        return survey::QuestionInputKind::date;
    }
    return survey::QuestionInputKind::text;
}

QVariantMap QuestionFieldFilter::filterField(int fieldNumber, const QVariantMap& field,
                                             const QString& oldText, const QString& newText,
                                             int cursor) {
    survey::QuestionInputField input;
    input.kind = questionInputKindNamed(field.value(QStringLiteral("kind")).toString());
    const QString inputError = field.value(QStringLiteral("inputError")).toString();
    if (!inputError.isEmpty()) {
        input.inputError = inputError;
    }
    const auto value = m_filters.format(fieldNumber, input, collapsedAt(oldText, oldText.size()),
                                        collapsedAt(newText, cursor));
    const QString key = QString::number(fieldNumber);
    // The error is read after format has taken the edit, or it would describe the previous text.
    // Comparing first keeps errorsChanged silent while the message stays the same.
    const QString shown = m_filters.errorFor(fieldNumber).value_or(QString());
    if (m_errors.value(key).toString() != shown) {
        if (shown.isEmpty()) {
            m_errors.remove(key);
        } else {
            m_errors.insert(key, shown);
        }
        emit errorsChanged();
    }
    return accepted(value);
}

QVariantMap QuestionFieldFilter::filterOption(const QString& kind, const QString& oldText,
                                              const QString& newText, int cursor) const {
    const auto formatters = survey::questionInputFormatters(questionInputKindNamed(kind));
    return accepted(survey::applyFormatters(formatters, collapsedAt(oldText, oldText.size()),
                                            collapsedAt(newText, cursor)));
}

} // namespace ostrel::ui
