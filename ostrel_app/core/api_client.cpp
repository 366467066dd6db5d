/*
 * Sends JSON requests to the service through Qt's network stack and hands back the parsed reply,
 * or throws a typed exception. A client method encodes its body and starts a coroutine, which
 * builds one exchange on the client's shared state; the exchange sends the request, waits for the
 * headers under a time limit, reads the body and decodes it. Each outcome is logged and recorded
 * as telemetry on the way, with separate URL forms for logs, telemetry and exceptions so that
 * secrets stay out. The hook for 401 replies is shared by the whole process, while the replacement
 * network manager is set per thread.
 */
#include "ostrel_app/core/api_client.h"

#include "ostrel_app/core/app_environment.h"
#include "ostrel_core/telemetry/recorder.h"
#include "ostrel_core/telemetry/tracing.h"

#include <QCoro/QCoroNetworkReply>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QStringList>
#include <QTimer>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <coroutine>

Q_LOGGING_CATEGORY(lcApi, "ostrel.api")

namespace ostrel {

namespace detail {
// Owned jointly by the client and its running requests. With several requests at once, lastHeaders
// and lastStatus belong to whichever reply was decoded last; a request that fails in transport
// leaves them as they were.
struct ApiClientState {
    QString baseUrl;
    std::optional<QString> accessToken;
    std::optional<QString> cookieOverride;
    std::optional<QString> languageCode;
    std::chrono::milliseconds headerTimeout{};
    std::shared_ptr<QNetworkAccessManager> http;
    QMap<QString, QString> lastHeaders;
    int lastStatus = 0;
};
} // namespace detail

namespace {

using detail::ApiClientState;

const QString kInvalidReply = QStringLiteral("Respuesta inválida del servidor");

// Read only when a client is constructed, so a client keeps the manager it was built with after
// the scope ends.
thread_local QNetworkAccessManager* t_scopedHttpClient = nullptr;

// The function-local static is built on first use, so the hook can be set at any point of the
// start-up without depending on initialization order.
std::function<void()>& unauthorizedHookStorage() {
    static std::function<void()> hook;
    return hook;
}

void logInfo(const QString& line) {
    qCInfo(lcApi).noquote() << "[ApiClient]" << line;
}
void logWarning(const QString& line) {
    qCWarning(lcApi).noquote() << "[ApiClient]" << line;
}

// Credential requests never show their URL: only its route, with the sign-in state hidden.
bool isCredentialRequest(const QString& path) {
    // The path still carries its query here. The first test searches all of it, so
    // "/items?next=/auth/x" counts as a credential request too, which errs towards hiding; the
    // second cuts the query off before comparing.
    return path.contains(u"/auth/") ||
           path.section(QLatin1Char('?'), 0, 0) == u"/user/update-password";
}

// The segment after /auth/user-logged/ is the external sign-in state: a secret.
QString hideSignInState(const QString& route) {
    static const QRegularExpression state(QStringLiteral("(/auth/user-logged/)[^/]*"));
    QString out = route;
    // "/auth/user-logged/abc/x" becomes "/auth/user-logged/:id/x"; routes without that prefix come
    // back unchanged.
    return out.replace(state, QStringLiteral("\\1:id"));
}

// Whitespace runs collapsed; at most 220 characters.
QString summary(const QString& body) {
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    QString text = QString(body).replace(spaces, QStringLiteral(" ")).trimmed();
    // The cut leaves 217 characters plus three dots, which makes 220.
    if (text.size() > 220) {
        text = text.left(217) + QStringLiteral("...");
    }
    return text;
}

// A value that isn't a string counts as blank, so a false result also guarantees that text() can
// read it.
bool isBlank(const Json& value) {
    return !value.is_string() ||
           QString::fromStdString(value.get<std::string>()).trimmed().isEmpty();
}

// The value must be a string, or get throws; callers check isBlank first.
QString text(const Json& value) {
    return QString::fromStdString(value.get<std::string>());
}

// The message of an error reply; first rule that gives one wins.
std::optional<QString> errorMessage(const Json& value) {
    if (!value.is_object()) {
        return std::nullopt;
    }
    const auto message = value.find("message");
    if (message != value.end()) {
        if (!isBlank(*message)) {
            return text(*message);
        }
        // Blank and non-string parts are dropped: ["a", "", 3, "b"] gives "a" and "b" on two
        // lines. A list with nothing usable falls through to the next rule.
        if (message->is_array()) {
            QStringList parts;
            for (const Json& part : *message) {
                if (!isBlank(part)) {
                    parts.append(text(part));
                }
            }
            if (!parts.isEmpty()) {
                return parts.join(QLatin1Char('\n'));
            }
        }
    }
    QStringList others;
    for (const auto& [key, entry] : value.items()) {
        // "error" is held back as the last resort, since a more specific field should win:
        // {"statusCode": 400, "error": "Bad Request", "email": "taken"} gives "taken".
        if (key == "message" || key == "statusCode" || key == "error") {
            continue;
        }
        if (!isBlank(entry)) {
            others.append(text(entry));
        }
    }
    if (!others.isEmpty()) {
        return others.join(QLatin1Char('\n'));
    }
    const auto error = value.find("error");
    if (error != value.end() && !isBlank(*error)) {
        return text(*error);
    }
    return std::nullopt;
}

// Resumes at the first of: headers arrived, reply finished, limit passed. The timer is precise
// because a coarse one may fire late; the body read that follows has no limit.
class HeadersOrTimeout {
public:
    HeadersOrTimeout(QNetworkReply* reply, std::chrono::milliseconds limit)
        : m_reply(reply)
        , m_limit(limit)
        , m_state(std::make_unique<State>()) {}

