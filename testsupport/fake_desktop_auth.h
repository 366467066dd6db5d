/*
 * Runs a dbus-daemon of its own and answers polkit and fprintd calls on it according to public
 * fields that the test sets. PrivateBus comes first, since the fakes connect to its address;
 * publish() then registers the object and takes the service name, after which calls arrive in
 * handleMessage(). There, true means the call is taken, even when no reply is sent, and false
 * passes it on to Qt. The fakes also record calls, so a test can check what was asked and in which
 * order.
 */
#pragma once

// A private D-Bus bus with small stand-ins for the polkit authority and fprintd, so the Linux
// biometric backend can be driven through every outcome without touching the machine's own
// services. The bus daemon lives in a temporary directory and dies with the fixture (or with the
// test process, should that crash).

#include "testsupport/child_process.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

namespace testsupport {

// dbus-daemon on a socket in a temporary directory; `address()` is empty when it did not start.
class PrivateBus {
public:
    // An early return leaves m_address empty, which is how a failed start shows.
    PrivateBus() {
        const QString config = m_dir.filePath(QStringLiteral("bus.conf"));
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly)) {
            return;
        }
        file.write(QStringLiteral(R"(<busconfig>
  <type>session</type>
  <listen>unix:dir=%1</listen>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)")
                       .arg(m_dir.path())
                       .toUtf8());
        // Flushes the buffered text, so the daemon reads a complete file.
        file.close();
        endWithThisProcess(m_daemon);
        // With --nofork the daemon stays the direct child, so terminate(), kill() and the
        // parent-death signal reach it. The address goes to descriptor 1, the standard output read
        // below.
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                        QStringLiteral("--print-address=1")});
        if (!m_daemon.waitForStarted(10000)) {
            return;
        }
        // Output may arrive in pieces, so this waits for a whole line and gives up once 10 seconds
        // pass without new data or the daemon exits.
        while (!m_daemon.canReadLine() && m_daemon.waitForReadyRead(10000)) {
        }
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    }
    // Asks the daemon to end, then kills it if it has not gone within 5 seconds.
    ~PrivateBus() {
        m_daemon.terminate();
        if (!m_daemon.waitForFinished(5000)) {
            m_daemon.kill();
            m_daemon.waitForFinished(5000);
        }
    }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    QString address() const { return m_address; }

private:
    // Declared before m_daemon and so destroyed after it: the directory holds the socket and must
    // outlast the process.
    QTemporaryDir m_dir;
    QProcess m_daemon;
    QString m_address;
};

// One service on the private bus under its well-known name, answering raw messages.
class FakeBusService : public QDBusVirtualObject {
public:
    // connectionName has to be unique in the process: connectToBus() hands back the existing
    // connection for a name already in use.
    FakeBusService(const QString& address, const QString& service, const QString& connectionName)
        : m_name(connectionName)
        , m_service(service)
        , m_bus(QDBusConnection::connectToBus(address, connectionName)) {}
    ~FakeBusService() override { QDBusConnection::disconnectFromBus(m_name); }

    // Takes the service's name; false when the bus refused.
    bool publish(const QString& path) {
        // The object goes up before the name, so a client that sees the name finds something
        // answering. SubPath routes calls for paths below `path` here too.
        return m_bus.registerVirtualObject(path, this, QDBusConnection::SubPath) &&
               m_bus.registerService(m_service);
    }
    // The service leaves the bus (a crash or a stop).
    void vanish() { m_bus.unregisterService(m_service); }
    // The copy shares the connection, which stays open until the last copy is gone.
    QDBusConnection bus() const { return m_bus; }
    QString introspect(const QString&) const override { return {}; }

protected:
    void reply(const QDBusMessage& call, const QVariantList& values) {
        m_bus.send(call.createReply(values));
    }
    // `name` is the D-Bus error name, the only part that differs between failures; the text is
    // fixed.
    void fail(const QDBusMessage& call, const QString& name) {
        m_bus.send(call.createErrorReply(name, QStringLiteral("refused by the fake")));
    }

    QString m_name;
    QString m_service;
    QDBusConnection m_bus;
};

// The polkit authority: answers whether the subject passed the app's action.
class FakePolkitAuthority final : public FakeBusService {
public:
    // The first two send a regular result, dismissed sends an error reply, and silent leaves the
    // caller without a reply.
    enum class Answer { authorized, notAuthorized, dismissed, silent };
    Answer answer = Answer::authorized;
    // Availability probes answer; false makes the authority hang on everything.
    bool answersProbes = true;

    // The decoded arguments of one CheckAuthorization call.
    struct Check {
        QString subjectKind;
        QString subjectName;
        QString actionId;
        uint flags = 0;
        QString cancellationId;
    };
    QList<Check> checks;
    // Ids passed to CancelCheckAuthorization, to compare with Check::cancellationId. Cancelling is
    // only recorded and acknowledged; it does not answer the pending check.
    QStringList cancelled;

    explicit FakePolkitAuthority(const QString& address)
        : FakeBusService(address, QStringLiteral("org.freedesktop.PolicyKit1"),
                         QStringLiteral("fake-polkit ") + address) {}

