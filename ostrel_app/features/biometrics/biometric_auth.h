#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QLoggingCategory>
#include <QString>

#include <memory>

Q_DECLARE_LOGGING_CATEGORY(lcBiometrics)

enum class BiometricKind { fingerprint, face, other };

enum class BiometricResult { success, failed, unavailable };

// The platform's local authentication (fingerprint, face or the device's own unlock). Any
// operation may throw; BiometricAuth absorbs the failures.
class BiometricBackend {
public:
    virtual ~BiometricBackend() = default;
    virtual QCoro::Task<bool> isDeviceSupported() = 0;
    virtual QCoro::Task<QList<BiometricKind>> enrolledBiometrics() = 0;
    // True when the user passed the prompt.
    virtual QCoro::Task<bool> authenticate(bool biometricOnly, QString reason) = 0;
};

// A platform without a local-authentication facility: nothing is supported, so biometric sign-in
// is never offered and every flow goes on without it.
class UnavailableBiometricBackend final : public BiometricBackend {
public:
    QCoro::Task<bool> isDeviceSupported() override;
    QCoro::Task<QList<BiometricKind>> enrolledBiometrics() override;
    QCoro::Task<bool> authenticate(bool biometricOnly, QString reason) override;
};

// The platform facility with every failure turned into "not available" or "failed".
class BiometricAuth {
public:
    explicit BiometricAuth(std::shared_ptr<BiometricBackend> backend);

    QCoro::Task<bool> isAvailable() const;
    QCoro::Task<QList<BiometricKind>> availableBiometrics() const;
    QCoro::Task<BiometricResult> authenticate(bool biometricOnly, QString reason) const;

private:
    std::shared_ptr<BiometricBackend> m_backend;
};