    // A reply that has already finished would emit no further signal to wake the coroutine, so it
    // must not suspend; the result then reads as in time.
    bool await_ready() const noexcept { return m_reply->isFinished(); }

    void await_suspend(std::coroutine_handle<> awaiting) {
        State* state = m_state.get();
        auto resume = [state, awaiting](bool timedOut) {
            // Whichever signal comes first wins. The flag is set before anything else so that a
            // second signal can't resume the same coroutine twice.
            if (state->done) {
                return;
            }
            state->done = true;
            state->timedOut = timedOut;
            // The reply outlives this awaiter, so a connection left in place would later call a
            // lambda whose State is gone.
            QObject::disconnect(state->headers);
            QObject::disconnect(state->finished);
            QObject::disconnect(state->expired);
            state->timer.stop();
            // This has to be the last statement: the resumed coroutine may run on and destroy the
            // awaiter together with State before the call returns.
            awaiting.resume();
        };
        state->headers =
            QObject::connect(m_reply, &QNetworkReply::metaDataChanged, [resume] { resume(false); });
        // A request that fails before any header arrives ends here and also reports false for
        // timedOut; run() then finds the error on the reply itself.
        state->finished =
            QObject::connect(m_reply, &QNetworkReply::finished, [resume] { resume(false); });
        state->timer.setSingleShot(true);
        state->timer.setTimerType(Qt::PreciseTimer);
        state->expired =
            QObject::connect(&state->timer, &QTimer::timeout, [resume] { resume(true); });
        state->timer.start(m_limit);
    }

