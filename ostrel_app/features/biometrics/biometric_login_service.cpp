/*
 * Keeps a stored credential behind a local authentication prompt and records in secure storage
 * which method was configured for it. The method name under kMethodKey acts as the on/off switch:
 * config() reads it, and unlock() and refreshPassword() touch no credential unless it holds a
 * known name. enable() prompts, writes the credential and then the name; disable() clears them in
 * the same order. The providers at the end chain backend, BiometricAuth, service and status, and
 * hold the two notifiers behind the one-time offer.
 */
#include "ostrel_app/features/biometrics/biometric_login_service.h"

#include "ostrel_app/core/safe_secure_storage.h"
#include "ostrel_app/features/auth/auth_providers.h"
#include "ostrel_app/features/biometrics/linux_biometric_backend.h"
#include "ostrel_app/features/settings/shared_preferences.h"

#include <QSettings>

namespace {
// Indexed by the numeric value of BiometricMethod, so the order must follow the enum. The strings
// are also what is stored under kMethodKey: after a rename, config() would no longer recognise a
// value saved before.
const char* const kMethodNames[] = {"deviceDefault", "pin", "fingerprint", "face", "pattern"};
} // namespace

QString biometricMethodName(BiometricMethod method) {
    return QString::fromLatin1(kMethodNames[static_cast<int>(method)]);
}

// Linear search with an exact, case-sensitive match: "face" is found at index 3 and becomes
// BiometricMethod::face, while "Face" gives nullopt. The bound 5 has to grow with the table.
std::optional<BiometricMethod> biometricMethodByName(const QString& text) {
    for (int i = 0; i < 5; ++i) {
        if (text == QLatin1String(kMethodNames[i])) {
            return static_cast<BiometricMethod>(i);
        }
    }
    return std::nullopt;
}

std::set<BiometricMethod> supportedMethods(const QList<BiometricKind>& enrolled,
                                           bool deviceSupported) {
    if (!deviceSupported) {
        return {};
    }
    // pin and pattern follow from device support alone, so a supported device never yields an
    // empty set and BiometricStatus::available() is true for it even with nothing enrolled.
    std::set<BiometricMethod> methods{BiometricMethod::pin, BiometricMethod::pattern};
    for (const BiometricKind kind : enrolled) {
        // Both tests are negative, so a kind that is neither face nor fingerprint adds both
        // methods. {fingerprint} gives pin, pattern and fingerprint; {face} gives pin, pattern and
        // face.
        if (kind != BiometricKind::face) {
            methods.insert(BiometricMethod::fingerprint);
        }
        if (kind != BiometricKind::fingerprint) {
            methods.insert(BiometricMethod::face);
        }
    }
    return methods;
}

BiometricLoginService::BiometricLoginService(std::shared_ptr<SafeSecureStorage> storage,
                                             std::shared_ptr<CredentialStore> credentials,
                                             std::shared_ptr<BiometricAuth> auth)
    : m_storage(std::move(storage))
    , m_credentials(std::move(credentials))
    , m_auth(std::move(auth)) {}

QCoro::Task<std::optional<BiometricConfig>> BiometricLoginService::config() const {
    // The copy in the coroutine frame keeps the storage alive while the read is suspended, even if
    // the service is destroyed meanwhile. The copies in unlock(), enable() and disable() have the
    // same effect.
    const auto storage = m_storage;
    const auto name = co_await storage->read(QString::fromLatin1(kMethodKey));
    if (!name) {
        co_return std::nullopt;
    }
    const auto method = biometricMethodByName(*name);
    // A stored name that is not in the table counts as no configuration at all, not as an error.
    if (!method) {
        co_return std::nullopt;
    }
    co_return BiometricConfig{*method};
}

QCoro::Task<std::set<BiometricMethod>> BiometricLoginService::availableMethods() const {
    const auto auth = m_auth;
    const auto enrolled = co_await auth->availableBiometrics();
    const bool supported = co_await auth->isAvailable();
    co_return supportedMethods(enrolled, supported);
}

QCoro::Task<BiometricStatus> BiometricLoginService::status() const {
    BiometricStatus result;
    result.methods = co_await availableMethods();
    result.config = co_await config();
    co_return result;
}

QCoro::Task<std::optional<StoredCredential>> BiometricLoginService::unlock(QString reason) const {
    const auto auth = m_auth;
    const auto credentials = m_credentials;
    const auto configured = co_await config();
    if (!configured) {
        co_return std::nullopt;
    }
    // Methods of earlier versions that named a biometric accept nothing else.
    const bool biometricOnly = configured->method == BiometricMethod::fingerprint ||
                               configured->method == BiometricMethod::face;
    const BiometricResult result = co_await auth->authenticate(biometricOnly, reason);
    // Any result but success leaves before the credential is read, so the caller gets nullopt for
    // a refused prompt just as for a missing configuration.
    if (result != BiometricResult::success) {
        co_return std::nullopt;
    }
    co_return co_await credentials->read();
}

