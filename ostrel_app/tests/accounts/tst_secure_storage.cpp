/*
 * Checks how secrets move between a keyring and a plain preferences file, and how the session,
 * device token and credential stores behave on top of that. Most tests use the trio built in init:
 * a scripted in-memory keyring, an INI file and the storage that joins them. They seed one or both
 * sides, set the status the keyring fails with, go through the storage and then look at both sides
 * directly. The timing tests build their own slow keyring and keyring state instead, and move time
 * by hand through a manual timer source. Log lines are collected too, so that tests can check that
 * no secret is printed.
 */
#include "ostrel_app/core/safe_secure_storage.h"
#include "ostrel_app/features/auth/auth_storage.h"
#include "ostrel_app/tests/accounts/slow_secure_store.h"
#include "testsupport/await_task.h"
#include "testsupport/manual_timer_source.h"

#include <QFileInfo>
#include <QHash>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using testsupport::awaitTask;
using Status = SecureStoreResult::Status;

namespace {

// A secure store whose answers the test scripts: it keeps values like a keyring until told to
// fail with a given status.
class ScriptedStore final : public SecureStore {
public:
    // Public so that tests can seed and inspect the keyring side without going through the storage
    // under test.
    QHash<QString, QString> items;
    // While this is not Ok, the three operations return it before they touch the items, so stored
    // values survive a simulated outage and show up again once it is set back.
    Status failWith = Status::Ok;

    QCoro::Task<SecureStoreResult> read(QString key) override {
        if (failWith != Status::Ok) {
            co_return SecureStoreResult{failWith, {}, "7", "no secret service"};
        }
        // A missing key is reported as NotFound rather than as Ok with an empty value, which lets
        // the caller tell "absent" from "stored but empty".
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
        // Removing a key that is not there does nothing and gives the same result as a real
        // removal.
        items.remove(key);
        co_return SecureStoreResult{};
    }
};

// A global because a Qt message handler is a plain function pointer and cannot carry a test object
// with it; init empties it before each test.
QStringList g_log;
void captureLog(QtMsgType, const QMessageLogContext&, const QString& message) {
    g_log << message;
}

} // namespace

class TstSecureStorage : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // The storage below gets this as a raw pointer. Members are destroyed in reverse order, so the
    // storage, declared last, goes before the settings it points to.
    std::unique_ptr<QSettings> m_prefs;
    std::shared_ptr<ScriptedStore> m_secure;
    std::shared_ptr<SafeSecureStorage> m_storage;

