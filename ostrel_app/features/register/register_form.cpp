/*
 * Holds the rules of the registration form as free functions without state: each gets its values,
 * and the current day where it matters, as arguments and returns a result. validateRegisterForm
 * combines the e-mail and age rules with the password policy, while typedDate turns three text
 * fields into a date before it reaches the form.
 */
#include "ostrel_app/features/register/register_form.h"

#include "ostrel_core/security/password_policy.h"

#include <QCoreApplication>
#include <QRegularExpression>

bool isEmailFormat(const QString& email) {
    static const QRegularExpression pattern(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"));
    return pattern.match(email).hasMatch();
}

// Born 15 June 2010, on 14 June 2025: 2025 - 2010 = 15, the birthday is still to come, so 14; one
// day later it is 15. A birth date in a later year gives a negative age, which fails the minimum
// age too.
int ageInYears(QDate birthDate, QDate today) {
    int years = today.year() - birthDate.year();
    const bool birthdayReached =
        today.month() > birthDate.month() ||
        (today.month() == birthDate.month() && today.day() >= birthDate.day());
    if (!birthdayReached) {
        --years;
    }
    return years;
}

RegisterFormErrors validateRegisterForm(const RegisterFormValues& values, QDate today) {
    const auto text = [](const char* source) {
        return QCoreApplication::translate("Register", source);
    };
    RegisterFormErrors errors;

    // Trimmed like the address RegisterFormNotifier::submit sends, so the text checked is the text
    // registered.
    const QString email = values.email.trimmed();
    if (email.isEmpty()) {
        errors.email = text(QT_TRANSLATE_NOOP("Register", "Enter your email"));
    } else if (!isEmailFormat(email)) {
        errors.email = text(QT_TRANSLATE_NOOP("Register", "Enter a valid email"));
    }

    // Presence and validity come before the age: an invalid QDate reports year 0, which would
    // count as some two thousand years and pass the minimum.
    if (!values.birthDate || !values.birthDate->isValid()) {
        errors.birthDate = text(QT_TRANSLATE_NOOP("Register", "Enter your date of birth"));
    } else if (ageInYears(*values.birthDate, today) < kMinimumRegistrationAge) {
        errors.birthDate =
            text(QT_TRANSLATE_NOOP("Register", "You must be at least 15 years old to register"));
    }

    // Passwords are not trimmed here or when sent, so spaces in them count.
    if (values.password.isEmpty()) {
        errors.password = text(QT_TRANSLATE_NOOP("Register", "Enter your password"));
    } else if (!ostrel::PasswordPolicy::isValid(values.password)) {
        errors.password =
            text(QT_TRANSLATE_NOOP("Register", "The password doesn't meet all the requirements"));
    }

    if (values.repeatPassword.isEmpty()) {
        errors.repeatPassword = text(QT_TRANSLATE_NOOP("Register", "Repeat the password"));
    } else if (values.repeatPassword != values.password) {
        errors.repeatPassword = text(QT_TRANSLATE_NOOP("Register", "Passwords don't match"));
    }

    if (values.firstName.trimmed().isEmpty()) {
        errors.firstName = text(QT_TRANSLATE_NOOP("Register", "Enter your first name"));
    }
    if (values.lastName.trimmed().isEmpty()) {
        errors.lastName = text(QT_TRANSLATE_NOOP("Register", "Enter your last name"));
    }

    if (!values.privacyAccepted || !values.cookiesAccepted || !values.termsAccepted ||
        !values.ageConfirmed) {
        errors.consent =
            text(QT_TRANSLATE_NOOP("Register", "You must accept all the terms to continue"));
    }
    return errors;
}

// Day and month may have one or two digits, the year needs four. "5", "3", "2001" gives 5 March
// 2001; a year of "99" fails the pattern, and "31", "2", "2001" passes the patterns but fails
// isValid.
std::optional<QDate> typedDate(const QString& day, const QString& month, const QString& year) {
    static const QRegularExpression digits(QStringLiteral("^\\d{1,2}$"));
    static const QRegularExpression fourDigits(QStringLiteral("^\\d{4}$"));
    if (!digits.match(day.trimmed()).hasMatch() || !digits.match(month.trimmed()).hasMatch() ||
        !fourDigits.match(year.trimmed()).hasMatch()) {
        return std::nullopt;
    }
    const QDate date(year.trimmed().toInt(), month.trimmed().toInt(), day.trimmed().toInt());
    if (!date.isValid()) {
        return std::nullopt;
    }
    return date;
}
