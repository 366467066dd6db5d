/*
 * Answers biometric questions over D-Bus, using polkit for a general authorization and fprintd for
 * fingerprints. authenticate() prefers polkit when the caller accepts more than a biometric and
 * polkit replies; otherwise it runs a fingerprint verification. That path claims the reader, lets
 * a FingerprintScan wait for one result, and then stops and releases the reader. Requests share
 * one private bus connection, and without it the public queries answer no or empty. Bus errors are
 * turned into negative answers inside the backend.
 */
#include "ostrel_app/features/biometrics/linux_biometric_backend.h"

#include <QCoro/QCoroDBus>
#include <QCoro/QCoroSignal>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QTimer>
#include <QUuid>

#include <atomic>
#include <stdexcept>

namespace {
const QString kPolkitService = QStringLiteral("org.freedesktop.PolicyKit1");
const QString kPolkitPath = QStringLiteral("/org/freedesktop/PolicyKit1/Authority");
const QString kPolkitInterface = QStringLiteral("org.freedesktop.PolicyKit1.Authority");
const QString kFprintService = QStringLiteral("net.reactivated.Fprint");
const QString kFprintManagerPath = QStringLiteral("/net/reactivated/Fprint/Manager");
const QString kFprintManager = QStringLiteral("net.reactivated.Fprint.Manager");
const QString kFprintDevice = QStringLiteral("net.reactivated.Fprint.Device");
// polkit's flag for "the agent may ask the user".
constexpr uint kAllowUserInteraction = 1;

struct BusError : std::runtime_error {
    explicit BusError(const QDBusMessage& reply)
        : std::runtime_error(reply.errorName().toStdString()) {}
};

// Sends a message and suspends until the answer arrives. Anything but a normal reply is thrown as
// BusError, and that includes a timeout, which QtDBus reports as an error reply. The arguments are
// taken by value so that they live in the coroutine frame across the wait.
QCoro::Task<QDBusMessage> call(QDBusConnection bus, QDBusMessage message,
                               std::chrono::milliseconds timeout) {
    QDBusPendingCall pending = bus.asyncCall(message, int(timeout.count()));
    QDBusMessage reply = co_await pending;
    if (reply.type() != QDBusMessage::ReplyMessage) {
        throw BusError(reply);
    }
    co_return reply;
}

QDBusMessage deviceCall(const QString& path, const QString& method, const QVariantList& args) {
    QDBusMessage message =
        QDBusMessage::createMethodCall(kFprintService, path, kFprintDevice, method);
    message.setArguments(args);
    return message;
}

// Qt registers bus connections by name for the whole process, so each backend needs its own name;
// the first is ostrel-biometrics-1. With a shared name, destroying one backend would disconnect
// the other.
std::atomic<int> g_connections{0};
} // namespace

LinuxBiometricSettings LinuxBiometricSettings::fromEnvironment() {
    LinuxBiometricSettings settings;
    // An unset variable reads as an empty string, which the constructor takes to mean the system
    // bus.
    settings.busAddress = qEnvironmentVariable(kBusVariable);
    return settings;
}

// The address selects one of three cases: "none" attaches to a name that was never opened and so
// stays disconnected, an empty address opens the system bus, and any other text is used as a bus
// address.
LinuxBiometricBackend::LinuxBiometricBackend(LinuxBiometricSettings settings)
    : m_settings(std::move(settings))
    , m_connectionName(QStringLiteral("ostrel-biometrics-%1").arg(++g_connections))
    , m_bus(m_settings.busAddress == QLatin1String("none") ? QDBusConnection(m_connectionName)
            : m_settings.busAddress.isEmpty()
                ? QDBusConnection::connectToBus(QDBusConnection::SystemBus, m_connectionName)
                : QDBusConnection::connectToBus(m_settings.busAddress, m_connectionName)) {
    // A failed connection is only logged; the object stays usable and gives negative answers.
    // "none" is a chosen state, so it is not logged.
    if (!m_bus.isConnected() && m_settings.busAddress != QLatin1String("none")) {
        qCInfo(lcBiometrics).noquote() << "[Biometrics] no system bus:" << m_bus.lastError().name();
    }
}