private slots:
    // Qt Test runs this before each test function, and again for each data row, so a row never
    // sees the keyring items, failure status or log lines of the one before.
    void init() {
        QVERIFY(m_dir.isValid());
        m_prefs = std::make_unique<QSettings>(m_dir.filePath("prefs.ini"), QSettings::IniFormat);
        // The temporary folder lives as long as the test object, so prefs.ini still holds what the
        // previous test wrote until it is cleared here.
        m_prefs->clear();
        m_secure = std::make_shared<ScriptedStore>();
        m_storage = std::make_shared<SafeSecureStorage>(m_secure, m_prefs.get());
        g_log.clear();
        qInstallMessageHandler(captureLog);
    }
    // A null handler brings back Qt's default one; captureLog only stores messages and prints
    // nothing.
    void cleanup() { qInstallMessageHandler(nullptr); }

    // A value the keyring holds does not stay in the plain file as well: a copy left there
    // (an older run's fallback) goes with the next keyring read or write of the key.
    void keyringValueLeavesNoPlaintextCopy_data() {
        QTest::addColumn<bool>("byWrite");
        QTest::newRow("read") << false;
        QTest::newRow("write") << true;
    }
    void keyringValueLeavesNoPlaintextCopy() {
        QFETCH(bool, byWrite);
        // The two sides get different values, so the value that comes back shows which side
        // answered: "secure" means the keyring won.
        m_prefs->setValue("auth.refresh_token", "old-fallback");
        m_secure->items.insert("auth.refresh_token", "secure");
        if (byWrite) {
            awaitTask(m_storage->write("auth.refresh_token", "newer"));
            QCOMPARE(m_secure->items.value("auth.refresh_token"), QString("newer"));
        } else {
            QCOMPARE(awaitTask(m_storage->read("auth.refresh_token")),
                     std::optional<QString>("secure"));
        }
        // The key must be gone from the settings object and from the bytes on disk, so pending
        // changes are written out before the file is searched.
        m_prefs->sync();
        QVERIFY(!m_prefs->contains("auth.refresh_token"));
        QFile file(m_prefs->fileName());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(!file.readAll().contains("fallback"));
    }

    // A delete or a write that the keyring refused leaves its copy there: it must not come back
    // when the keyring answers again (a signed-out session, a replaced token).
    void outdatedKeyringCopyNeverComesBack_data() {
        QTest::addColumn<bool>("deleted");
        QTest::newRow("deleted") << true;
        QTest::newRow("replaced") << false;
    }
    void outdatedKeyringCopyNeverComesBack() {
        QFETCH(bool, deleted);
        m_secure->items.insert("auth.access_token", "old-token");
        // From here the keyring refuses both operations, so "old-token" stays in its items while
        // the storage has to remember that this copy no longer counts.
        m_secure->failWith = Status::PlatformError;
        if (deleted) {
            awaitTask(m_storage->remove("auth.access_token"));
        } else {
            awaitTask(m_storage->write("auth.access_token", "new-token"));
        }
        // A later run: the keyring answers again.
        m_secure->failWith = Status::Ok;
        // A second storage over the same two stores plays the next run; nothing else is handed
        // over from the first one.
        const SafeSecureStorage later(m_secure, m_prefs.get());
        QCOMPARE(awaitTask(later.read("auth.access_token")),
                 deleted ? std::optional<QString>() : std::optional<QString>("new-token"));
        // The keyring was put right: the old copy is gone, a newer value moved in.
        QCOMPARE(m_secure->items.value("auth.access_token"),
                 deleted ? QString() : QString("new-token"));
        QVERIFY(!m_prefs->contains("auth.access_token"));
        // Reads a second time because the first read did the repair: the result must be the same
        // once only the keyring is left to answer.
        QCOMPARE(awaitTask(later.read("auth.access_token")),
                 deleted ? std::optional<QString>() : std::optional<QString>("new-token"));
    }

    // A keyring that never answers costs one wait per process, not one per call: QtKeychain
    // queues its jobs, so every later one would wait behind the first.
    void silentKeyringIsWaitedForOnce() {
        auto timers = std::make_shared<testsupport::ManualTimerSource>();
        auto keyring = std::make_shared<KeyringState>(timers);
        auto store = std::make_shared<SlowSecureStore>();
        store->mode = SlowSecureStore::Mode::silent;
        const auto storage = std::make_shared<SafeSecureStorage>(store, m_prefs.get(), keyring);

        // QCoro tasks start running when called, so the write is already waiting for the keyring
        // when time moves. Awaiting it before the advance would hang, since manual time stands
        // still.
        auto writing = storage->write("auth.access_token", "tok-SECRET-1");
        // The bound is 8000 ms: at 7999 nothing may have fallen back yet, and the single
        // millisecond added below completes the write.
        timers->advance(std::chrono::milliseconds(7999));
        // Runs the event loop for a moment, so that a fallback made too early would have the
        // chance to show up.
        QTest::qWait(20);
        QVERIFY(!m_prefs->contains("auth.access_token"));
        timers->advance(std::chrono::milliseconds(1));
        // A QCoro task can be moved but not copied, hence the move.
        awaitTask(std::move(writing));
        QCOMPARE(m_prefs->value("auth.access_token").toString(), QString("tok-SECRET-1"));
        QVERIFY(keyring->isUnavailable());

        // Everything after goes straight to the preferences, without a single wait.
        awaitTask(storage->write("auth.refresh_token", "ref-SECRET-2"));
        QCOMPARE(awaitTask(storage->read("auth.access_token")),
                 std::optional<QString>("tok-SECRET-1"));
        awaitTask(storage->remove("auth.access_token"));
        QCOMPARE(awaitTask(storage->read("auth.access_token")), std::optional<QString>());
        // Two writes, two reads and a remove have been asked for by now; only the first write
        // reached the keyring.
        QCOMPARE(store->calls, 1);
        // The biometric password still never lands in the plain file.
        const CredentialStore credentials(storage, storage->secureOnly());
        // The secure-only side has no fallback: with the keyring given up on, the write throws
        // instead of storing the password elsewhere.
        QVERIFY_THROWS_EXCEPTION(
            SecureStorageException,
            awaitTask(credentials.write(StoredCredential{"ana@x.es", "pw-SECRET-3"})));
        QVERIFY(!m_prefs->contains(CredentialStore::kCredential));
        QCOMPARE(int(std::count_if(g_log.cbegin(), g_log.cend(),
                                   [](const QString& l) { return l.contains("unavailable for"); })),
                 1);
        // The stored test values carry the word SECRET, so one search covers them all.
        for (const QString& line : g_log) {
            QVERIFY2(!line.contains("SECRET"), qPrintable(line));
        }
    }

    // The keyring answers after the time-out: the value is in the keyring after all, so no
    // plaintext copy stays behind, and the keyring is used again.
    void lateAnswerLeavesNoPlaintextCopy() {
        auto timers = std::make_shared<testsupport::ManualTimerSource>();
        auto keyring = std::make_shared<KeyringState>(timers);
        auto store = std::make_shared<SlowSecureStore>();
        store->mode = SlowSecureStore::Mode::late;
        const auto storage = std::make_shared<SafeSecureStorage>(store, m_prefs.get(), keyring);

        auto writing = storage->write("auth.refresh_token", "ref-SECRET-1");
        // Moves time by exactly the default answer wait, which makes the write give up on the
        // keyring and land in the preferences.
        timers->advance(KeyringState::Waits{}.answer);
        awaitTask(std::move(writing));
        QCOMPARE(m_prefs->value("auth.refresh_token").toString(), QString("ref-SECRET-1"));

        store->release();
        // The clean-up runs after the write has already returned, so there is no task to await and
        // the check has to poll.
        QTRY_VERIFY(!m_prefs->contains("auth.refresh_token"));
        QCOMPARE(store->items.value("auth.refresh_token"), QString("ref-SECRET-1"));
        QFile file(m_prefs->fileName());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(!file.readAll().contains("SECRET"));
        store->mode = SlowSecureStore::Mode::prompt;
        // The preferences no longer hold the key, so this value can only come from the keyring.
        QCOMPARE(awaitTask(storage->read("auth.refresh_token")),
                 std::optional<QString>("ref-SECRET-1"));
    }

    // While someone waits for the user (an interactive sign-in), a keyring prompt gets the time
    // it needs and the UI hears that the keyring is asking; nothing falls back meanwhile.
    void signInWaitsForTheKeyringPrompt() {
        auto timers = std::make_shared<testsupport::ManualTimerSource>();
        auto keyring = std::make_shared<KeyringState>(timers);
        // Counts both directions of the change: one signal when the prompt hint is due, a second
        // when the keyring has answered.
        QSignalSpy asking(keyring.get(), &KeyringState::askingUserChanged);
        auto store = std::make_shared<SlowSecureStore>();
        store->mode = SlowSecureStore::Mode::late;
        const auto storage = std::make_shared<SafeSecureStorage>(store, m_prefs.get(), keyring);

        // Kept in a variable so that it lives until the end of the test, across the whole write
        // below.
        const auto patience = keyring->waitForUser();
        auto writing = storage->write("auth.access_token", "tok-SECRET-1");
        timers->advance(keyring->waits().promptHint);
        QCOMPARE(asking.count(), 1);
        QVERIFY(keyring->isAskingUser());
        timers->advance(std::chrono::seconds(60)); // far past the ordinary bound
        QTest::qWait(20);
        QVERIFY(!m_prefs->contains("auth.access_token"));
        QVERIFY(!keyring->isUnavailable());

        store->release();
        awaitTask(std::move(writing));
        QCOMPARE(store->items.value("auth.access_token"), QString("tok-SECRET-1"));
        QVERIFY(!m_prefs->contains("auth.access_token"));
        QVERIFY(!keyring->isAskingUser());
        QCOMPARE(asking.count(), 2);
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
        // The write never reached the keyring items, so the keyring now answers NotFound and the
        // value has to come from the preferences.
        QCOMPARE(awaitTask(m_storage->read("auth.access_token")),
                 std::optional<QString>("tok-SECRET-1"));
        for (const QString& line : g_log) {
            QVERIFY2(!line.contains("SECRET"), qPrintable(line));
        }
        // The log gives the length in place of the value: "tok-SECRET-1" has 12 characters.
        QVERIFY(
            g_log.contains("[SafeSecureStorage] read[auth.access_token] → SharedPrefs (len=12)"));
    }

    // OtherError is not a reason to fall back: the read gives nothing although the preferences
    // hold a value, the write throws, and the stored fallback stays as it was.
    void otherErrors() {
        m_prefs->setValue("k", "fallback");
        m_secure->failWith = Status::OtherError;
        QCOMPARE(awaitTask(m_storage->read("k")), std::optional<QString>());
        QVERIFY_THROWS_EXCEPTION(SecureStorageException, awaitTask(m_storage->write("k", "v")));
        QCOMPARE(m_prefs->value("k").toString(), QString("fallback"));
    }

    // The refused delete still clears the preferences; the keyring entry can only go with the
    // second delete, when the keyring accepts it.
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
        // A full session takes four keyring entries; without an expiry the expiry key is left out,
        // as the next test shows.
        QCOMPARE(m_secure->items.size(), 4);
        const auto session = awaitTask(store.read());
        QVERIFY(session);
        QCOMPARE(session->user.email, QString("e@x.es"));
        QVERIFY(session->expiresAt);

        // Breaking one entry makes the whole session unreadable, and the failed read must clear
        // the other three as well, so no half session is left.
        m_secure->items.insert(AuthStorage::kUser, "not json");
        QVERIFY(!awaitTask(store.read()));
        QVERIFY(m_secure->items.isEmpty());
    }

    void sessionWithoutExpiryAndPartialSets() {
        const AuthStorage store(m_storage);
        awaitTask(store.save(LoginResponse{AuthTokens{"a", "r", std::nullopt}, AuthUser{}}));
        QVERIFY(!m_secure->items.contains(AuthStorage::kExpiresAt));
        QVERIFY(awaitTask(store.read()));
        // The expiry is optional but the refresh token is not: without it the remaining entries no
        // longer count as a session.
        m_secure->items.remove(AuthStorage::kRefreshToken);
        QVERIFY(!awaitTask(store.read()));
    }

    void deviceTokenSaveDropsObsoleteKeys() {
        m_secure->items.insert(DeviceTokenStore::kObsoleteAccessToken, "x");
        m_secure->items.insert(DeviceTokenStore::kObsoleteRefreshToken, "y");
        const DeviceTokenStore store(m_storage);
        // A fixed time with no milliseconds, so the comparison after the round trip does not
        // depend on how fractions of a second are stored.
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
        // An entry that cannot be parsed reads as "nothing stored" and is deleted by that same
        // read.
        m_secure->items.insert(CredentialStore::kCredential, "{broken");
        QVERIFY(!awaitTask(store.read()));
        QVERIFY(!m_secure->items.contains(CredentialStore::kCredential));

        // Seeds each legacy key, so the empty keyring after the purge shows that none was
        // forgotten.
        for (const char* legacy : CredentialStore::kLegacyKeys) {
            m_secure->items.insert(legacy, "old");
        }
        awaitTask(store.purgeLegacy());
        QVERIFY(m_secure->items.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TstSecureStorage)
#include "tst_secure_storage.moc"