    // False when the limit passed first.
    bool await_resume() const noexcept { return !m_state->timedOut; }

private:
    // Kept on the heap so that the address captured by the signal lambdas doesn't depend on where
    // the awaiter object sits.
    struct State {
        QTimer timer;
        QMetaObject::Connection headers;
        QMetaObject::Connection finished;
        QMetaObject::Connection expired;
        bool done = false;
        bool timedOut = false;
    };
    QNetworkReply* m_reply;
    std::chrono::milliseconds m_limit;
    std::unique_ptr<State> m_state;
};

// The URL's explicit port, or the scheme's usual one. An https URL without a port and one with
// port 443 therefore count as the same origin.
int defaultPort(const QUrl& url) {
    return url.port(url.scheme() == u"https" ? 443 : url.scheme() == u"http" ? 80 : -1);
}

bool sameOrigin(const QUrl& a, const QUrl& b) {
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
           a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && defaultPort(a) == defaultPort(b);
}

// The coroutine is often resumed from inside one of the reply's own signals, where deleting the
// reply directly would destroy an object still in use.
struct ReplyDeleter {
    void operator()(QNetworkReply* reply) const { reply->deleteLater(); }
};

struct Failure {
    QString message;
    QString errorType;
};

// Transport errors only; replies that carry an HTTP error status are decoded instead.
Failure classify(QNetworkReply* reply) {
    const auto error = reply->error();
    // Tested first because the handshake error also lies below ContentAccessDenied and would
    // otherwise be reported as a socket failure.
    if (error == QNetworkReply::SslHandshakeFailedError) {
        return {QStringLiteral("tls: ") + reply->errorString(),
                QStringLiteral("HandshakeException")};
    }
    if (error < QNetworkReply::ContentAccessDenied) { // connection and proxy errors
        return {reply->errorString(), QStringLiteral("SocketException")};
    }
    return {reply->errorString(), QStringLiteral("ClientException")};
}

// Connection, TLS and proxy failures; Qt also flags every HTTP error status (400 as a protocol
// error, 404 as a content error, ...), and those replies are decoded instead.
bool isTransportError(QNetworkReply::NetworkError error) {
    return error != QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied;
}

// One request, end to end. Runs on a shared copy of the client's state, so the client may die
// meanwhile.
class Exchange {
public:
    Exchange(std::shared_ptr<ApiClientState> state, QString method, QString path,
             std::optional<QString> body)
        : m_state(std::move(state))
        , m_method(std::move(method))
        , m_path(std::move(path))
        , m_body(std::move(body)) {
        // Must come before the URL is built and the path is classified: the base has no trailing
        // slash, and isCredentialRequest compares against paths that begin with one.
        if (!m_path.startsWith(QLatin1Char('/'))) {
            m_path.prepend(QLatin1Char('/'));
        }
        m_url = QUrl(m_state->baseUrl + m_path);
        m_credential = isCredentialRequest(m_path);
        // The template replaces only long or id-like segments. A short sign-in state such as "abc"
        // survives it, so hideSignInState has to run on the result as well.
        const QString route = routeTemplate(m_url.path(QUrl::FullyEncoded));
        m_shownUrl = m_credential ? hideSignInState(route) : m_url.toString(QUrl::FullyEncoded);
        // Telemetry never sees the sign-in state either.
        m_route = hideSignInState(route);
        // Failures name the URL without its query, and a credential call only by its route:
        // their texts end up in logs and messages that callers print.
        const QString origin = m_url
                                   .adjusted(QUrl::RemovePath | QUrl::RemoveQuery |
                                             QUrl::RemoveFragment | QUrl::RemoveUserInfo)
                                   .toString(QUrl::FullyEncoded);
        m_failureUrl = origin + (m_credential ? m_route : m_url.path(QUrl::FullyEncoded));
    }

    QCoro::Task<Json> run();

private:
    QNetworkRequest buildRequest() const;
    Json decode(const QByteArray& raw, const QString& body, QNetworkReply* reply);
    // Records and logs the failure and returns the exception for the caller to throw.
    NetworkException networkFailure(const Failure& failure);
    NetworkException redirectRefused(const QUrl& target);
    void recordRequest(std::optional<int> status, std::optional<qint64> respBytes,
                       const QString& errorType);