    // Dispatches on the member name alone, without looking at path or interface.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection&) override {
        const QString member = message.member();
        if (member == QLatin1String("Get")) {
            if (answersProbes) {
                reply(message, {QVariant::fromValue(QDBusVariant(QStringLiteral("fake")))});
            }
            return true;
        }
        if (member == QLatin1String("CancelCheckAuthorization")) {
            cancelled << message.arguments().value(0).toString();
            reply(message, {});
            return true;
        }
        if (member != QLatin1String("CheckAuthorization")) {
            return false;
        }
        const QVariantList args = message.arguments();
        Check check;
        // The subject is a structure of a kind and a map of details. For example,
        // ("system-bus-name", {"name": ":1.5"}) gives the subjectName ":1.5"; a subject without a
        // "name" entry leaves it empty.
        const QDBusArgument subject = args.value(0).value<QDBusArgument>();
        QVariantMap subjectDetails;
        subject.beginStructure();
        subject >> check.subjectKind >> subjectDetails;
        subject.endStructure();
        check.subjectName = subjectDetails.value(QStringLiteral("name")).toString();
        check.actionId = args.value(1).toString();
        check.flags = args.value(3).toUInt();
        check.cancellationId = args.value(4).toString();
        // Recorded before answering, so a check that gets no reply is listed too.
        checks << check;
        switch (answer) {
        case Answer::authorized:
        case Answer::notAuthorized: {
            // The result holds authorized, challenge and details: (true, false, {}) or (false,
            // false, {}). The empty map still has to declare its key and value types, as they are
            // part of the message signature.
            QDBusArgument result;
            result.beginStructure();
            result << (answer == Answer::authorized) << false;
            result.beginMap(QMetaType::fromType<QString>(), QMetaType::fromType<QString>());
            result.endMap();
            result.endStructure();
            reply(message, {QVariant::fromValue(result)});
            break;
        }
        case Answer::dismissed:
            fail(message, QStringLiteral("org.freedesktop.PolicyKit1.Error.Cancelled"));
            break;
        case Answer::silent:
            break;
        }
        return true;
    }
};

// fprintd: one default device whose verification ends as `verifyResult` ("" = never ends).
class FakeFprintd final : public FakeBusService {
public:
    static constexpr const char* kDevicePath = "/net/reactivated/Fprint/Device/0";
    bool hasDevice = true;
    QStringList enrolled{QStringLiteral("right-index-finger")};
    QString verifyResult = QStringLiteral("verify-match");
    // When false, Claim is refused as if another client held the reader.
    bool claimable = true;
    // Takes every device call and never answers it.
    bool silent = false;
    // Every call to the device, in order ("Claim", "VerifyStart", "VerifyStop", "Release").
    QStringList deviceCalls;
    // Set by a successful Claim and cleared by Release, so a value still true at the end shows a
    // reader that was not given back.
    bool claimed = false;

    explicit FakeFprintd(const QString& address)
        : FakeBusService(address, QStringLiteral("net.reactivated.Fprint"),
                         QStringLiteral("fake-fprintd ") + address) {}

    // One registration covers both the manager and the device, whose paths lie below this one.
    bool publish() { return FakeBusService::publish(QStringLiteral("/net/reactivated/Fprint")); }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection&) override {
        const QString member = message.member();
        if (message.path() == QLatin1String("/net/reactivated/Fprint/Manager")) {
            if (member != QLatin1String("GetDefaultDevice")) {
                return false;
            }
            if (hasDevice) {
                reply(message, {QVariant::fromValue(QDBusObjectPath(kDevicePath))});
            } else {
                fail(message, QStringLiteral("net.reactivated.Fprint.Error.NoSuchDevice"));
            }
            return true;
        }
        if (message.path() != QLatin1String(kDevicePath) || !hasDevice) {
            return false;
        }
        // Handled ahead of the log and the silent check: listing fingers does not appear in
        // deviceCalls and is answered even when `silent` is set.
        if (member == QLatin1String("ListEnrolledFingers")) {
            if (enrolled.isEmpty()) {
                fail(message, QStringLiteral("net.reactivated.Fprint.Error.NoEnrolledPrints"));
            } else {
                reply(message, {enrolled});
            }
            return true;
        }
        // Logged before any decision, so refused and unanswered calls count as well.
        deviceCalls << member;
        if (silent) {
            return true;
        }
        if (member == QLatin1String("Claim")) {
            // A second Claim without a Release in between fails, even from the same client.
            if (!claimable || claimed) {
                fail(message, QStringLiteral("net.reactivated.Fprint.Error.AlreadyInUse"));
                return true;
            }
            claimed = true;
        } else if (member == QLatin1String("Release")) {
            if (!claimed) {
                fail(message, QStringLiteral("net.reactivated.Fprint.Error.ClaimDevice"));
                return true;
            }
            claimed = false;
        } else if (member == QLatin1String("VerifyStart") && !verifyResult.isEmpty()) {
            // The status follows the reply, as fprintd sends it once the reader has read.
            const QString result = verifyResult;
            // The lambda holds copies of the connection and the result, so it does not touch the
            // fake, and a later change to verifyResult does not alter this run. The zero timer
            // fires from the event loop, after the reply below has been sent.
            QTimer::singleShot(0, [bus = m_bus, result] {
                QDBusMessage status = QDBusMessage::createSignal(
                    QLatin1String(kDevicePath), QStringLiteral("net.reactivated.Fprint.Device"),
                    QStringLiteral("VerifyStatus"));
                // The true is fprintd's "done" flag: no further status follows for this
                // verification.
                status << result << true;
                QDBusConnection(bus).send(status);
            });
        }
        // Shared by the accepted calls, and by VerifyStop, which needs no handling of its own.
        reply(message, {});
        return true;
    }
};

} // namespace testsupport
