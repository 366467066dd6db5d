#pragma once

#include <QList>
#include <QString>

namespace ostrel {

// The rules a new password must meet, in the order the checklist shows them.
enum class PasswordRule { minLength, uppercase, number, special };

enum class PasswordStrength { veryWeak, weak, medium, strong };

// The password policy of registration and password change. Only ASCII letters and digits count
// as letters and digits: anything else (punctuation, spaces, "ñ", "é") is a special character.
namespace PasswordPolicy {

inline constexpr int kMinimumLength = 8;

// Every rule, in checklist order.
QList<PasswordRule> allRules();
// The rules the password satisfies, in checklist order.
QList<PasswordRule> satisfiedRules(const QString& password);
bool isSatisfied(const QString& password, PasswordRule rule);
// How many rules are satisfied (0-4).
int score(const QString& password);
bool isValid(const QString& password);
PasswordStrength strengthForScore(int score);
PasswordStrength strength(const QString& password);

} // namespace PasswordPolicy

} // namespace ostrel
