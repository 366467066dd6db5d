/*
 * Wraps a biometric backend so that callers get plain results instead of standard exceptions. Each
 * call awaits the backend inside a try block, logs just the exception's type name and returns a
 * fallback value. The unavailable backend answers no to everything, which the wrapper reports as
 * unavailable without prompting.
 */
#include "ostrel_app/features/biometrics/biometric_auth.h"

Q_LOGGING_CATEGORY(lcBiometrics, "ostrel.biometrics")

QCoro::Task<bool> UnavailableBiometricBackend::isDeviceSupported() {
    co_return false;
}

QCoro::Task<QList<BiometricKind>> UnavailableBiometricBackend::enrolledBiometrics() {
    co_return QList<BiometricKind>{};
}

QCoro::Task<bool> UnavailableBiometricBackend::authenticate(bool, QString) {
    co_return false;
}

BiometricAuth::BiometricAuth(std::shared_ptr<BiometricBackend> backend)
    : m_backend(std::move(backend)) {}

QCoro::Task<bool> BiometricAuth::isAvailable() const {
    // The local handle keeps the backend alive while the call is suspended, even if this wrapper
    // is destroyed.
    const auto backend = m_backend;
    try {
        co_return co_await backend->isDeviceSupported();
    } catch (const std::exception& error) {
        qCInfo(lcBiometrics).noquote()
            << "[Biometrics] availability check failed:" << typeid(error).name();
        co_return false;
    }
}

QCoro::Task<QList<BiometricKind>> BiometricAuth::availableBiometrics() const {
    const auto backend = m_backend;
    try {
        co_return co_await backend->enrolledBiometrics();
    } catch (const std::exception& error) {
        qCInfo(lcBiometrics).noquote()
            << "[Biometrics] enrolled kinds unavailable:" << typeid(error).name();
        co_return QList<BiometricKind>{};
    }
}

QCoro::Task<BiometricResult> BiometricAuth::authenticate(bool biometricOnly, QString reason) const {
    const auto backend = m_backend;
    // A failed availability check also ends here, since isAvailable() turns it into false.
    if (!co_await isAvailable()) {
        co_return BiometricResult::unavailable;
    }
    try {
        const bool passed = co_await backend->authenticate(biometricOnly, reason);
        co_return passed ? BiometricResult::success : BiometricResult::failed;
    } catch (const std::exception& error) {
        qCInfo(lcBiometrics).noquote() << "[Biometrics] prompt failed:" << typeid(error).name();
        // The device was reported as supported by now, so a throwing prompt counts as failed, just
        // like a rejected one.
        co_return BiometricResult::failed;
    }
}