LinuxBiometricBackend::~LinuxBiometricBackend() {
    cancel();
    QDBusConnection::disconnectFromBus(m_connectionName);
}

void LinuxBiometricBackend::cancel() {
    if (m_scan) {
        // The scan ends with a result other than "verify-match", so a verification waiting on it
        // returns false.
        m_scan->finish(QStringLiteral("cancel"));
    }
}

QCoro::Task<bool> LinuxBiometricBackend::isDeviceSupported() {
    if (!m_bus.isConnected()) {
        co_return false;
    }
    // g++ 12 miscompiled these tasks awaited inside a condition: once finished, each resumed a
    // null handle for its caller (SIGSEGV). Every answer is awaited into a named local first.
    const bool authority = co_await polkitAnswers();
    if (authority) {
        co_return true;
    }
    // Without polkit, an enrolled finger is the only remaining way to authenticate, so a reader
    // with no prints does not make the device supported.
    co_return co_await fingerEnrolled();
}

QCoro::Task<QList<BiometricKind>> LinuxBiometricBackend::enrolledBiometrics() {
    if (!m_bus.isConnected()) {
        co_return QList<BiometricKind>{};
    }
    const bool enrolled = co_await fingerEnrolled();
    if (enrolled) {
        // Fingerprint is the only kind reported here. With supportedMethods(), a machine with
        // polkit and no prints offers pin and pattern, and an enrolled finger adds fingerprint.
        co_return QList<BiometricKind>{BiometricKind::fingerprint};
    }
    co_return QList<BiometricKind>{};
}

QCoro::Task<bool> LinuxBiometricBackend::authenticate(bool biometricOnly, QString reason) {
    Q_UNUSED(reason) // polkit shows its action's own message; fprintd shows nothing
    if (!m_bus.isConnected()) {
        co_return false;
    }
    bool authority = false;
    // polkit may accept a password, so it is not even asked when only a biometric will do. With
    // biometricOnly false and no polkit, the fingerprint is still tried.
    if (!biometricOnly) {
        authority = co_await polkitAnswers();
    }
    if (authority) {
        co_return co_await checkAuthorization();
    }
    co_return co_await verifyFingerprint();
}

// Probes for polkit by reading one property, which shows no prompt. The value is ignored: any
// normal reply proves that the authority is there, and an error or a timeout counts as absent.
QCoro::Task<bool> LinuxBiometricBackend::polkitAnswers() {
    QDBusMessage message = QDBusMessage::createMethodCall(
        kPolkitService, kPolkitPath, QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("Get"));
    message << kPolkitInterface << QStringLiteral("BackendName");
    try {
        co_await call(m_bus, message, m_settings.callTimeout);
        co_return true;
    } catch (const BusError& error) {
        qCInfo(lcBiometrics).noquote() << "[Biometrics] no polkit authority:" << error.what();
        co_return false;
    }
}

// Lets BusError through, for instance when there is no reader; fingerEnrolled() and
// verifyFingerprint() each catch it and return false.
QCoro::Task<QString> LinuxBiometricBackend::defaultDevice() {
    const QDBusMessage message = QDBusMessage::createMethodCall(
        kFprintService, kFprintManagerPath, kFprintManager, QStringLiteral("GetDefaultDevice"));
    const QDBusMessage reply = co_await call(m_bus, message, m_settings.callTimeout);
    co_return qdbus_cast<QDBusObjectPath>(reply.arguments().value(0)).path();
}

