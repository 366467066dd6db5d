#include "ostrel_app/core/safe_secure_storage.h"

#include <QCoro/QCoroSignal>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSettings>
#include <qt6keychain/keychain.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcSecureStorage, "ostrel.secure_storage")

namespace {

const char* kTag = "[SafeSecureStorage]";

SecureStoreResult::Status statusOf(QKeychain::Error error) {
    switch (error) {
    case QKeychain::NoError:
        return SecureStoreResult::Status::Ok;
    case QKeychain::EntryNotFound:
        return SecureStoreResult::Status::NotFound;
    default:
        // QtKeychain reports every "no keyring" situation as OtherError, so every keychain
        // failure counts as the platform refusing.
        return SecureStoreResult::Status::PlatformError;
    }
}

template <typename JobT>
QCoro::Task<SecureStoreResult> runJob(JobT* job, std::chrono::milliseconds timeout) {
    job->setAutoDelete(false);
    QPointer<QKeychain::Job> guard(job);
    job->start();
    const auto finished = co_await qCoro(job, &QKeychain::Job::finished, timeout);
    SecureStoreResult result;
    if (!finished || !guard) {
        if (guard) {
            // Let a late answer clean up after itself.
            QObject::connect(job, &QKeychain::Job::finished, job, &QObject::deleteLater);
        }
        result.status = SecureStoreResult::Status::PlatformError;
        result.code = QStringLiteral("timeout");
        result.details = QStringLiteral("no answer from the secret service");
        co_return result;
    }
    result.status = statusOf(job->error());
    result.code = QString::number(static_cast<int>(job->error()));
    result.details = job->errorString();
    if constexpr (std::is_same_v<JobT, QKeychain::ReadPasswordJob>) {
        if (result.status == SecureStoreResult::Status::Ok) {
            result.value = job->textData();
        }
    }
    job->deleteLater();
    co_return result;
}

QString lengthText(const std::optional<QString>& value) {
    return value ? QString::number(value->toUtf8().size()) : QStringLiteral("null");
}

} // namespace

KeychainSecureStore::KeychainSecureStore(QString service, std::chrono::milliseconds timeout)
    : m_service(std::move(service))
    , m_timeout(timeout) {}

QCoro::Task<SecureStoreResult> KeychainSecureStore::read(QString key) {
    auto* job = new QKeychain::ReadPasswordJob(m_service);
    job->setKey(key);
    co_return co_await runJob(job, m_timeout);
}

QCoro::Task<SecureStoreResult> KeychainSecureStore::write(QString key, QString value) {
    auto* job = new QKeychain::WritePasswordJob(m_service);
    job->setKey(key);
    job->setTextData(value);
    co_return co_await runJob(job, m_timeout);
}

QCoro::Task<SecureStoreResult> KeychainSecureStore::remove(QString key) {
    auto* job = new QKeychain::DeletePasswordJob(m_service);
    job->setKey(key);
    co_return co_await runJob(job, m_timeout);
}

void restrictPreferencesFile(QSettings& settings) {
    const QString path = settings.fileName();
    if (path.isEmpty()) {
        return;
    }
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::fchmod(fd, 0600);
        ::close(fd);
    }
}

SafeSecureStorage::SafeSecureStorage(std::shared_ptr<SecureStore> secure, QSettings* preferences)
    : m_secure(std::move(secure))
    , m_preferences(preferences) {}

void SafeSecureStorage::syncPreferences() const {
    restrictPreferencesFile(*m_preferences);
    m_preferences->sync();
    restrictPreferencesFile(*m_preferences);
}

QCoro::Task<std::optional<QString>> SafeSecureStorage::read(QString key) const {
    const SecureStoreResult secure = co_await m_secure->read(key);
    switch (secure.status) {
    case SecureStoreResult::Status::Ok:
        qCInfo(lcSecureStorage).noquote() << kTag
                                          << QStringLiteral("read[%1] → keychain (len=%2)")
                                                 .arg(key)
                                                 .arg(secure.value.toUtf8().size());
        co_return secure.value;
    case SecureStoreResult::Status::PlatformError:
        qCInfo(lcSecureStorage).noquote()
            << kTag
            << QStringLiteral("read[%1] → keychain unavailable, trying SharedPrefs (code=%2 "
                              "details=%3)")
                   .arg(key, secure.code, secure.details);
        [[fallthrough]];
    case SecureStoreResult::Status::NotFound: {
        std::optional<QString> fallback;
        const QVariant stored = m_preferences->value(key);
        if (stored.isValid()) {
            fallback = stored.toString();
        }
        qCInfo(lcSecureStorage).noquote()
            << kTag
            << QStringLiteral("read[%1] → SharedPrefs (len=%2)").arg(key, lengthText(fallback));
        co_return fallback;
    }
    case SecureStoreResult::Status::OtherError:
        break;
    }
    qCWarning(lcSecureStorage).noquote()
        << kTag << QStringLiteral("read[%1] → non-Platform error: %2").arg(key, secure.details);
    co_return std::nullopt;
}

QCoro::Task<> SafeSecureStorage::write(QString key, QString value) const {
    const SecureStoreResult secure = co_await m_secure->write(key, value);
    if (secure.status == SecureStoreResult::Status::Ok) {
        qCInfo(lcSecureStorage).noquote()
            << kTag << QStringLiteral("write[%1] → keychain OK").arg(key);
        co_return;
    }
    if (secure.status != SecureStoreResult::Status::PlatformError) {
        qCWarning(lcSecureStorage).noquote()
            << kTag
            << QStringLiteral("write[%1] → non-Platform error: %2").arg(key, secure.details);
        throw SecureStorageException("secure storage write failed: " +
                                     secure.details.toStdString());
    }
    qCInfo(lcSecureStorage).noquote()
        << kTag
        << QStringLiteral("write[%1] → keychain rejected, using SharedPrefs fallback (code=%2 "
                          "details=%3)")
               .arg(key, secure.code, secure.details);
    m_preferences->setValue(key, value);
    syncPreferences();
    qCInfo(lcSecureStorage).noquote()
        << kTag << QStringLiteral("write[%1] → SharedPrefs fallback (keychain=false)").arg(key);
}

QCoro::Task<> SafeSecureStorage::remove(QString key) const {
    const SecureStoreResult secure = co_await m_secure->remove(key);
    if (secure.status == SecureStoreResult::Status::OtherError) {
        qCWarning(lcSecureStorage).noquote()
            << kTag
            << QStringLiteral("delete[%1] → non-Platform error: %2").arg(key, secure.details);
        throw SecureStorageException("secure storage delete failed: " +
                                     secure.details.toStdString());
    }
    const bool ok = secure.status == SecureStoreResult::Status::Ok ||
                    secure.status == SecureStoreResult::Status::NotFound;
    qCInfo(lcSecureStorage).noquote()
        << kTag
        << QStringLiteral("delete[%1] → %2")
               .arg(key, ok ? QStringLiteral("keychain OK") : QStringLiteral("keychain rejected"));
    m_preferences->remove(key);
    syncPreferences();
    qCInfo(lcSecureStorage).noquote()
        << kTag << QStringLiteral("delete[%1] → SharedPrefs fallback").arg(key);
}
