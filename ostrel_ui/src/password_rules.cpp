/*
 * Hands each question to PasswordPolicy and changes just the form of the answer, an enum into a
 * name and the rules into a list of flags. The password is not kept between calls.
 */
#include "ostrel_ui/src/password_rules.h"

#include "ostrel_core/security/password_policy.h"

namespace ostrel::ui {

int PasswordRules::score(const QString& password) const {
    return PasswordPolicy::score(password);
}

QString PasswordRules::strength(const QString& password) const {
    switch (PasswordPolicy::strength(password)) {
    case PasswordStrength::strong:
        return QStringLiteral("strong");
    case PasswordStrength::medium:
        return QStringLiteral("medium");
    case PasswordStrength::weak:
        return QStringLiteral("weak");
    case PasswordStrength::veryWeak:
        break;
    }
    return QStringLiteral("veryWeak");
}

QVariantList PasswordRules::checklist(const QString& password) const {
    QVariantList flags;
    // The flags carry no names, so position alone ties a flag to its rule: reordering allRules()
    // changes what each entry means to QML.
    for (PasswordRule rule : PasswordPolicy::allRules()) {
        flags.append(PasswordPolicy::isSatisfied(password, rule));
    }
    return flags;
}

bool PasswordRules::isValid(const QString& password) const {
    return PasswordPolicy::isValid(password);
}

} // namespace ostrel::ui
