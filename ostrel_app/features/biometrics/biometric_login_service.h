#pragma once

#include "ostrel_app/core/providers/provider.h"
#include "ostrel_app/features/auth/auth_models.h"
#include "ostrel_app/features/biometrics/biometric_auth.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>
#include <set>

class CredentialStore;
class QSettings;
class SafeSecureStorage;

// In this order; new configurations always store deviceDefault, the others come from earlier
// versions.
enum class BiometricMethod { deviceDefault, pin, fingerprint, face, pattern };

QString biometricMethodName(BiometricMethod method);
std::optional<BiometricMethod> biometricMethodByName(const QString& text);

struct BiometricConfig {
    BiometricMethod method = BiometricMethod::deviceDefault;
    bool operator==(const BiometricConfig&) const = default;
};

struct BiometricStatus {
    std::set<BiometricMethod> methods;
    std::optional<BiometricConfig> config;
    bool available() const { return !methods.empty(); }
    bool operator==(const BiometricStatus&) const = default;
};

// The methods a device can use now, from its enrolled kinds and whether it supports local
// authentication at all.
std::set<BiometricMethod> supportedMethods(const QList<BiometricKind>& enrolled,
                                           bool deviceSupported);

// Keeps the e-mail/password pair of biometric sign-in and releases it after a local
// authentication.
class BiometricLoginService {
public:
    static constexpr const char* kMethodKey = "biometric.method";

    BiometricLoginService(std::shared_ptr<SafeSecureStorage> storage,
                          std::shared_ptr<CredentialStore> credentials,
                          std::shared_ptr<BiometricAuth> auth);

    QCoro::Task<std::optional<BiometricConfig>> config() const;
    QCoro::Task<std::set<BiometricMethod>> availableMethods() const;
    QCoro::Task<BiometricStatus> status() const;
    QCoro::Task<std::optional<StoredCredential>> unlock(QString reason) const;
    // False when the user did not pass the prompt or the credential could not be kept in the
    // secure storage.
    QCoro::Task<bool> enable(StoredCredential credential, QString reason) const;
    QCoro::Task<> disable() const;
    QCoro::Task<> refreshPassword(QString email, QString password) const;

private:
    std::shared_ptr<SafeSecureStorage> m_storage;
    std::shared_ptr<CredentialStore> m_credentials;
    std::shared_ptr<BiometricAuth> m_auth;
};

// Whether the one-time offer has been shown on this installation ("vault.offer_dismissed").
class BiometricSetupSeenNotifier : public StateNotifier<bool> {
    Q_OBJECT
public:
    static constexpr const char* kKey = "vault.offer_dismissed";
    explicit BiometricSetupSeenNotifier(std::shared_ptr<QSettings> preferences);
    void markSeen();

private:
    std::shared_ptr<QSettings> m_preferences;
};

// The pair typed at the last password sign-in, waiting for the shell to offer biometric sign-in.
class BiometricOfferNotifier : public StateNotifier<std::optional<StoredCredential>> {
    Q_OBJECT
public:
    BiometricOfferNotifier()
        : StateNotifier(std::nullopt) {}
    void set(std::optional<StoredCredential> credential) { setState(std::move(credential)); }
};

// The platform backend: polkit and fprintd on Linux (buses from OSTREL_BIOMETRIC_BUS), none
// elsewhere; tests override it.
extern const Provider<std::shared_ptr<BiometricBackend>> biometricBackendProvider;
extern const Provider<std::shared_ptr<BiometricAuth>> biometricAuthProvider;
extern const Provider<std::shared_ptr<BiometricLoginService>> biometricLoginProvider;
// Invalidated after every enable or disable.
extern const FutureProvider<BiometricStatus> biometricStatusProvider;
extern const NotifierProvider<BiometricSetupSeenNotifier> biometricSetupSeenProvider;
extern const NotifierProvider<BiometricOfferNotifier> biometricOfferProvider;
