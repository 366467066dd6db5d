#pragma once

// Typed values of questions: the stored date form and the character filters of text fields.

#include "ostrel_core/survey/survey_form.h"

#include <QDate>
#include <QList>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace ostrel::survey {

// "yyyy-MM-dd" at the start of the trimmed text (anything after it is ignored, so a stored
// timestamp reads as its date); none when the pattern or the calendar rejects it.
std::optional<QDate> parseQuestionDate(const QString& text);
QString formatQuestionDate(const QDate& date);

// One typed field of an input question, as the input control draws it.
struct QuestionInputField {
    QString label;
    QuestionInputKind kind = QuestionInputKind::text;
    bool required = false;
    std::optional<QString> inputError;
    QString semanticsId; // "question.input.field.{option position}"
};

// The visible fields of an input question; field number n is the n-th entry.
QList<QuestionInputField> questionInputFields(const ModuleQuestion& question);

// A text field's content while it is edited. A negative position means "none".
struct TextEditValue {
    QString text;
    int selectionBase = -1;
    int selectionExtent = -1;
    int composingStart = -1;
    int composingEnd = -1;

    bool operator==(const TextEditValue&) const = default;
};

// Turns a proposed edit into the accepted one.
using TextInputFormatter =
    std::function<TextEditValue(const TextEditValue& oldValue, const TextEditValue& newValue)>;

// Filters of the free-text field of a choice option: digits only for numeric and date.
std::vector<TextInputFormatter> questionInputFormatters(QuestionInputKind kind);
TextEditValue applyFormatters(const std::vector<TextInputFormatter>& formatters,
                              const TextEditValue& oldValue, const TextEditValue& newValue);

// Filter of an input question's field: numeric and date keep only 0-9, text drops 0-9. Every
// edit reports whether something was rejected, so the field can show or clear its error.
class QuestionInputFormatter {
public:
    QuestionInputFormatter(QuestionInputKind kind, std::function<void(bool rejected)> onRejected);

    QuestionInputKind kind() const { return m_kind; }
    TextEditValue format(const TextEditValue& oldValue, const TextEditValue& newValue) const;

private:
    QuestionInputKind m_kind;
    std::function<void(bool)> m_onRejected;
};

// The filters and error messages of an input question's fields while its control lives. A
// field keeps its filter until its kind changes; its message shows after a rejected edit and
// clears after an accepted one.
class QuestionInputFieldFilters {
public:
    TextEditValue format(int fieldNumber, const QuestionInputField& field,
                         const TextEditValue& oldValue, const TextEditValue& newValue);
    std::optional<QString> errorFor(int fieldNumber) const;

private:
    struct Slot {
        std::optional<QuestionInputFormatter> formatter;
        std::optional<QString> inputError; // the field's message, read when an edit is rejected
        std::optional<QString> shown;
    };
    std::map<int, std::shared_ptr<Slot>> m_slots;
};

} // namespace ostrel::survey
