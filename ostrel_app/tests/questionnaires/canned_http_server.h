#pragma once

// A real HTTP server on 127.0.0.1, inside the test's event loop, that records every request and
// answers from a table of canned replies keyed by path (200 and {} for anything else).

#include <QAbstractHttpServer>
#include <QHash>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QTcpSocket>

namespace testsupport {

class CannedHttpServer : public QAbstractHttpServer {
public:
    struct Reply {
        int status = 200;
        QByteArray body = "{}";
    };
    struct Seen {
        QString method;
        QString path; // fully encoded, base path included
        QString query;
        QByteArray body;
    };

    CannedHttpServer() { m_port = listen(QHostAddress::LocalHost, 0); }

    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1/api/v1").arg(m_port); }

    // path is relative to the base URL, without the query.
    void reply(const QString& path, int status, const QByteArray& body) {
        m_replies.insert(QStringLiteral("/api/v1") + path, Reply{status, body});
    }

    QList<Seen> seen;

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override {
        const QString path = request.url().path(QUrl::FullyEncoded);
        seen.append({methodName(request.method()), path, request.url().query(), request.body()});
        const Reply canned = m_replies.value(path);
        QHttpServerResponder responder = makeResponder(request, socket);
        responder.writeStatusLine(static_cast<QHttpServerResponder::StatusCode>(canned.status));
        responder.writeHeader("Content-Type", "application/json");
        responder.writeHeader("Content-Length", QByteArray::number(canned.body.size()));
        responder.writeBody(canned.body);
        return true;
    }
    void missingHandler(const QHttpServerRequest&, QTcpSocket*) override {}

private:
    static QString methodName(QHttpServerRequest::Method method) {
        switch (method) {
        case QHttpServerRequest::Method::Get:
            return QStringLiteral("GET");
        case QHttpServerRequest::Method::Post:
            return QStringLiteral("POST");
        case QHttpServerRequest::Method::Put:
            return QStringLiteral("PUT");
        case QHttpServerRequest::Method::Delete:
            return QStringLiteral("DELETE");
        default:
            return QStringLiteral("OTHER");
        }
    }

    quint16 m_port = 0;
    QHash<QString, Reply> m_replies;
};

} // namespace testsupport
