#pragma once

// A real HTTP server on 127.0.0.1 for service-call tests: it answers each path with a canned
// reply chosen by the test and records every request it saw.

#include <QAbstractHttpServer>
#include <QHash>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QList>
#include <QTcpSocket>

namespace testsupport {

struct CannedReply {
    int status = 200;
    QByteArray body = "{}";
    QList<QPair<QByteArray, QByteArray>> headers;
};

struct SeenRequest {
    QByteArray method;
    QString path;
    QString query;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    QByteArray header(const QByteArray& name) const {
        for (const auto& [key, value] : headers) {
            if (key.compare(name, Qt::CaseInsensitive) == 0) {
                return value;
            }
        }
        return {};
    }
};

class CannedHttpServer : public QAbstractHttpServer {
public:
    CannedHttpServer() { m_port = listen(QHostAddress::LocalHost, 0); }

    // Base URL of the service as the app sees it.
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1/api/v1").arg(m_port); }

    // path is the full request path, e.g. "/api/v1/auth/login"; unknown paths answer 404.
    void answer(const QString& path, CannedReply reply) {
        m_replies.insert(path, std::move(reply));
    }

    QList<SeenRequest> seen;

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override {
        static const QHash<QHttpServerRequest::Method, QByteArray> names = {
            {QHttpServerRequest::Method::Get, "GET"},
            {QHttpServerRequest::Method::Post, "POST"},
            {QHttpServerRequest::Method::Put, "PUT"},
            {QHttpServerRequest::Method::Delete, "DELETE"}};
        const QString path = request.url().path(QUrl::FullyEncoded);
        seen.append({names.value(request.method(), "OTHER"), path, request.url().query(),
                     request.headers(), request.body()});
        const CannedReply reply =
            m_replies.value(path, CannedReply{404, R"({"message":"not found"})", {}});
        QHttpServerResponder responder = makeResponder(request, socket);
        responder.writeStatusLine(static_cast<QHttpServerResponder::StatusCode>(reply.status));
        responder.writeHeader("Content-Type", "application/json");
        responder.writeHeader("Content-Length", QByteArray::number(reply.body.size()));
        for (const auto& [name, value] : reply.headers) {
            responder.writeHeader(name, value);
        }
        responder.writeBody(reply.body);
        return true;
    }
    void missingHandler(const QHttpServerRequest&, QTcpSocket*) override {}

private:
    quint16 m_port = 0;
    QHash<QString, CannedReply> m_replies;
};

} // namespace testsupport
