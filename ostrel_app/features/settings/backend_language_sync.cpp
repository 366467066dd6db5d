/*
 * Brings the account's language in line with the app's. The provider runs again when the app
 * language or the session changes and compares the language claim in the access token with the
 * app's code. If they differ, it starts a background update and, once that succeeds, a silent
 * session refresh.
 */
#include "ostrel_app/features/settings/backend_language_sync.h"

#include "ostrel_app/features/auth/auth_providers.h"
#include "ostrel_app/features/profile/profile_api.h"
#include "ostrel_app/features/settings/locale_notifier.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QPointer>

namespace {
Q_LOGGING_CATEGORY(lcLanguageSync, "ostrel.settings.language")

QCoro::Task<> pushLanguage(std::shared_ptr<ostrel::ProfileApi> api, QString code,
                           QPointer<ProviderContainer> container) {
    // Nobody awaits this task, so a failure has to be handled here to be seen at all.
    try {
        co_await api->updateLanguage(code);
        // The container may be destroyed while the request runs; the QPointer is then null.
        if (container) {
            co_await container->notifier(authProvider).tryRefreshSilently();
        }
    } catch (const std::exception& error) {
        // Never retried until the language or the session changes again.
        qCWarning(lcLanguageSync).noquote() << QStringLiteral("[backendLanguageSync] failed: %1")
                                                   .arg(QString::fromUtf8(error.what()));
    }
}
} // namespace

std::optional<QString> jwtLanguage(const QString& token) {
    const QStringList parts = token.split(QLatin1Char('.'));
    if (parts.size() != 3) {
        return std::nullopt;
    }
    QByteArray payload = parts[1].toLatin1();
    // Token parts come without padding, so it is added up to a multiple of four: 10 characters get
    // two signs. The outer remainder turns a 4 into 0, so 12 characters get none.
    payload.append(QByteArray((4 - payload.size() % 4) % 4, '='));
    const auto decoded = QByteArray::fromBase64Encoding(
        payload, QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        return std::nullopt;
    }
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(*decoded, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        return std::nullopt;
    }
    const QJsonValue language = doc.object().value(QLatin1String("language"));
    // A missing claim is an undefined value and ends here too.
    if (!language.isString()) {
        return std::nullopt;
    }
    return language.toString();
}

const Provider<bool>
    backendLanguageSyncProvider(QStringLiteral("backendLanguageSyncProvider"), [](Ref ref) {
        // Both values are watched before the first return, so a change of either reruns this even
        // when the last run stopped early.
        const QString code = ref.watch(appLanguageCodeProvider);
        const AuthState state = ref.watch(authProvider);
        const auto* in = std::get_if<AuthLoggedIn>(&state);
        if (!in) {
            return false;
        }
        const auto claim = jwtLanguage(in->accessToken);
        // A token without a readable claim starts no update.
        if (!claim || *claim == code) {
            return false;
        }
        // The task is started and not awaited, so true means that an update was begun, not that it
        // succeeded.
        pushLanguage(ref.read(profileApiProvider), code, &ref.container());
        return true;
    });
