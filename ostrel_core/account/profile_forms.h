#pragma once

// The rules of the profile's dialogs (rename, password change, account deletion) and of the
// About page's release date, without texts: the app maps each error to its message.

#include <QString>

#include <optional>

namespace ostrel::account {

// "Save changes" of the rename: a non-empty trimmed name that differs from the trimmed current.
bool canSaveName(const QString& typed, const QString& current);

enum class FieldError { required, tooShort, mismatch };

struct PasswordChangeFields {
    QString current;
    QString next;
    QString repeat;
};

struct PasswordChangeErrors {
    std::optional<FieldError> current;
    std::optional<FieldError> next;
    std::optional<FieldError> repeat;
    bool any() const { return current || next || repeat; }
    bool operator==(const PasswordChangeErrors&) const = default;
};

// The new password's minimum length for this dialog (the full policy is only shown).
constexpr int kMinimumNewPasswordLength = 8;

// "Save changes": the current password given, a new one of at least 8 characters and the
// repeat field equal to it.
bool canChangePassword(const PasswordChangeFields& fields);
// What pressing "Save changes" marks: every empty field, and a new password that is too short.
PasswordChangeErrors validatePasswordChange(const PasswordChangeFields& fields);
// The match indicator shows once both the new password and its repeat have text.
bool showsPasswordMatch(const PasswordChangeFields& fields);

// The deletion is confirmed by the account's e-mail, compared trimmed and case-insensitively.
bool canDeleteWith(const QString& typed, const QString& accountEmail);
std::optional<FieldError> validateDeleteEmail(const QString& typed, const QString& accountEmail);

// An error's text for a dialog: a leading "Exception: " removed.
QString dialogErrorText(const QString& message);

// An ISO date ("2026-10-06") as day/month/year with two-digit day and month ("06/10/2026"); any
// other text unchanged.
QString formatReleaseDate(const QString& isoDate);

} // namespace ostrel::account