QCoro::Task<bool> LinuxBiometricBackend::fingerEnrolled() {
    try {
        const QString device = co_await defaultDevice();
        // An empty user name is the caller's own.
        // Named first: g++ 12 miscompiles braced temporaries inside co_await.
        const QDBusMessage listFingers =
            deviceCall(device, QStringLiteral("ListEnrolledFingers"), {QString()});
        const QDBusMessage reply = co_await call(m_bus, listFingers, m_settings.callTimeout);
        co_return !qdbus_cast<QStringList>(reply.arguments().value(0)).isEmpty();
    } catch (const BusError& error) {
        // NoSuchDevice, NoEnrolledPrints, no fprintd at all.
        qCInfo(lcBiometrics).noquote() << "[Biometrics] no enrolled fingerprint:" << error.what();
        co_return false;
    }
}

QCoro::Task<bool> LinuxBiometricBackend::checkAuthorization() {
    // The subject is this process, named by its own (unforgeable) connection on the bus.
    QDBusArgument subject;
    // The D-Bus type is (sa{sv}): the kind of subject, then its properties.
    subject.beginStructure();
    subject << QStringLiteral("system-bus-name")
            << QVariantMap{{QStringLiteral("name"), m_bus.baseService()}};
    subject.endStructure();
    // Unprivileged callers may not pass details; the prompt shows the action's message.
    QDBusArgument details;
    // An empty map still has to be opened with its key and value types, because the signature
    // a{ss} cannot be derived from entries that do not exist.
    details.beginMap(QMetaType::fromType<QString>(), QMetaType::fromType<QString>());
    details.endMap();
    // A fresh id for each check, so that the cancel request below can name exactly this one.
    const QString cancellationId = QUuid::createUuid().toString(QUuid::WithoutBraces);

    QDBusMessage message = QDBusMessage::createMethodCall(
        kPolkitService, kPolkitPath, kPolkitInterface, QStringLiteral("CheckAuthorization"));
    message << QVariant::fromValue(subject) << QString::fromLatin1(kOstrelPolkitAction)
            << QVariant::fromValue(details) << kAllowUserInteraction << cancellationId;
    // Sent directly and not through call(), because the error name is needed to recognise a
    // timeout. The prompt timeout applies here since the reply comes only after the user has dealt
    // with the prompt.
    QDBusPendingCall pending = m_bus.asyncCall(message, int(m_settings.promptTimeout.count()));
    const QDBusMessage reply = co_await pending;
    if (reply.type() != QDBusMessage::ReplyMessage) {
        qCInfo(lcBiometrics).noquote() << "[Biometrics] authorization failed:" << reply.errorName();
        if (reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.NoReply")) {
            // Close the agent's prompt that nobody answered.
            QDBusMessage stop =
                QDBusMessage::createMethodCall(kPolkitService, kPolkitPath, kPolkitInterface,
                                               QStringLiteral("CancelCheckAuthorization"));
            stop << cancellationId;
            // Sent without waiting for an answer; the result is already false.
            m_bus.asyncCall(stop, int(m_settings.callTimeout.count()));
        }
        co_return false;
    }
    // (bba{ss}): is_authorized, is_challenge, details
    const QDBusArgument result = reply.arguments().value(0).value<QDBusArgument>();
    bool authorized = false;
    bool challenge = false;
    result.beginStructure();
    // Fields come out in wire order. Only the first decides: (true, false) returns true, while
    // (false, true), where a challenge would still be needed, returns false.
    result >> authorized >> challenge;
    co_return authorized;
}

