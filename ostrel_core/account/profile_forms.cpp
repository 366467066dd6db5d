/*
 * Holds the rules behind the account forms: when a form may be submitted, which error a field
 * shows and how some texts are displayed. All functions work only on their arguments and keep no
 * state. The can... functions give a plain yes or no, the validate... functions the reason per
 * field.
 */
#include "ostrel_core/account/profile_forms.h"

#include <QDate>

namespace ostrel::account {

namespace {
// Characters as the user sees them: a letter outside the BMP counts once.
qsizetype codePoints(const QString& text) {
    // An emoji outside the BMP is two UTF-16 units, so size() on the text itself would give 2
    // instead of 1.
    return text.toUcs4().size();
}
} // namespace

bool canSaveName(const QString& typed, const QString& current) {
    const QString name = typed.trimmed();
    return !name.isEmpty() && name != current.trimmed();
}

// Passwords are compared exactly and never trimmed, so spaces count.
bool canChangePassword(const PasswordChangeFields& fields) {
    return !fields.current.isEmpty() && codePoints(fields.next) >= kMinimumNewPasswordLength &&
           !fields.repeat.isEmpty() && fields.repeat == fields.next;
}

// Fields are checked independently, so several errors can be set at once. A filled repeat that
// differs sets none here; canChangePassword refuses it.
PasswordChangeErrors validatePasswordChange(const PasswordChangeFields& fields) {
    PasswordChangeErrors errors;
    if (fields.current.isEmpty()) {
        errors.current = FieldError::required;
    }
    if (fields.next.isEmpty()) {
        errors.next = FieldError::required;
    } else if (codePoints(fields.next) < kMinimumNewPasswordLength) {
        errors.next = FieldError::tooShort;
    }
    if (fields.repeat.isEmpty()) {
        errors.repeat = FieldError::required;
    }
    return errors;
}

bool showsPasswordMatch(const PasswordChangeFields& fields) {
    return !fields.next.isEmpty() && !fields.repeat.isEmpty();
}

bool canDeleteWith(const QString& typed, const QString& accountEmail) {
    const QString given = typed.trimmed().toLower();
    // An empty entry is refused even if the account has no email.
    return !given.isEmpty() && given == accountEmail.trimmed().toLower();
}

std::optional<FieldError> validateDeleteEmail(const QString& typed, const QString& accountEmail) {
    // Must come first: canDeleteWith also refuses an empty entry, which would then be reported as
    // a mismatch.
    if (typed.trimmed().isEmpty()) {
        return FieldError::required;
    }
    if (!canDeleteWith(typed, accountEmail)) {
        return FieldError::mismatch;
    }
    return std::nullopt;
}

QString dialogErrorText(const QString& message) {
    static const QString prefix = QStringLiteral("Exception: ");
    // Removes the prefix once, and only at the start.
    return message.startsWith(prefix) ? message.mid(prefix.size()) : message;
}

QString formatReleaseDate(const QString& isoDate) {
    const QDate date = QDate::fromString(isoDate, Qt::ISODate);
    if (!date.isValid()) {
        return isoDate;
    }
    // Day and month are padded to two digits: 2024-03-05 becomes 05/03/2024.
    return QStringLiteral("%1/%2/%3")
        .arg(date.day(), 2, 10, QLatin1Char('0'))
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.year());
}

} // namespace ostrel::account
