#pragma once

#include "ostrel_app/features/biometrics/biometric_auth.h"

#include <QDBusConnection>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>

// Where the Linux backend finds polkit and fprintd, and how long it waits for them.
struct LinuxBiometricSettings {
    // Environment variable naming a D-Bus address that replaces the system bus for both services
    // (tests point it at a private bus, or at "none").
    static constexpr const char* kBusVariable = "OSTREL_BIOMETRIC_BUS";

    // Empty: the system bus; "none": no bus at all (nothing is available).
    QString busAddress;
    // Ordinary calls (availability, claim, release): a service that never answers is given up.
    std::chrono::milliseconds callTimeout{3000};
    // The polkit agent's prompt waits for the user.
    std::chrono::milliseconds promptTimeout{std::chrono::minutes(5)};
    // A finger on the reader.
    std::chrono::milliseconds scanTimeout{std::chrono::seconds(60)};

    static LinuxBiometricSettings fromEnvironment();
};

// The app's own polkit action (installed from ostrel_app/data/org.ostrel.app.policy).
inline constexpr const char* kOstrelPolkitAction = "org.ostrel.app.biometric-sign-in";

// The outcome of one fprintd verification: how the attempt ended ("verify-match", the other
// fprintd results, "timeout", "cancel", "disconnected").
class FingerprintScan : public QObject {
    Q_OBJECT
public:
    FingerprintScan(QDBusConnection bus, const QString& devicePath,
                    std::chrono::milliseconds timeout);
    bool listening() const { return m_listening; }
    void finish(const QString& result);

signals:
    void finished(const QString& result);

private slots:
    void onVerifyStatus(const QString& result, bool done);

private:
    bool m_listening = false;
    bool m_finished = false;
};

// The Linux desktop's local authentication: the user's own unlock through the polkit
// authentication agent, and fingerprints through fprintd. Every D-Bus wait is bounded; failures
// surface as exceptions or false, which BiometricAuth absorbs.
class LinuxBiometricBackend final : public BiometricBackend {
public:
    explicit LinuxBiometricBackend(LinuxBiometricSettings settings);
    ~LinuxBiometricBackend() override;
    LinuxBiometricBackend(const LinuxBiometricBackend&) = delete;
    LinuxBiometricBackend& operator=(const LinuxBiometricBackend&) = delete;

    // A polkit authority answers, or a fingerprint is enrolled.
    QCoro::Task<bool> isDeviceSupported() override;
    // Fingerprint when fprintd has an enrolled finger for this user.
    QCoro::Task<QList<BiometricKind>> enrolledBiometrics() override;
    // biometricOnly: an fprintd verification; otherwise polkit's check of the app's action with
    // the agent's prompt (fprintd when no authority answers).
    QCoro::Task<bool> authenticate(bool biometricOnly, QString reason) override;

    // Ends a running fingerprint verification as failed (the device is still released).
    void cancel();

private:
    QCoro::Task<bool> polkitAnswers();
    QCoro::Task<bool> fingerEnrolled();
    QCoro::Task<bool> checkAuthorization();
    QCoro::Task<bool> verifyFingerprint();
    QCoro::Task<QString> defaultDevice();

    LinuxBiometricSettings m_settings;
    QString m_connectionName;
    QDBusConnection m_bus;
    QPointer<FingerprintScan> m_scan;
};