    std::shared_ptr<ApiClientState> m_state;
    QString m_method;
    QString m_path;
    std::optional<QString> m_body;
    QUrl m_url;
    bool m_credential = false;
    QString m_shownUrl;
    QString m_route;
    QString m_failureUrl;
    SpanRef m_span = SpanRef::newTrace();
    QElapsedTimer m_clock;
};

// A request made during an analysis run joins the run's trace; any other starts its own.
SpanRef spanForRequest() {
    const auto& run = TelemetryRecorder::instance().currentRun();
    return run && run->rootSpan ? run->rootSpan->child() : SpanRef::newTrace();
}

QNetworkRequest Exchange::buildRequest() const {
    QNetworkRequest request(m_url);
    // Cookies are exactly what this client sets; a shared jar must not add or keep any.
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    // Each redirect is checked (see run): a hop would carry the headers and the body along.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setRawHeader("Content-Type", "application/json");
    request.setRawHeader("Accept", "application/json");
    // Without a language Qt would send one from the system locale; "*" leaves the choice to
    // the service, as no header would.
    const bool hasLanguage = m_state->languageCode && !m_state->languageCode->isEmpty();
    request.setRawHeader("Accept-Language", hasLanguage ? m_state->languageCode->toUtf8() : "*");
    if (m_state->accessToken) {
        request.setRawHeader("Authorization", "Bearer " + m_state->accessToken->toUtf8());
    }
    if (m_state->cookieOverride) {
        // An override replaces only the cookie; the Authorization header above still carries the
        // token when there is one.
        request.setRawHeader("Cookie", m_state->cookieOverride->toUtf8());
    } else if (m_state->accessToken) {
        request.setRawHeader("Cookie", "access_token=" + m_state->accessToken->toUtf8());
    }
    request.setRawHeader("traceparent", m_span.traceparent().toLatin1());
    return request;
}

QCoro::Task<Json> Exchange::run() {
    logInfo(m_method + QLatin1Char(' ') + m_shownUrl +
            (m_body && !m_credential ? QStringLiteral(" body=") + *m_body : QString()));
    // Nothing has been sent at this point, so the failure is logged but produces no telemetry
    // event.
    if (m_state->baseUrl.isEmpty()) {
        logWarning(QStringLiteral("NO BASE URL: this build was made without its build-time "
                                  "defines (OSTREL_API_BASE_URL)"));
        throw NetworkException(QString(), QStringLiteral("missing OSTREL_API_BASE_URL"));
    }

    // The span has to be chosen before buildRequest, which writes it into the traceparent header;
    // recordRequest later reports the same trace id, so both sides can be matched.
    m_span = spanForRequest();
    m_clock.start();

    const QNetworkRequest request = buildRequest();
    const QByteArray payload = m_body ? m_body->toUtf8() : QByteArray();
    std::unique_ptr<QNetworkReply, ReplyDeleter> reply(
        m_body ? m_state->http->sendCustomRequest(request, m_method.toLatin1(), payload)
               : m_state->http->sendCustomRequest(request, m_method.toLatin1()));

    // Only redirects within the service's origin are followed; anything else would hand the
    // credentials to another host.
    auto refused = std::make_shared<std::optional<QUrl>>();
    // Under the user-verified policy the reply doesn't follow a redirect until redirectAllowed is
    // emitted. Each hop is compared with the original URL, not with the previous hop, so a chain
    // can't drift to another origin step by step. The refused target is held by a shared pointer
    // because the reply, deleted later, may outlive this coroutine.
    QObject::connect(reply.get(), &QNetworkReply::redirected, reply.get(),
                     [reply = reply.get(), from = m_url, refused](const QUrl& to) {
                         if (sameOrigin(from, from.resolved(to))) {
                             emit reply->redirectAllowed();
                         } else {
                             *refused = from.resolved(to);
                             // Aborting finishes the reply, which can resume the waiting coroutine
                             // straight away, so the refused target must already be stored.
                             reply->abort();
                         }
                     });

    const bool headersInTime = co_await HeadersOrTimeout(reply.get(), m_state->headerTimeout);
    // Looked at before anything else: the abort leaves a cancellation error on the reply, which
    // would hide the real reason.
    if (*refused) {
        throw redirectRefused(**refused);
    }
    if (!headersInTime) {
        // Stops the transfer; the exception below carries its own text because the reply would
        // only say that it was cancelled.
        reply->abort();
        throw networkFailure({QStringLiteral("timeout"), QStringLiteral("TimeoutException")});
    }
    co_await reply.get();
    // Checked again because the first wait ends as soon as headers arrive, and a redirect may be
    // refused only after that.
    if (*refused) {
        throw redirectRefused(**refused);
    }

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // A status alone isn't enough: if the connection drops in the middle of the body, a 200 is
    // present but the reply is incomplete. A 404 has a status and a content error, so it passes
    // and is decoded.
    if (!status.isValid() || isTransportError(reply->error())) {
        throw networkFailure(classify(reply.get()));
    }

    const int statusCode = status.toInt();
    const QByteArray raw = reply->readAll();
    const QString body = QString::fromUtf8(raw); // malformed sequences become U+FFFD

    QString line =
        QString::number(statusCode) + QLatin1Char(' ') + m_method + QLatin1Char(' ') + m_shownUrl;
    if (!m_credential) {
        line += QStringLiteral(" → ") + summary(body);
    }
    logInfo(line);
    // Recorded before decoding, so the status and size are kept even when the body turns out to be
    // unusable.
    recordRequest(statusCode, raw.size(), QString());

    try {
        co_return decode(raw, body, reply.get());
    } catch (const std::exception& error) {
        // The message of a failed credential call comes from a reply body, which is never
        // shown for those calls: it may echo a code or a token.
        const auto* api = dynamic_cast<const ApiException*>(&error);
        QString shown = api ? api->toString() : errorTypeName(error);
        if (api && m_credential) {
            // Only the logged text loses its message. The exception rethrown below is the original
            // one, so the caller still receives what the service said.
            shown = ApiException(api->statusCode(), std::nullopt).toString();
        }
        logWarning(QStringLiteral("ERROR ") + m_method + QLatin1Char(' ') + m_shownUrl +
                   QStringLiteral(" → ") + shown);
        // This is a second event for the same request: a 404 yields one with its status and then
        // this one, with the error type and no status. Both carry the same trace id.
        recordRequest(std::nullopt, std::nullopt, errorTypeName(error));
        throw;
    }
}

Json Exchange::decode(const QByteArray& raw, const QString& body, QNetworkReply* reply) {
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    QMap<QString, QString> headers;
    for (const auto& [name, value] : reply->rawHeaderPairs()) {
        const QString key = QString::fromLatin1(name).toLower();
        QString text = QString::fromLatin1(value);
        if (key == u"set-cookie") {
            // The newline would otherwise break the header across lines for readers of
            // lastResponseHeaders.
            text.replace(QLatin1Char('\n'), QLatin1Char(',')); // Qt joins repeats with newlines
        }
        headers.insert(key, text);
    }
    // Stored before parsing and before the status is judged, so a caller that catches ApiException
    // can still read the headers and status of that reply.
    m_state->lastHeaders = headers;
    m_state->lastStatus = status;

    if (!m_credential) {
        QStringList shown;
        for (auto it = headers.cbegin(); it != headers.cend(); ++it) {
            // These two may hold credentials and are left out of the log; they remain available in
            // the stored headers.
            if (it.key() != u"set-cookie" && it.key() != u"authorization") {
                shown.append(it.key() + QStringLiteral(": ") + it.value());
            }
        }
        logInfo(QStringLiteral("headers={") + shown.join(QStringLiteral(", ")) + QLatin1Char('}'));
    }

    Json value;
    try {
        // An empty body, as with a 204, reads as an empty object. The parser gets the converted
        // text, not the raw bytes, because it rejects malformed UTF-8 whereas the replacement
        // characters are accepted.
        value = raw.isEmpty() ? Json::object() : Json::parse(body.toStdString());
    } catch (const Json::parse_error&) {
        // This covers any status: an HTML error page sent with a 502 ends here as an ApiException
        // with code 502 and the fixed message.
        throw ApiException(status, kInvalidReply);
    }
    if (status >= 200 && status <= 299) {
        return value;
    }
    if (status == 401 && !m_path.contains(u"/auth/")) {
        // Called through a copy, so a hook that replaces or clears itself while running doesn't
        // destroy the function being executed.
        const std::function<void()> hook = unauthorizedHookStorage();
        if (hook) {
            try {
                hook();
            } catch (...) {
                // A throwing hook must not displace the ApiException below, which is what the
                // caller expects for a 401.
                logWarning(QStringLiteral("unauthorized hook failed"));
            }
        }
    }
    // Reached by everything outside 200 to 299, including a 304. Without a usable text in the body
    // the exception carries just the code.
    throw ApiException(status, errorMessage(value));
}

NetworkException Exchange::networkFailure(const Failure& failure) {
    recordRequest(std::nullopt, std::nullopt, failure.errorType);
    // Some of Qt's error texts quote the whole request URL.
    QString message = failure.message;
    // The quoted URL may be in encoded or readable form, so both spellings are replaced; for a
    // credential call this also removes the sign-in state.
    for (const auto format : {QUrl::FullyEncoded, QUrl::PrettyDecoded}) {
        message.replace(m_url.toString(format), m_failureUrl);
    }
    logWarning(QStringLiteral("NETWORK ") + m_method + QLatin1Char(' ') +
               (m_credential ? m_shownUrl : m_failureUrl) + QStringLiteral(" → ") + message);
    return NetworkException(m_failureUrl, message);
}

NetworkException Exchange::redirectRefused(const QUrl& target) {
    // The target's path and query may carry anything: only its origin is named.
    const QString origin = target
                               .adjusted(QUrl::RemovePath | QUrl::RemoveQuery |
                                         QUrl::RemoveFragment | QUrl::RemoveUserInfo)
                               .toString();
    return networkFailure(
        {QStringLiteral("redirect to another origin refused (") + origin + QLatin1Char(')'),
         QStringLiteral("ClientException")});
}

void Exchange::recordRequest(std::optional<int> status, std::optional<qint64> respBytes,
                             const QString& errorType) {
    // An empty errorType means that a reply arrived, whatever its status.
    const bool failed = !errorType.isEmpty();
    const TelemetryAttributes attributes{
        {"method", m_method},
        {"route", m_route},
        {"host", m_url.host()},
        {"status", status ? QVariant(*status) : QVariant()},
        {"duration_ms", m_clock.isValid() ? m_clock.elapsed() : qint64(0)},
        {"req_bytes", m_body ? QVariant(qint64(m_body->size())) : QVariant()},
        {"resp_bytes", respBytes ? QVariant(*respBytes) : QVariant()},
        {"error_type", failed ? QVariant(errorType) : QVariant()},
        {"trace_id", m_span.traceId()},
    };
    // A 404 without an error type is therefore logged at Info level but with the outcome "error";
    // only transport and decoding failures raise the level to Warn.
    const bool ok = !failed && status && *status < 400;
    TelemetryRecorder::instance().emitEvent(QString::fromLatin1(telemetry_events::kHttpRequest),
                                            attributes,
                                            failed ? TelemetryLevel::Warn : TelemetryLevel::Info,
                                            ok ? QStringLiteral("ok") : QStringLiteral("error"));
}

// The parameters are taken by value because the coroutine may outlive its caller. The exchange
// lives in this coroutine's frame, and run() works on it through this, so it must be awaited here
// and not returned as a bare task.
QCoro::Task<Json> execute(std::shared_ptr<ApiClientState> state, QString method, QString path,
                          std::optional<QString> body) {
    Exchange exchange(std::move(state), std::move(method), std::move(path), std::move(body));
    co_return co_await exchange.run();
}

// dump() throws if a string in the body isn't valid UTF-8; the call then fails before any request
// is made.
QString encodeBody(const Json& body) {
    return QString::fromStdString(body.dump());
}

} // namespace

// toString() reads the URL and the message, so both members must be declared ahead of m_what to be
// initialized by then.
NetworkException::NetworkException(QString url, QString message)
    : m_url(std::move(url))
    , m_message(std::move(message))
    , m_what(toString().toUtf8()) {}

QString NetworkException::toString() const {
    // Both values go in with a single call. With chained calls, a "%2F" inside the URL would be
    // taken for the second placeholder and replaced by the message.
    return QStringLiteral("NetworkException(%1: %2)").arg(m_url, m_message);
}

ApiException::ApiException(int statusCode, std::optional<QString> message)
    : m_statusCode(statusCode)
    , m_message(std::move(message))
    , m_what(toString().toUtf8()) {}

QString ApiException::toString() const {
    if (!m_message) {
        return QStringLiteral("ApiException(%1)").arg(m_statusCode);
    }
    // The message is inserted last, so percent signs in it are never read as placeholders.
    return QStringLiteral("ApiException(%1: %2)").arg(m_statusCode).arg(*m_message);
}

ApiClient::ApiClient(ApiClientOptions options)
    : m_state(std::make_shared<ApiClientState>()) {
    QString base = options.baseUrl.value_or(AppEnvironment::apiBaseUrl());
    // All trailing slashes go, not just one, since each path is given a leading slash before it is
    // appended.
    while (base.endsWith(QLatin1Char('/'))) {
        base.chop(1);
    }
    m_state->baseUrl = base;
    m_state->accessToken = std::move(options.accessToken);
    m_state->cookieOverride = std::move(options.cookieOverride);
    m_state->languageCode = std::move(options.languageCode);
    m_state->headerTimeout = options.headerTimeout;
    if (t_scopedHttpClient) {
        // The client only borrows a scoped manager, hence the empty deleter: its owner must keep
        // it alive until the client and its running requests are done.
        m_state->http = std::shared_ptr<QNetworkAccessManager>(t_scopedHttpClient,
                                                               [](QNetworkAccessManager*) {});
    } else {
        // deleteLater: the last owner may be a request finishing inside one of its signals.
        m_state->http = std::shared_ptr<QNetworkAccessManager>(
            new QNetworkAccessManager(), [](QNetworkAccessManager* m) { m->deleteLater(); });
    }
}

ApiClient::~ApiClient() = default;

QCoro::Task<Json> ApiClient::get(QString path) {
    return execute(m_state, QStringLiteral("GET"), std::move(path), std::nullopt);
}

QCoro::Task<Json> ApiClient::post(QString path, const Json& body) {
    // The body is a reference to the caller's object, which may be gone once this coroutine has
    // suspended, so it is encoded before the first co_await. put() relies on the same order.
    std::optional<QString> encoded = encodeBody(body);
    co_return co_await execute(m_state, QStringLiteral("POST"), std::move(path),
                               std::move(encoded));
}

QCoro::Task<Json> ApiClient::put(QString path, const Json& body) {
    std::optional<QString> encoded = encodeBody(body);
    co_return co_await execute(m_state, QStringLiteral("PUT"), std::move(path), std::move(encoded));
}

QCoro::Task<Json> ApiClient::del(QString path) {
    return execute(m_state, QStringLiteral("DELETE"), std::move(path), std::nullopt);
}

const QString& ApiClient::baseUrl() const {
    return m_state->baseUrl;
}
const std::optional<QString>& ApiClient::accessToken() const {
    return m_state->accessToken;
}
const std::optional<QString>& ApiClient::cookieOverride() const {
    return m_state->cookieOverride;
}
const std::optional<QString>& ApiClient::languageCode() const {
    return m_state->languageCode;
}
// Affects requests whose headers are built from now on; those already sent keep the language they
// had.
void ApiClient::setLanguageCode(std::optional<QString> languageCode) {
    m_state->languageCode = std::move(languageCode);
}
// Returned by value, so the caller's map doesn't change when the next reply is decoded.
QMap<QString, QString> ApiClient::lastResponseHeaders() const {
    return m_state->lastHeaders;
}
// Stays 0 until a first reply has been decoded.
int ApiClient::lastStatusCode() const {
    return m_state->lastStatus;
}

// Replaces the previous hook for every client in the process; an empty function removes it.
void ApiClient::setUnauthorizedHook(std::function<void()> hook) {
    unauthorizedHookStorage() = std::move(hook);
}

bool ApiClient::hasUnauthorizedHook() {
    return static_cast<bool>(unauthorizedHookStorage());
}

// Clients constructed on this thread while the scope lives use the given manager. A null manager
// makes them create their own again, even inside an outer scope.
ApiClient::HttpClientScope::HttpClientScope(QNetworkAccessManager* manager)
    : m_previous(t_scopedHttpClient) {
    t_scopedHttpClient = manager;
}

ApiClient::HttpClientScope::~HttpClientScope() {
    // Restoring the saved value makes scopes nest, provided they end in reverse order on the
    // thread that opened them.
    t_scopedHttpClient = m_previous;
}

QString routeTemplate(const QString& path) {
    static const QRegularExpression idLike(QStringLiteral(
        "^(\\d+|[0-9a-fA-F]{16,}|[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-"
        "[0-9a-fA-F]{12})$"));
    QStringList segments = path.split(QLatin1Char('/'));
    for (QString& segment : segments) {
        // "/users/42/scans" becomes "/users/:id/scans", while a short hexadecimal word such as
        // "deadbeef" stays. Anything over 24 characters is replaced whatever it contains. Empty
        // segments are left alone, which keeps the leading slash when the parts are joined again.
        if (!segment.isEmpty() && (segment.size() > 24 || idLike.match(segment).hasMatch())) {
            segment = QStringLiteral(":id");
        }
    }
    return segments.join(QLatin1Char('/'));
}

} // namespace ostrel
