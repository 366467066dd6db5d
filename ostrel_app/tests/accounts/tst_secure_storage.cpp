#include "ostrel_app/core/safe_secure_storage.h"
#include "ostrel_app/features/auth/auth_storage.h"
#include "testsupport/await_task.h"

#include <QFileInfo>
#include <QHash>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using testsupport::awaitTask;
using Status = SecureStoreResult::Status;

namespace {

// A secure store whose answers the test scripts: it keeps values like a keyring until told to
// fail with a given status.
class ScriptedStore final : public SecureStore {
public:
    QHash<QString, QString> items;
    Status failWith = Status::Ok;

    QCoro::Task<SecureStoreResult> read(QString key) override {
        if (failWith != Status::Ok) {
            co_return SecureStoreResult{failWith, {}, "7", "no secret service"};
        }
        if (!items.contains(key)) {
            co_return SecureStoreResult{Status::NotFound, {}, "1", "not found"};
        }
        co_return SecureStoreResult{Status::Ok, items.value(key), {}, {}};
    }
    QCoro::Task<SecureStoreResult> write(QString key, QString value) override {
        if (failWith != Status::Ok) {
            co_return SecureStoreResult{failWith, {}, "7", "no secret service"};
        }
        items.insert(key, value);
        co_return SecureStoreResult{};
    }
    QCoro::Task<SecureStoreResult> remove(QString key) override {
        if (failWith != Status::Ok) {
            co_return SecureStoreResult{failWith, {}, "7", "no secret service"};
        }
        items.remove(key);
        co_return SecureStoreResult{};
    }
};

QStringList g_log;
void captureLog(QtMsgType, const QMessageLogContext&, const QString& message) {
    g_log << message;
}

} // namespace

class TstSecureStorage : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<QSettings> m_prefs;
    std::shared_ptr<ScriptedStore> m_secure;
    std::shared_ptr<SafeSecureStorage> m_storage;

