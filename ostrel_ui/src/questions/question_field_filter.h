#pragma once

#include "ostrel_core/survey/question_input.h"

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace ostrel::ui {

// "text", "numeric" or "date"; anything else reads as text.
survey::QuestionInputKind questionInputKindNamed(const QString& name);

// The character filters of a question's text fields for QML. A control creates one and runs
// every edit through it: the field puts back the accepted text and caret it answers. For an
// input question it also keeps each field's error message, for as long as the control lives.
class QuestionFieldFilter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // Field number (as text) → the message shown under that field.
    Q_PROPERTY(QVariantMap errors READ errors NOTIFY errorsChanged)

public:
    using QObject::QObject;

    // An edit of field `fieldNumber` of an input question; `field` carries its kind and
    // inputError. Answers {text, cursor}.
    Q_INVOKABLE QVariantMap filterField(int fieldNumber, const QVariantMap& field,
                                        const QString& oldText, const QString& newText, int cursor);
    // An edit of the free text under a choice option: digits only for numeric and date.
    Q_INVOKABLE QVariantMap filterOption(const QString& kind, const QString& oldText,
                                         const QString& newText, int cursor) const;

    QVariantMap errors() const { return m_errors; }

signals:
    void errorsChanged();

private:
    survey::QuestionInputFieldFilters m_filters;
    QVariantMap m_errors;
};

} // namespace ostrel::ui