QCoro::Task<bool> BiometricLoginService::enable(StoredCredential credential, QString reason) const {
    const auto auth = m_auth;
    const auto credentials = m_credentials;
    const auto storage = m_storage;
    // Not limited to biometrics, which matches how unlock() later prompts for the deviceDefault
    // method stored below.
    const BiometricResult result = co_await auth->authenticate(false, reason);
    if (result != BiometricResult::success) {
        co_return false;
    }
    try {
        // The credential goes first: if this write throws, the method name is not written, so a
        // device without a configuration does not start to report one with no credential behind
        // it.
        co_await credentials->write(credential);
    } catch (const std::exception& error) {
        // The password stays only where the keyring protects it; without one there is no
        // biometric sign-in.
        qCWarning(lcBiometrics).noquote()
            << "[Biometrics] credential not stored:" << typeid(error).name();
        co_return false;
    }
    co_await storage->write(QString::fromLatin1(kMethodKey),
                            biometricMethodName(BiometricMethod::deviceDefault));
    co_return true;
}

QCoro::Task<> BiometricLoginService::disable() const {
    const auto credentials = m_credentials;
    const auto storage = m_storage;
    // If clearing throws, the method name is still there, so config() keeps reporting the
    // configuration and disable() can be run again.
    co_await credentials->clear();
    co_await storage->remove(QString::fromLatin1(kMethodKey));
    co_await credentials->purgeLegacy();
}

QCoro::Task<> BiometricLoginService::refreshPassword(QString email, QString password) const {
    const auto credentials = m_credentials;
    // Without a configuration the password is not written, so a password sign-in alone leaves
    // nothing in the credential store. No prompt is shown here.
    if (!co_await config()) {
        co_return;
    }
    StoredCredential credential{email, password};
    co_await credentials->write(credential);
}

// The base is initialised before the members, so the pointer is still intact when the value is
// read and is moved only afterwards. Null preferences or a missing key start as false.
BiometricSetupSeenNotifier::BiometricSetupSeenNotifier(std::shared_ptr<QSettings> preferences)
    : StateNotifier<bool>(preferences && preferences->value(QLatin1String(kKey), false).toBool())
    , m_preferences(std::move(preferences)) {}

void BiometricSetupSeenNotifier::markSeen() {
    setState(true);
    if (m_preferences) {
        m_preferences->setValue(QLatin1String(kKey), true);
        // Writes the flag out at once instead of leaving it to a later flush, so it survives a
        // crash soon after.
        m_preferences->sync();
    }
}

const Provider<std::shared_ptr<BiometricBackend>> biometricBackendProvider(
    QStringLiteral("biometricBackendProvider"),
    [](Ref) -> std::shared_ptr<BiometricBackend> {
#ifdef Q_OS_LINUX
        return std::make_shared<LinuxBiometricBackend>(LinuxBiometricSettings::fromEnvironment());
#else
        return std::make_shared<UnavailableBiometricBackend>();
#endif
    },
    Lifetime::KeepAlive);

const Provider<std::shared_ptr<BiometricAuth>>
    biometricAuthProvider(QStringLiteral("biometricAuthProvider"), [](Ref ref) {
        return std::make_shared<BiometricAuth>(ref.watch(biometricBackendProvider));
    });

const Provider<std::shared_ptr<BiometricLoginService>>
    biometricLoginProvider(QStringLiteral("biometricLoginProvider"), [](Ref ref) {
        return std::make_shared<BiometricLoginService>(ref.watch(safeSecureStorageProvider),
                                                       ref.watch(credentialStoreProvider),
                                                       ref.watch(biometricAuthProvider));
    });

const FutureProvider<BiometricStatus>
    biometricStatusProvider(QStringLiteral("biometricStatusProvider"),
                            [](Ref ref) -> QCoro::Task<BiometricStatus> {
                                const auto service = ref.watch(biometricLoginProvider);
                                co_return co_await service->status();
                            });

const NotifierProvider<BiometricSetupSeenNotifier> biometricSetupSeenProvider(
    QStringLiteral("biometricSetupSeenProvider"),
    [](Ref ref) {
        return std::make_unique<BiometricSetupSeenNotifier>(ref.read(sharedPreferencesProvider));
    },
    Lifetime::KeepAlive);

const NotifierProvider<BiometricOfferNotifier> biometricOfferProvider(
    QStringLiteral("biometricOfferProvider"),
    [](Ref) { return std::make_unique<BiometricOfferNotifier>(); }, Lifetime::KeepAlive);
