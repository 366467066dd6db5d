#pragma once

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace ostrel::ui {

// The password policy for QML (the strength bar): score, strength name and the checklist.
class PasswordRules : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // Satisfied rules, 0-4.
    Q_INVOKABLE int score(const QString& password) const;
    // "veryWeak", "weak", "medium" or "strong".
    Q_INVOKABLE QString strength(const QString& password) const;
    // One flag per rule in checklist order: length, upper case, number, special.
    Q_INVOKABLE QVariantList checklist(const QString& password) const;
    Q_INVOKABLE bool isValid(const QString& password) const;
};

} // namespace ostrel::ui
