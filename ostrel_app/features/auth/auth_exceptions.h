/*
 * Defines the exceptions with which authentication calls report outcomes that a caller handles in
 * its own way, such as wrong credentials or a pending external sign-in. They share one base, so a
 * handler can catch a single type or the whole group. The base holds the text form, and the
 * derived types add the data a handler needs, such as the server's message, the user or the
 * provider.
 */
#pragma once

#include "ostrel_app/features/auth/auth_models.h"

#include <QString>

#include <stdexcept>

// Failures of the authentication calls that carry a meaning of their own. Their text forms are
// for logs only and never include a password, code or token.
struct AuthException : std::runtime_error {
    explicit AuthException(const QString& text)
        : std::runtime_error(text.toStdString()) {}
    // toStdString and fromStdString both use UTF-8, so accented letters survive the way through
    // what().
    QString text() const { return QString::fromStdString(what()); }
};

struct InvalidCredentialsException : AuthException {
    // The base is initialised before the member, so the text is built from the parameter before it
    // is moved away. The exceptions below that take a message or a user rely on the same order.
    explicit InvalidCredentialsException(QString message)
        : AuthException(QStringLiteral("InvalidCredentialsException(%1)").arg(message))
        , message(std::move(message)) {}
    QString message;
};

struct TwoFactorRequiredException : AuthException {
    explicit TwoFactorRequiredException(AuthUser user)
        : AuthException(QStringLiteral("TwoFactorRequiredException(%1)").arg(user.email))
        , user(std::move(user)) {}
    AuthUser user;
};

struct InvalidOtpException : AuthException {
    explicit InvalidOtpException(QString message)
        : AuthException(QStringLiteral("InvalidOtpException(%1)").arg(message))
        , message(std::move(message)) {}
    QString message;
};

struct EmailAlreadyRegisteredException : AuthException {
    explicit EmailAlreadyRegisteredException(QString message)
        : AuthException(QStringLiteral("EmailAlreadyRegisteredException(%1)").arg(message))
        , message(std::move(message)) {}
    QString message;
};

struct ExternalLoginPendingException : AuthException {
    ExternalLoginPendingException()
        : AuthException(QStringLiteral("ExternalLoginPendingException()")) {}
};

enum class ExternalLoginType { google, microsoft, apple };

struct ExternalLoginUnavailableException : AuthException {
    // wireName only goes into the text; handlers tell the providers apart by type.
    explicit ExternalLoginUnavailableException(ExternalLoginType type, const QString& wireName)
        : AuthException(QStringLiteral("ExternalLoginUnavailableException(%1)").arg(wireName))
        , type(type) {}
    ExternalLoginType type;
};

// The URL carries the sign-in state, so it stays out of the text form.
struct ExternalLoginBrowserException : AuthException {
    explicit ExternalLoginBrowserException(QString url)
        : AuthException(QStringLiteral("ExternalLoginBrowserException()"))
        , url(std::move(url)) {}
    QString url;
};
