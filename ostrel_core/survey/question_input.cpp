/*
 * Parses and formats question dates, lists an input question's visible fields, and strips
 * characters a field does not accept from an edit. Choice options run a list of formatters through
 * applyFormatters(), while input questions go through QuestionInputFieldFilters, which keeps one
 * slot per field number. There, format() stores the field's message in the slot, the slot's
 * QuestionInputFormatter filters the text and calls back, and the callback sets or clears what
 * errorFor() returns.
 */
#include "ostrel_core/survey/question_input.h"

#include <QRegularExpression>

#include <algorithm>
#include <utility>

namespace ostrel::survey {

namespace {

bool isAsciiDigit(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Removes the characters keep() refuses; reports how many went before each position so that a
// caller can move a selection with the text.
QString filtered(const QString& text, bool (*keep)(QChar), std::vector<int>* removedBefore) {
    QString out;
    out.reserve(text.size());
    int removed = 0;
    if (removedBefore != nullptr) {
        // One entry more than the text has characters, since a caret may stand after the last one.
        // Filtering "1a2b" for digits gives "12" and the counts 0, 0, 1, 1, 2.
        removedBefore->assign(size_t(text.size()) + 1, 0);
    }
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (removedBefore != nullptr) {
            (*removedBefore)[size_t(i)] = removed;
        }
        if (keep(text.at(i))) {
            out.append(text.at(i));
        } else {
            ++removed;
        }
    }
    if (removedBefore != nullptr) {
        removedBefore->back() = removed;
    }
    return out;
}

int shifted(int position, const std::vector<int>& removedBefore) {
    if (position < 0) {
        return position;
    }
    // A position past the end uses the last entry, the total removed. With the counts 0, 0, 1, 1,
    // 2 of "1a2b", position 3 becomes 2 and position 4 also becomes 2.
    const auto index = std::min<size_t>(size_t(position), removedBefore.size() - 1);
    return position - removedBefore[index];
}

TextEditValue digitsOnly(const TextEditValue&, const TextEditValue& proposed) {
    std::vector<int> removedBefore;
    TextEditValue out = proposed;
    out.text = filtered(proposed.text, isAsciiDigit, &removedBefore);
    // The filter can drop characters but not change them, so equal lengths mean equal texts.
    if (out.text.size() == proposed.text.size()) {
        return proposed;
    }
    out.selectionBase = shifted(proposed.selectionBase, removedBefore);
    out.selectionExtent = shifted(proposed.selectionExtent, removedBefore);
    out.composingStart = shifted(proposed.composingStart, removedBefore);
    out.composingEnd = shifted(proposed.composingEnd, removedBefore);
    return out;
}

} // namespace

std::optional<QDate> parseQuestionDate(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral("^([0-9]{4})-([0-9]{2})-([0-9]{2})"));
    const auto match = pattern.match(text.trimmed());
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(),
                     match.captured(3).toInt());
    if (!date.isValid()) {
        return std::nullopt;
    }
    return date;
}

QString formatQuestionDate(const QDate& date) {
    return QString::asprintf("%04d-%02d-%02d", date.year(), date.month(), date.day());
}

QList<QuestionInputField> questionInputFields(const ModuleQuestion& question) {
    QList<QuestionInputField> out;
    for (int i = 0; i < question.options.size(); ++i) {
        const auto& option = question.options.at(i);
        if (option.hidden) {
            continue;
        }
        // The id carries the option position, which differs from the field number once a hidden
        // option comes earlier: with option 0 hidden, field 0 is named "question.input.field.1".
        out.append({option.text, option.kind, option.required, option.inputError,
                    QStringLiteral("question.input.field.%1").arg(i)});
    }
    return out;
}

std::vector<TextInputFormatter> questionInputFormatters(QuestionInputKind kind) {
    // An empty list leaves text untouched here, whereas QuestionInputFormatter drops digits for
    // the same kind.
    if (kind == QuestionInputKind::text) {
        return {};
    }
    return {TextInputFormatter(digitsOnly)};
}

TextEditValue applyFormatters(const std::vector<TextInputFormatter>& formatters,
                              const TextEditValue& oldValue, const TextEditValue& newValue) {
    TextEditValue value = newValue;
    for (const auto& formatter : formatters) {
        // Each formatter sees the previous one's output, but the same oldValue from before the
        // edit.
        value = formatter(oldValue, value);
    }
    return value;
}

QuestionInputFormatter::QuestionInputFormatter(QuestionInputKind kind,
                                               std::function<void(bool)> onRejected)
    : m_kind(kind)
    , m_onRejected(std::move(onRejected)) {}

TextEditValue QuestionInputFormatter::format(const TextEditValue&,
                                             const TextEditValue& newValue) const {
    const auto keep = m_kind == QuestionInputKind::text ? +[](QChar c) { return !isAsciiDigit(c); }
                                                        : +[](QChar c) { return isAsciiDigit(c); };
    const QString text = filtered(newValue.text, keep, nullptr);
    const bool rejected = text.size() != newValue.text.size();
    if (m_onRejected) {
        m_onRejected(rejected);
    }
    if (!rejected) {
        return newValue;
    }
    const int length = int(text.size());
    // The proposed caret belongs to the longer, unfiltered text, so it is clamped: "12a" with the
    // caret at 3 becomes "12" with the caret at 2. A missing caret (-1) becomes 0, and the
    // composing range is dropped.
    const int caret = std::clamp(newValue.selectionExtent, 0, length);
    return TextEditValue{text, caret, caret, -1, -1};
}

TextEditValue QuestionInputFieldFilters::format(int fieldNumber, const QuestionInputField& field,
                                                const TextEditValue& oldValue,
                                                const TextEditValue& newValue) {
    auto& slot = m_slots[fieldNumber];
    if (!slot) {
        slot = std::make_shared<Slot>();
    }
    if (!slot->formatter || slot->formatter->kind() != field.kind) {
        // Weak, so the slot and its own callback never keep each other alive.
        std::weak_ptr<Slot> weak = slot;
        slot->formatter.emplace(field.kind, [weak](bool rejected) {
            if (const auto target = weak.lock()) {
                target->shown = rejected ? target->inputError : std::nullopt;
            }
        });
    }
    // Must be set before format(), which runs the callback that reads it; setting it on each edit
    // also picks up a message that changed while the formatter was kept.
    slot->inputError = field.inputError;
    return slot->formatter->format(oldValue, newValue);
}

// None for a field not edited yet, and also after a rejected edit if the field has no message.
std::optional<QString> QuestionInputFieldFilters::errorFor(int fieldNumber) const {
    const auto it = m_slots.find(fieldNumber);
    return it == m_slots.end() ? std::nullopt : it->second->shown;
}

} // namespace ostrel::survey
