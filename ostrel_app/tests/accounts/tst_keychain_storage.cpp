// Secure storage against the real Secret Service. OSTREL_KEYRING_EXPECTED says whether this run
// has an unlocked keyring ("present") or no secret service at all ("absent").

#include "ostrel_app/core/safe_secure_storage.h"
#include "testsupport/await_task.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

using testsupport::awaitTask;

class TstKeychainStorage : public QObject {
    Q_OBJECT

private slots:
    void roundTrip() {
        // An unset variable or other text counts as a run without a keyring, so the checks in the
        // else branch apply.
        const bool keyring = qEnvironmentVariable("OSTREL_KEYRING_EXPECTED") == "present";
        QTemporaryDir dir;
        QSettings prefs(dir.filePath("prefs.ini"), QSettings::IniFormat);
        // A fresh UUID in the service name keeps entries left by other runs out of these checks.
        const QString service = "ostrel-test-" + QUuid::createUuid().toString(QUuid::WithoutBraces);
        auto secure = std::make_shared<KeychainSecureStore>(service, std::chrono::seconds(20));
        const SafeSecureStorage storage(secure, &prefs);

        const QString secret = "refresh-" + QUuid::createUuid().toString(QUuid::WithoutBraces);
        awaitTask(storage.write("auth.refresh_token", secret));
        QCOMPARE(awaitTask(storage.read("auth.refresh_token")), std::optional<QString>(secret));

        // Asks the keychain store directly, past the fallback: the read above must succeed in both
        // environments, so it cannot tell which side holds the value.
        const SecureStoreResult direct = awaitTask(secure->read("auth.refresh_token"));
        // QSettings may still hold changes in memory, so they are flushed before the raw file is
        // read.
        prefs.sync();
        QFile file(prefs.fileName());
        // With a working keyring the file may not exist; the empty bytes then pass the first
        // branch and would fail the second.
        const QByteArray onDisk = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        if (keyring) {
            QCOMPARE(direct.status, SecureStoreResult::Status::Ok);
            QVERIFY2(!onDisk.contains(secret.toUtf8()), "secret leaked into the preferences file");
        } else {
            QCOMPARE(direct.status, SecureStoreResult::Status::PlatformError);
            QVERIFY(onDisk.contains(secret.toUtf8()));
            QVERIFY(!QFileInfo(prefs.fileName()).permission(QFile::ReadOther));
            QVERIFY(!QFileInfo(prefs.fileName()).permission(QFile::ReadGroup));
        }

        awaitTask(storage.remove("auth.refresh_token"));
        QCOMPARE(awaitTask(storage.read("auth.refresh_token")), std::optional<QString>());
    }
};

QTEST_GUILESS_MAIN(TstKeychainStorage)
#include "tst_keychain_storage.moc"
