#pragma once

// The real stand-in service as a child process, and a provider container wired to it the way the
// app wires itself (session manager, language, service clients), so providers are tested over
// real HTTP. Tests that include this link ostrel_app_services and Qt6::Network.

#include "ostrel_app/core/locale_aware_api_client.h"
#include "ostrel_app/core/providers/timer_source.h"
#include "ostrel_app/features/auth/auth_providers.h"
#include "ostrel_app/features/settings/locale_notifier.h"
#include "ostrel_app/features/settings/shared_preferences.h"
#include "testsupport/await_task.h"
#include "testsupport/child_process.h"
#include "testsupport/memory_secure_store.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QHash>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <memory>
#include <stdexcept>

namespace testsupport {

inline const QString kDemoPassword = QStringLiteral("Ostrel-demo1");
inline const QString kDemoAna = QStringLiteral("ana.demo@ostrel.test");

// bin/ostrel_standin on a free port with a fresh copy of the demo data.
class StandinService {
public:
    StandinService() = default;
    StandinService(const StandinService&) = delete;
    StandinService& operator=(const StandinService&) = delete;
    ~StandinService() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            m_process.waitForFinished(5000);
        }
    }

    // Throws std::runtime_error when the service does not come up.
    void start() {
        const QString program = qEnvironmentVariable("OSTREL_BIN_DIR") + "/ostrel_standin";
        endWithThisProcess(m_process);
        m_process.start(program, {"--port", "0", "--data", m_data.path(), "--reset"});
        if (!m_process.waitForStarted(10000)) {
            throw std::runtime_error("cannot start " + program.toStdString());
        }
        QElapsedTimer waited;
        waited.start();
        while (!m_process.canReadLine() && waited.elapsed() < 20000) {
            m_process.waitForReadyRead(200);
        }
        const QString first = QString::fromUtf8(m_process.readLine()).trimmed();
        const auto match = QRegularExpression("listening on (http://\\S+)").match(first);
        if (!match.hasMatch()) {
            throw std::runtime_error("unexpected first line: " + first.toStdString());
        }
        m_origin = match.captured(1);
    }

    QString origin() const { return m_origin; }
    QString base() const { return m_origin + QStringLiteral("/api/v1"); }

    // A form POST to one of the service's own pages (outside the API).
    QByteArray postForm(const QString& path, const QUrlQuery& form) {
        QNetworkRequest request{QUrl(m_origin + path)};
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
        QNetworkReply* reply = m_http.post(request, form.toString(QUrl::FullyEncoded).toUtf8());
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        const QByteArray body = reply->readAll();
        reply->deleteLater();
        return body;
    }

private:
    QTemporaryDir m_data;
    QProcess m_process;
    QString m_origin;
    QNetworkAccessManager m_http;
};

// The app's container pointed at `base`, English, with the given timers (and the test's own
// overrides after them). Nobody is signed in once the session manager has finished restoring
// (wait for !isLoading()).
inline std::unique_ptr<ProviderContainer> appContainerFor(const QString& base,
                                                          std::shared_ptr<QSettings> preferences,
                                                          std::shared_ptr<TimerSource> timers,
                                                          std::vector<Override> extra = {}) {
    ProviderContainer::Options options;
    options.overrides.push_back(sharedPreferencesProvider.overrideWithValue(preferences));
    options.overrides.push_back(secureStoreProvider.overrideWithValue(
        std::shared_ptr<SecureStore>(std::make_shared<MemorySecureStore>())));
    options.overrides.push_back(deviceLocaleProvider.overrideWithValue(QLocale("en")));
    options.overrides.push_back(timerSourceProvider.overrideWithValue(std::move(timers)));
    options.overrides.push_back(authApiProvider.overrideWith([base](Ref ref) {
        auto api = std::make_shared<AuthApi>(ref.read(appLanguageCodeProvider), base);
        std::weak_ptr<AuthApi> weak = api;
        ref.listen(appLanguageCodeProvider, [weak](const QString& code) {
            if (auto live = weak.lock()) {
                live->setLanguageCode(code);
            }
        });
        return api;
    }));
    options.overrides.push_back(
        externalLoginApiProvider.overrideWithValue(std::make_shared<ExternalLoginApi>(base)));
    // As the app's own client, with the service's address instead of the built-in one.
    options.overrides.push_back(localeAwareApiClientProvider.overrideWith(
        [base](Ref ref, std::optional<QString> accessToken) {
            ostrel::ApiClientOptions client;
            client.accessToken = std::move(accessToken);
            client.baseUrl = base;
            client.languageCode = ref.watch(appLanguageCodeProvider);
            return std::make_shared<ostrel::ApiClient>(client);
        }));
    for (Override& item : extra) {
        options.overrides.push_back(std::move(item));
    }
    return std::make_unique<ProviderContainer>(std::move(options));
}

// Signs in a participant through the service's external sign-in page ("Continue as …"). The
// first sign-in of a type creates its account, with no answers, entries or balance.
inline void signInExternalParticipant(ProviderContainer& container, StandinService& service,
                                      ExternalLoginType type) {
    ExternalLoginApi external(service.base());
    const ExternalLoginStart start = awaitTask(external.requestLoginUrl(type));
    QUrlQuery form;
    form.addQueryItem("state", start.state);
    service.postForm(QStringLiteral("/standin/external-login"), form);
    const LoginResponse session = awaitTask(external.fetchSession(start.state));
    awaitTask(container.notifier(authProvider).adoptSession(session));
}

} // namespace testsupport
