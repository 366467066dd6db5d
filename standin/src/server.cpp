/*
 * Puts the service behind an HTTP port: each request is copied into a plain Request, answered by
 * Service::handle() and written back as one complete reply. start() opens the stored data before
 * it listens, so no request meets an unloaded store. The HTTP front keeps a reference to the
 * service and must not outlive it; Server declares the service first, so it is destroyed last.
 */
#include "standin/src/server.h"

#include "standin/src/service.h"

#include <QAbstractHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QStandardPaths>
#include <QTcpSocket>

namespace ostrel::standin {

QString defaultDataDir() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/ostrel-standin");
}

// Takes every request itself instead of QHttpServer's templated router: one dispatcher keeps
// the /api/v1 and /scoped-analysis trees, method checks and error bodies in one place.
class Server::HttpFront : public QAbstractHttpServer {
public:
    explicit HttpFront(Service& service)
        : m_service(service) {}

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override {
        Request req;
        req.method = methodName(request.method());
        req.path = request.url().path(QUrl::FullyEncoded);
        req.query = request.query();
        req.headers = request.headers();
        req.body = request.body();
        req.remote = request.remoteAddress();
        // The port is read from the socket because the configured one may be 0, which lets the
        // system pick a free port.
        req.fallbackHost = QStringLiteral("127.0.0.1:%1").arg(socket->localPort());
        const Reply reply = m_service.handle(req);

        QHttpServerResponder responder = makeResponder(request, socket);
        responder.writeStatusLine(static_cast<QHttpServerResponder::StatusCode>(reply.status));
        responder.writeHeader("Content-Type", reply.contentType);
        responder.writeHeader("Content-Length", QByteArray::number(reply.body.size()));
        responder.writeHeader("Cache-Control", "no-store");
        for (const auto& [name, value] : reply.headers) {
            responder.writeHeader(name, value);
        }
        responder.writeBody(reply.body);
        // True marks the request as taken, even when the reply is a 404 or 405, so
        // missingHandler() has nothing to do.
        return true;
    }

    void missingHandler(const QHttpServerRequest&, QTcpSocket*) override {}

private:
    // Service::handle() compares this text with the method of each route, so HEAD does not fall
    // back to a GET route.
    static QByteArray methodName(QHttpServerRequest::Method method) {
        switch (method) {
        case QHttpServerRequest::Method::Get:
            return "GET";
        case QHttpServerRequest::Method::Post:
            return "POST";
        case QHttpServerRequest::Method::Put:
            return "PUT";
        case QHttpServerRequest::Method::Delete:
            return "DELETE";
        case QHttpServerRequest::Method::Patch:
            return "PATCH";
        case QHttpServerRequest::Method::Head:
            return "HEAD";
        case QHttpServerRequest::Method::Options:
            return "OPTIONS";
        default:
            return "OTHER";
        }
    }

    Service& m_service;
};

Server::Server(Options options, QObject* parent)
    : QObject(parent)
    , m_service(std::make_unique<Service>(std::move(options))) {}

// Defined here because the unique_ptr members need the complete HttpFront and Service types to
// delete them.
Server::~Server() = default;

// Failures are described in *error, so the pointer must not be null.
bool Server::start(QString* error) {
    if (!m_service->open(error)) {
        return false;
    }
    m_front = std::make_unique<HttpFront>(*m_service);
    const QHostAddress address(m_service->options().host);
    if (address.isNull()) {
        *error = QStringLiteral("not an IP address: %1").arg(m_service->options().host);
        return false;
    }
    if (m_front->listen(address, m_service->options().port) == 0) {
        *error = QStringLiteral("cannot listen on %1:%2")
                     .arg(m_service->options().host)
                     .arg(m_service->options().port);
        return false;
    }
    return true;
}

// The port really bound, also when the options asked for 0; a result of 0 means nothing is
// listening.
quint16 Server::port() const {
    const QList<quint16> ports = m_front ? m_front->serverPorts() : QList<quint16>();
    return ports.isEmpty() ? 0 : ports.first();
}

// Call this before start() if newly seeded demo data should be dated by the same clock.
void Server::setClock(std::function<QDateTime()> clock) {
    m_service->setClock(std::move(clock));
}

} // namespace ostrel::standin
