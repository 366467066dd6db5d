#pragma once

// A real HTTP server on 127.0.0.1 for service-call tests. It records every request it saw and
// answers each with, in this order:
//   - `handler`, when set: a reply worked out from the request, or none to leave the request
//     unanswered (the connection stays open, as with a service that hangs);
//   - nothing yet, for a path given to hold(): release() answers;
//   - the body trickled in pieces, for a path given to trickle();
//   - the path's canned reply from answer();
//   - the reply for any path (answerAnyPath), 404 unless set.

#include <QAbstractHttpServer>
#include <QHash>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QList>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <vector>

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

    // Empty when the request did not carry it.
    QByteArray header(const QByteArray& name) const {
        for (const auto& [key, value] : headers) {
            if (key.compare(name, Qt::CaseInsensitive) == 0) {
                return value;
            }
        }
        return {};
    }
    bool hasHeader(const QByteArray& name) const {
        return std::any_of(headers.begin(), headers.end(), [&name](const auto& header) {
            return header.first.compare(name, Qt::CaseInsensitive) == 0;
        });
    }
};

class CannedHttpServer : public QAbstractHttpServer {
public:
    CannedHttpServer() { m_port = listen(QHostAddress::LocalHost, 0); }

    // 0 when the server could not listen.
    quint16 port() const { return m_port; }
    QString origin() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }
    // Base URL of the service as the app sees it.
    QString baseUrl() const { return origin() + QStringLiteral("/api/v1"); }

    // path is the full request path, e.g. "/api/v1/auth/login".
    void answer(const QString& path, CannedReply reply) {
        m_replies.insert(path, std::move(reply));
    }
    void answerAnyPath(CannedReply reply) { m_anyPath = std::move(reply); }
    // Requests to path wait until release() answers them all with `reply`.
    void hold(const QString& path, CannedReply reply) {
        m_holdPath = path;
        m_heldReply = std::move(reply);
    }
    void release() {
        for (QHttpServerResponder& responder : std::exchange(m_held, {})) {
            write(responder, m_heldReply);
        }
    }
    // Status 200 and the headers at once, then the body one chunk per interval.
    void trickle(const QString& path, QList<QByteArray> chunks,
                 std::chrono::milliseconds interval) {
        m_trickles.insert(path, Trickle{std::move(chunks), interval});
    }

    // Requests of one method, in the order they came.
    QList<SeenRequest> requests(const QByteArray& method) const {
        QList<SeenRequest> out;
        for (const SeenRequest& request : seen) {
            if (request.method == method) {
                out.append(request);
            }
        }
        return out;
    }

    std::function<std::optional<CannedReply>(const SeenRequest&)> handler;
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
        std::optional<CannedReply> reply;
        if (handler) {
            reply = handler(seen.last());
        } else if (!m_holdPath.isEmpty() && path == m_holdPath) {
            m_held.push_back(makeResponder(request, socket));
            return true;
        } else if (m_trickles.contains(path)) {
            startTrickle(socket, m_trickles.value(path));
            return true;
        } else {
            reply = m_replies.value(path, m_anyPath);
        }
        if (reply) {
            QHttpServerResponder responder = makeResponder(request, socket);
            write(responder, *reply);
        }
        return true;
    }
    void missingHandler(const QHttpServerRequest&, QTcpSocket*) override {}

private:
    static void write(QHttpServerResponder& responder, const CannedReply& reply) {
        responder.writeStatusLine(static_cast<QHttpServerResponder::StatusCode>(reply.status));
        responder.writeHeader("Content-Type", "application/json");
        responder.writeHeader("Content-Length", QByteArray::number(reply.body.size()));
        for (const auto& [name, value] : reply.headers) {
            responder.writeHeader(name, value);
        }
        responder.writeBody(reply.body);
    }

    struct Trickle {
        QList<QByteArray> chunks;
        std::chrono::milliseconds interval;
    };

    // Written to the socket directly: the responder sends its body in one piece.
    static void startTrickle(QTcpSocket* socket, const Trickle& trickle) {
        qsizetype length = 0;
        for (const QByteArray& chunk : trickle.chunks) {
            length += chunk.size();
        }
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                      QByteArray::number(length) + "\r\n\r\n");
        auto* timer = new QTimer(socket);
        QObject::connect(timer, &QTimer::timeout, socket,
                         [socket, timer, chunks = trickle.chunks, next = qsizetype(0)]() mutable {
                             if (next >= chunks.size()) {
                                 timer->stop();
                                 return;
                             }
                             socket->write(chunks.at(next++));
                         });
        timer->start(trickle.interval);
    }

    quint16 m_port = 0;
    QHash<QString, CannedReply> m_replies;
    CannedReply m_anyPath{404, R"({"message":"not found"})", {}};
    QHash<QString, Trickle> m_trickles;
    QString m_holdPath;
    CannedReply m_heldReply;
    std::vector<QHttpServerResponder> m_held;
};

} // namespace testsupport