private slots:
    void init() {
        QVERIFY(m_dir.isValid());
        m_prefs = std::make_unique<QSettings>(m_dir.filePath("prefs.ini"), QSettings::IniFormat);
        m_prefs->clear();
        m_secure = std::make_shared<ScriptedStore>();
        m_storage = std::make_shared<SafeSecureStorage>(m_secure, m_prefs.get());
        g_log.clear();
        qInstallMessageHandler(captureLog);
    }
    void cleanup() { qInstallMessageHandler(nullptr); }

    void secureValueWinsOverFallback() {
        m_prefs->setValue("k", "old-fallback");
        m_secure->items.insert("k", "secure");
        QCOMPARE(awaitTask(m_storage->read("k")), std::optional<QString>("secure"));
    }

    void platformErrorFallsBackBothWays() {
        m_secure->failWith = Status::PlatformError;
        awaitTask(m_storage->write("auth.access_token", "tok-SECRET-1"));
        QCOMPARE(m_prefs->value("auth.access_token").toString(), QString("tok-SECRET-1"));
        QCOMPARE(awaitTask(m_storage->read("auth.access_token")),
                 std::optional<QString>("tok-SECRET-1"));
        // The fallback file can hold secrets: owner-only.
        QCOMPARE(QFileInfo(m_prefs->fileName()).permissions() & 0x0077, QFile::Permissions());
        QVERIFY(!QFileInfo(m_prefs->fileName()).permission(QFile::ReadOther));
        QVERIFY(!QFileInfo(m_prefs->fileName()).permission(QFile::ReadGroup));
        // A value written through the fallback is still found when the keyring is back.
        m_secure->failWith = Status::Ok;
        QCOMPARE(awaitTask(m_storage->read("auth.access_token")),
                 std::optional<QString>("tok-SECRET-1"));
        for (const QString& line : g_log) {
            QVERIFY2(!line.contains("SECRET"), qPrintable(line));
        }
        QVERIFY(
            g_log.contains("[SafeSecureStorage] read[auth.access_token] → SharedPrefs (len=12)"));
    }

    void otherErrors() {
        m_prefs->setValue("k", "fallback");
        m_secure->failWith = Status::OtherError;
        QCOMPARE(awaitTask(m_storage->read("k")), std::optional<QString>());
        QVERIFY_THROWS_EXCEPTION(SecureStorageException, awaitTask(m_storage->write("k", "v")));
        QCOMPARE(m_prefs->value("k").toString(), QString("fallback"));
    }

    void deleteClearsBothSidesEvenWhenRefused() {
        m_secure->items.insert("k", "v");
        m_prefs->setValue("k", "old");
        m_secure->failWith = Status::PlatformError;
        awaitTask(m_storage->remove("k"));
        QVERIFY(!m_prefs->contains("k"));
        QVERIFY(g_log.contains("[SafeSecureStorage] delete[k] → keychain rejected"));
        m_secure->failWith = Status::Ok;
        awaitTask(m_storage->remove("k"));
        QVERIFY(!m_secure->items.contains("k"));
    }

    void corruptSessionClearsAllFourKeys() {
        const AuthStorage store(m_storage);
        awaitTask(store.save(
            LoginResponse{AuthTokens{"a", "r", QDateTime::currentDateTimeUtc().addSecs(60)},
                          AuthUser{"1", "N", "e@x.es", false, false, std::nullopt}}));
        QCOMPARE(m_secure->items.size(), 4);
        const auto session = awaitTask(store.read());
        QVERIFY(session);
        QCOMPARE(session->user.email, QString("e@x.es"));
        QVERIFY(session->expiresAt);

        m_secure->items.insert(AuthStorage::kUser, "not json");
        QVERIFY(!awaitTask(store.read()));
        QVERIFY(m_secure->items.isEmpty());
    }

    void sessionWithoutExpiryAndPartialSets() {
        const AuthStorage store(m_storage);
        awaitTask(store.save(LoginResponse{AuthTokens{"a", "r", std::nullopt}, AuthUser{}}));
        QVERIFY(!m_secure->items.contains(AuthStorage::kExpiresAt));
        QVERIFY(awaitTask(store.read()));
        m_secure->items.remove(AuthStorage::kRefreshToken);
        QVERIFY(!awaitTask(store.read()));
    }

    void deviceTokenSaveDropsObsoleteKeys() {
        m_secure->items.insert(DeviceTokenStore::kObsoleteAccessToken, "x");
        m_secure->items.insert(DeviceTokenStore::kObsoleteRefreshToken, "y");
        const DeviceTokenStore store(m_storage);
        const QDateTime expiry = QDateTime(QDate(2027, 1, 2), QTime(3, 4, 5), Qt::UTC);
        awaitTask(store.save(DeviceToken{"scope", "u1", "host-1", expiry}));
        QVERIFY(!m_secure->items.contains(DeviceTokenStore::kObsoleteAccessToken));
        QVERIFY(!m_secure->items.contains(DeviceTokenStore::kObsoleteRefreshToken));
        const auto token = awaitTask(store.read());
        QVERIFY(token);
        QCOMPARE(token->deviceId, QString("host-1"));
        QCOMPARE(token->expiresAt, std::optional<QDateTime>(expiry));
        awaitTask(store.clear());
        QVERIFY(m_secure->items.isEmpty());
        QVERIFY(!awaitTask(store.read()));
    }

    void credentialStore() {
        const CredentialStore store(m_storage);
        QVERIFY(!awaitTask(store.read()));
        awaitTask(store.write(StoredCredential{"e@x.es", "pw"}));
        QCOMPARE(awaitTask(store.read())->password, QString("pw"));
        m_secure->items.insert(CredentialStore::kCredential, "{broken");
        QVERIFY(!awaitTask(store.read()));
        QVERIFY(!m_secure->items.contains(CredentialStore::kCredential));

        for (const char* legacy : CredentialStore::kLegacyKeys) {
            m_secure->items.insert(legacy, "old");
        }
        awaitTask(store.purgeLegacy());
        QVERIFY(m_secure->items.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TstSecureStorage)
#include "tst_secure_storage.moc"