QCoro::Task<bool> LinuxBiometricBackend::verifyFingerprint() {
    QString device;
    try {
        // Looked up outside the main try block: without a device nothing has been claimed, so
        // there is nothing to stop or release.
        device = co_await defaultDevice();
    } catch (const BusError& error) {
        qCInfo(lcBiometrics).noquote() << "[Biometrics] no fingerprint device:" << error.what();
        co_return false;
    }
    QString result;
    try {
        const QDBusMessage claim = deviceCall(device, QStringLiteral("Claim"), {QString()});
        co_await call(m_bus, claim, m_settings.callTimeout);
        // Created before VerifyStart is sent, so the VerifyStatus subscription is in place when
        // the reader begins to report. The scan timeout therefore also runs while VerifyStart is
        // being answered.
        auto scan = std::make_unique<FingerprintScan>(m_bus, device, m_settings.scanTimeout);
        if (!scan->listening()) {
            // Not a BusError, but the handler below catches std::exception, so this too ends as
            // "error" and passes through the release steps.
            throw std::runtime_error("VerifyStatus not subscribed");
        }
        m_scan = scan.get();
        const QDBusMessage verifyStart =
            deviceCall(device, QStringLiteral("VerifyStart"), {QStringLiteral("any")});
        co_await call(m_bus, verifyStart, m_settings.callTimeout);
        const QString ended = co_await qCoro(scan.get(), &FingerprintScan::finished);
        result = ended;
    } catch (const std::exception& error) {
        qCInfo(lcBiometrics).noquote()
            << "[Biometrics] fingerprint verification failed:" << error.what();
        // Recorded instead of returned, so that control reaches the cleanup; the co_await calls
        // there could not stand inside this handler.
        result = QStringLiteral("error");
    }
    // Always give the reader back, whatever ended the attempt (a claim or start that timed out
    // may still have been granted); fprintd refuses both harmlessly when there is nothing to stop.
    try {
        // Verification is stopped before the device is released. Each step has its own try block,
        // so a refused VerifyStop does not keep Release from being sent.
        const QDBusMessage verifyStop = deviceCall(device, QStringLiteral("VerifyStop"), {});
        co_await call(m_bus, verifyStop, m_settings.callTimeout);
    } catch (const BusError&) {
    }
    try {
        const QDBusMessage release = deviceCall(device, QStringLiteral("Release"), {});
        co_await call(m_bus, release, m_settings.callTimeout);
    } catch (const BusError& error) {
        qCInfo(lcBiometrics).noquote()
            << "[Biometrics] fingerprint release failed:" << error.what();
    }
    qCInfo(lcBiometrics).noquote() << "[Biometrics] fingerprint verification:" << result;
    // The single accepting result. "verify-no-match", "timeout", "cancel", "disconnected" and
    // "error" all return false.
    co_return result == QLatin1String("verify-match");
}

// Three events can end a scan: a status signal, fprintd leaving the bus, or the timer. Each goes
// through finish(). The watcher is a child of the scan and the timer uses it as context, so
// neither calls back after its destruction.
FingerprintScan::FingerprintScan(QDBusConnection bus, const QString& devicePath,
                                 std::chrono::milliseconds timeout) {
    // The slot is matched by its text signature at run time, so a change to onVerifyStatus() must
    // be repeated here. A failed subscription shows up only through listening().
    m_listening =
        bus.connect(kFprintService, devicePath, kFprintDevice, QStringLiteral("VerifyStatus"), this,
                    SLOT(onVerifyStatus(QString, bool)));
    auto* watcher = new QDBusServiceWatcher(kFprintService, bus,
                                            QDBusServiceWatcher::WatchForUnregistration, this);
    connect(watcher, &QDBusServiceWatcher::serviceUnregistered, this,
            [this] { finish(QStringLiteral("disconnected")); });
    QTimer::singleShot(timeout, this, [this] { finish(QStringLiteral("timeout")); });
}

// The first result wins and later ones are dropped: a "timeout" that follows "verify-match"
// changes nothing, and finished is emitted at most once.
void FingerprintScan::finish(const QString& result) {
    if (m_finished) {
        return;
    }
    m_finished = true;
    // Queued: the waiting coroutine may not have suspended yet.
    QMetaObject::invokeMethod(
        this, [this, result] { emit finished(result); }, Qt::QueuedConnection);
}

void FingerprintScan::onVerifyStatus(const QString& result, bool) {
    // One attempt: a retry or a short swipe ends it like a mismatch.
    finish(result);
}
