#pragma once

// The one client of the remote service. Results are nlohmann::ordered_json values (`ostrel::Json`,
// declared through json_fwd.hpp here); code that reads them includes <nlohmann/json.hpp> in its
// .cpp only.

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QMap>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace ostrel {

using Json = nlohmann::ordered_json;

// Transport failure: no HTTP status was obtained. An empty url means the build has no base URL.
class NetworkException : public std::exception {
public:
    NetworkException(QString url, QString message);
    const QString& url() const { return m_url; }
    const QString& message() const { return m_message; }
    // "NetworkException({url}: {message})"
    QString toString() const;
    const char* what() const noexcept override { return m_what.constData(); }

private:
    QString m_url;
    QString m_message;
    QByteArray m_what;
};

// The service answered, but not with a usable 2xx reply.
class ApiException : public std::exception {
public:
    ApiException(int statusCode, std::optional<QString> message);
    int statusCode() const { return m_statusCode; }
    const std::optional<QString>& message() const { return m_message; }
    // "ApiException({statusCode})" or "ApiException({statusCode}: {message})"
    QString toString() const;
    const char* what() const noexcept override { return m_what.constData(); }

private:
    int m_statusCode;
    std::optional<QString> m_message;
    QByteArray m_what;
};

struct ApiClientOptions {
    std::optional<QString> accessToken = std::nullopt;
    // Default: AppEnvironment::apiBaseUrl(). Trailing slashes are removed.
    std::optional<QString> baseUrl = std::nullopt;
    // A complete Cookie header sent instead of "access_token=<token>".
    std::optional<QString> cookieOverride = std::nullopt;
    // "en" or "es"; empty sends no Accept-Language.
    std::optional<QString> languageCode = std::nullopt;
    // Limit on the status line and headers only; reading the body has no limit.
    std::chrono::milliseconds headerTimeout = std::chrono::seconds(10);
};

namespace detail {
struct ApiClientState;
}

// Each call either returns the decoded reply (an empty body gives {}) or throws
// NetworkException / ApiException; other failures (a body that cannot be encoded) pass through.
// A client may be destroyed while its requests run: they finish on their own state.
class ApiClient {
public:
    explicit ApiClient(ApiClientOptions options = {});
    ~ApiClient();
    ApiClient(const ApiClient&) = delete;
    ApiClient& operator=(const ApiClient&) = delete;

    // `path` is relative to the base URL ("/" is added in front when missing), query included.
    QCoro::Task<Json> get(QString path);
    QCoro::Task<Json> post(QString path, const Json& body);
    QCoro::Task<Json> put(QString path, const Json& body);
    // DELETE (`delete` is a keyword).
    QCoro::Task<Json> del(QString path);

    const QString& baseUrl() const;
    const std::optional<QString>& accessToken() const;
    const std::optional<QString>& cookieOverride() const;
    const std::optional<QString>& languageCode() const;
    void setLanguageCode(std::optional<QString> languageCode);

    // Headers (lower-case names; several set-cookie headers joined with ",") and status of the
    // last reply that reached decoding. Read them right after your own call returns.
    QMap<QString, QString> lastResponseHeaders() const;
    int lastStatusCode() const;

    // Process-wide; called, not awaited, on a 401 outside the /auth/ calls. Empty clears it.
    static void setUnauthorizedHook(std::function<void()> hook);
    static bool hasUnauthorizedHook();

    // While alive, clients created on this thread use `manager` instead of their own.
    class HttpClientScope {
    public:
        explicit HttpClientScope(QNetworkAccessManager* manager);
        ~HttpClientScope();
        HttpClientScope(const HttpClientScope&) = delete;
        HttpClientScope& operator=(const HttpClientScope&) = delete;

    private:
        QNetworkAccessManager* m_previous;
    };

private:
    std::shared_ptr<detail::ApiClientState> m_state;
};

// The path with id-like segments (numbers, 16+ hex digits, UUIDs, anything over 24 characters)
// replaced by ":id".
QString routeTemplate(const QString& path);

} // namespace ostrel
