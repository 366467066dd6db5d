/*
 * Runs the service against a temporary directory and turns asynchronous network calls into plain
 * function calls. The get, post, put and del helpers fill a Call and pass it to send(), which
 * waits for the reply and copies it into a Response that no longer depends on the network objects.
 * The sign-in helpers build on these and return an access token, which the test passes on itself.
 * Server and tests share the clock member now, so expiry can be tested without waiting.
 */
#pragma once

// Test fixture: a stand-in service in this process on a free loopback port, a data directory of
// its own, a clock the test moves, and a small synchronous HTTP client without a cookie jar
// (cookies are sent only when a test sends them).

#include "standin/src/server.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace standintest {

// Status stays 0 when no HTTP answer arrived. The JSON accessors parse the body on each call and
// give empty values for malformed text.
struct Response {
    int status = 0;
    QByteArray body;
    QList<QNetworkReply::RawHeaderPair> headers;

    QJsonArray array() const { return QJsonDocument::fromJson(body).array(); }
    QJsonObject object() const { return QJsonDocument::fromJson(body).object(); }
    QJsonValue result() const { return object().value(QStringLiteral("result")); }
    // The service may send one text or a list of them; a list is joined with newlines so tests can
    // search it as one string.
    QString message() const {
        const QJsonValue m = object().value(QStringLiteral("message"));
        if (m.isArray()) {
            QStringList parts;
            for (const QJsonValue& v : m.toArray()) {
                parts.append(v.toString());
            }
            return parts.join(QLatin1Char('\n'));
        }
        return m.toString();
    }
    // Value of one Set-Cookie of the reply, and its Max-Age (-1 when absent).
    QString cookie(const QString& name, int* maxAge = nullptr) const {
        for (const auto& [key, value] : headers) {
            if (key.compare("set-cookie", Qt::CaseInsensitive) != 0) {
                continue;
            }
            // Qt folds several Set-Cookie headers into one value separated by newlines, so each
            // line is one cookie.
            for (const QByteArray& line : value.split('\n')) {
                if (!line.startsWith(name.toLatin1() + '=')) {
                    continue;
                }
                // For "access_token=abc; Max-Age=900" this gives abc, and the match below gives
                // 900.
                const QByteArray cookieValue = line.mid(name.size() + 1).split(';').first();
                if (maxAge) {
                    const auto m = QRegularExpression(QStringLiteral("Max-Age=(\\d+)"))
                                       .match(QString::fromLatin1(line));
                    *maxAge = m.hasMatch() ? m.captured(1).toInt() : -1;
                }
                return QString::fromLatin1(cookieValue);
            }
        }
        // Without a matching cookie, maxAge keeps the value the caller gave it.
        return {};
    }
};

// JWT claims without checking the signature (the service checks it).
inline QJsonObject claimsOf(const QString& token) {
    // Anything but three parts gives an empty object, so claims read from it are empty too.
    const QStringList parts = token.split(QLatin1Char('.'));
    if (parts.size() != 3) {
        return {};
    }
    return QJsonDocument::fromJson(
               QByteArray::fromBase64(parts[1].toLatin1(), QByteArray::Base64UrlEncoding))
        .object();
}

// The default jar would store reply cookies and send them again unasked, and a test for a missing
// cookie would then prove nothing.
class NoCookies : public QNetworkCookieJar {
public:
    bool setCookiesFromUrl(const QList<QNetworkCookie>&, const QUrl&) override { return false; }
    QList<QNetworkCookie> cookiesForUrl(const QUrl&) const override { return {}; }
};

