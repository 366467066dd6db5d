#pragma once

#include <QDate>
#include <QString>

#include <optional>

// What the registration form holds, plus its validation. Plain values so the rules can be
// tested without a page.
struct RegisterFormValues {
    QString firstName;
    QString lastName;
    QString email;
    std::optional<QDate> birthDate;
    QString password;
    QString repeatPassword;
    bool privacyAccepted = false;
    bool cookiesAccepted = false;
    bool termsAccepted = false;
    bool ageConfirmed = false;

    bool operator==(const RegisterFormValues&) const = default;
};

// One message per field; `consent` covers the four checkboxes together.
struct RegisterFormErrors {
    std::optional<QString> firstName;
    std::optional<QString> lastName;
    std::optional<QString> email;
    std::optional<QString> birthDate;
    std::optional<QString> password;
    std::optional<QString> repeatPassword;
    std::optional<QString> consent;

    bool isEmpty() const {
        return !firstName && !lastName && !email && !birthDate && !password && !repeatPassword &&
               !consent;
    }
    bool operator==(const RegisterFormErrors&) const = default;
};

struct RegisterFormState {
    RegisterFormValues values;
    RegisterFormErrors errors;
    bool loading = false;
    std::optional<QString> errorMessage;
    std::optional<QString> successMessage;

    bool operator==(const RegisterFormState&) const = default;
};

// Youngest age that may register.
inline constexpr int kMinimumRegistrationAge = 15;

// The e-mail shape accepted by registration and password recovery: something@something.tld,
// no spaces, one "@".
bool isEmailFormat(const QString& email);

// Whole years from `birthDate` to `today` on the local calendar: one less while this year's
// birthday (same month and day) is still to come. A 29 February birthday comes on 1 March in
// other years.
int ageInYears(QDate birthDate, QDate today);

// Every field is checked; each failing field gets its first message. Texts follow the current
// UI language.
RegisterFormErrors validateRegisterForm(const RegisterFormValues& values, QDate today);

// The date typed as day, month and year (four digits); none when it is no calendar date.
std::optional<QDate> typedDate(const QString& day, const QString& month, const QString& year);
