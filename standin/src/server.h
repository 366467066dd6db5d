#pragma once

// Public face of the stand-in service: options, start, port. The executable and the contract
// tests both use this; everything else stays inside the library.

#include <QDateTime>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace ostrel::standin {

struct Options {
    QString dataDir;
    QString host = QStringLiteral("127.0.0.1");
    quint16 port = 0;
    bool reset = false;
    int accessTokenLifetimeSec = 900;
    int refreshTokenLifetimeSec = 30 * 24 * 3600;
    int scopeTokenLifetimeSec = 30 * 24 * 3600;
    // Time a reported "validating" analysis stays validating before it reads as finalized.
    int validationDelaySec = 20;
    int otpMaxAttempts = 5;
    // Writes every demo e-mail (codes, links) to standard output as well as the dev outbox.
    bool echoMail = false;
};

// Default data directory: $XDG_DATA_HOME/ostrel-standin or ~/.local/share/ostrel-standin.
QString defaultDataDir();

class Service;

class Server : public QObject {
    Q_OBJECT
public:
    explicit Server(Options options, QObject* parent = nullptr);
    ~Server() override;

    // Loads (or seeds) the data directory and starts listening. False with a reason on failure.
    bool start(QString* error);
    quint16 port() const;

    // The service reads time only through this clock, so tests can move time forward.
    void setClock(std::function<QDateTime()> clock);

private:
    std::unique_ptr<Service> m_service;
    class HttpFront;
    std::unique_ptr<HttpFront> m_front;
};

} // namespace ostrel::standin