class Standin {
public:
    // Other options pass through, but directory and port are overridden: port 0 lets the system
    // pick a free one, so fixtures do not collide.
    explicit Standin(ostrel::standin::Options options = {}) {
        options.dataDir = m_dir.path();
        options.port = 0;
        m_server = std::make_unique<ostrel::standin::Server>(options);
        // The lambda reads now whenever the clock is asked, so advance() takes effect without
        // telling the server.
        m_server->setClock([this] { return now; });
        QString error;
        if (!m_server->start(&error)) {
            qFatal("stand-in did not start: %s", qPrintable(error));
        }
        // The manager takes ownership of the jar.
        m_nam.setCookieJar(new NoCookies);
    }

    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server->port()); }
    QString dataDir() const { return m_dir.path(); }
    QByteArray stateFile() const {
        QFile file(m_dir.filePath(QStringLiteral("state.json")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    void advance(qint64 seconds) { now = now.addSecs(seconds); }

    // Tests fill this by position, as in {"POST", path, body, token, cookie, language, headers},
    // so reordering the fields would break them.
    struct Call {
        QByteArray method = "GET";
        QString path;
        QByteArray body;
        QString token; // sent as Bearer
        QByteArray cookie;
        QByteArray language = "en";
        QList<QPair<QByteArray, QByteArray>> headers;
    };

    Response send(const Call& call) {
        QNetworkRequest request(QUrl(base() + call.path));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        if (!call.language.isEmpty()) {
            request.setRawHeader("Accept-Language", call.language);
        }
        if (!call.token.isEmpty()) {
            request.setRawHeader("Authorization", "Bearer " + call.token.toLatin1());
        }
        if (!call.cookie.isEmpty()) {
            request.setRawHeader("Cookie", call.cookie);
        }
        // Set last, so an entry here replaces a default from above; form posts change Content-Type
        // this way.
        for (const auto& [name, value] : call.headers) {
            request.setRawHeader(name, value);
        }
        QNetworkReply* reply = m_nam.sendCustomRequest(request, call.method, call.body);
        // The local loop keeps events running until the reply finishes, which makes the call
        // synchronous for the test.
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        Response response;
        response.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        response.body = reply->readAll();
        response.headers = reply->rawHeaderPairs();
        // The caller owns the reply; deletion is left to the event loop.
        reply->deleteLater();
        return response;
    }

    Response get(const QString& path, const QString& token = {}) {
        return send({"GET", path, {}, token});
    }
    Response post(const QString& path, const QJsonObject& body, const QString& token = {}) {
        return send({"POST", path, QJsonDocument(body).toJson(QJsonDocument::Compact), token});
    }
    Response put(const QString& path, const QJsonObject& body, const QString& token = {}) {
        return send({"PUT", path, QJsonDocument(body).toJson(QJsonDocument::Compact), token});
    }
    Response del(const QString& path, const QString& token = {}) {
        return send({"DELETE", path, {}, token});
    }

    // Signs in a demo account without one-time codes; the access token.
    QString login(const QString& email, const QString& password = QStringLiteral("Ostrel-demo1")) {
        // Missing JSON keys chain to an empty string, so a refused sign-in returns an empty token.
        const Response r =
            post(QStringLiteral("/api/v1/auth/login"), {{"email", email}, {"password", password}});
        return r.object()["backendTokens"].toObject()["accessToken"].toString();
    }
    QString loginAna() { return login(QStringLiteral("ana.demo@ostrel.test")); }
    // The demo account with one-time codes: signs in, reads the code from the outbox, verifies.
    QString loginLucia() {
        const QString email = QStringLiteral("lucia.demo@ostrel.test");
        post(QStringLiteral("/api/v1/auth/login"),
             {{"email", email}, {"password", QStringLiteral("Ostrel-demo1")}});
        // The sign-in above has to come first, so that the newest mail holds the code that is now
        // valid.
        const QString code = QRegularExpression(QStringLiteral("\\b(\\d{6})\\b"))
                                 .match(lastMail(email)["body"].toString())
                                 .captured(1);
        return post(QStringLiteral("/api/v1/auth/verify-otp"), {{"code", code}, {"email", email}})
            .object()["backendTokens"]
            .toObject()["accessToken"]
            .toString();
    }

    // Newest mail to an address in the local outbox.
    QJsonObject lastMail(const QString& to) {
        const QJsonArray mails = get(QStringLiteral("/dev/outbox?to=") + to).result().toArray();
        // Relies on the outbox listing the oldest mail first.
        return mails.isEmpty() ? QJsonObject() : mails.last().toObject();
    }

    QDateTime now = QDateTime::currentDateTimeUtc();

private:
    // Members are destroyed in reverse order: the client first, then the server, then the
    // directory it writes to. The clock value above outlives the server that reads it.
    QTemporaryDir m_dir;
    std::unique_ptr<ostrel::standin::Server> m_server;
    QNetworkAccessManager m_nam;
};

} // namespace standintest
