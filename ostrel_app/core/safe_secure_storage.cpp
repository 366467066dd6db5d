/*
 * Keeps secrets in the platform keychain and falls back to a QSettings file when the keychain
 * refuses or stays silent. A call goes from SafeSecureStorage through BoundedSecureStore, which
 * races it against a timer, to the wrapped store; KeychainSecureStore turns it into one QtKeychain
 * job. Stores that share a KeyringState also share its verdict: after one missed deadline later
 * calls fail at once, until a late answer clears that. A mark per key in the same QSettings
 * decides whether the keychain's copy still counts, so it may be cleared only once the keychain
 * has dropped or replaced that copy.
 */
#include "ostrel_app/core/safe_secure_storage.h"

#include <QCoreApplication>
#include <QCoro/QCoroSignal>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSettings>
#include <qt6keychain/keychain.h>

#include <coroutine>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcSecureStorage, "ostrel.secure_storage")

namespace {

const char* kTag = "[SafeSecureStorage]";

// Does not yield OtherError, so the branches of SafeSecureStorage that handle it are reached only
// with another kind of SecureStore.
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
    // The job must survive its own finished signal, because error() and textData() are read after
    // the coroutine resumes. Both exits below therefore arrange the deletion themselves.
    job->setAutoDelete(false);
    QPointer<QKeychain::Job> guard(job);
    job->start();
    const auto finished = co_await qCoro(job, &QKeychain::Job::finished, timeout);
    SecureStoreResult result;
    // An empty `finished` means the timeout won; a null guard means the job was destroyed during
    // the wait, and then it must not be touched.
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
    // Only the read job has textData(), so the branch has to vanish at compile time for the write
    // and delete jobs.
    if constexpr (std::is_same_v<JobT, QKeychain::ReadPasswordJob>) {
        if (result.status == SecureStoreResult::Status::Ok) {
            result.value = job->textData();
        }
    }
    job->deleteLater();
    co_return result;
}

// Counts UTF-8 bytes, not characters: "é" gives 2. An empty string gives 0, while a missing value
// gives "null", so the log tells the two apart.
QString lengthText(const std::optional<QString>& value) {
    return value ? QString::number(value->toUtf8().size()) : QStringLiteral("null");
}

SecureStoreResult platformError(const QString& code, const QString& details) {
    return SecureStoreResult{SecureStoreResult::Status::PlatformError, {}, code, details};
}

// Carries the PlatformError status, so SafeSecureStorage takes the same fallback path as after a
// real refusal.
SecureStoreResult unavailable() {
    return platformError(QStringLiteral("unavailable"),
                         QStringLiteral("no answer from the secret service earlier"));
}

// One bounded call: the first of its answer and its deadline settles it.
struct Race {
    std::shared_ptr<KeyringState> state;
    bool settled = false;
    // True from this race's beginAsking() until settle() calls endAsking(), so each race gives
    // back exactly the one count it took.
    bool asking = false;
    SecureStoreResult result;
    // The suspended bounded() call; empty until it suspends and again once settle() has taken it.
    std::coroutine_handle<> waiter;
    std::unique_ptr<ScheduledCall> deadline;
    std::unique_ptr<ScheduledCall> hint;
    // Hears an answer that arrives after the race was settled; may be empty.
    std::function<void(const SecureStoreResult&)> late;
};

// The answer and the deadline both end here. The first one stores its result and wakes the waiter;
// a second call changes nothing.
void settle(const std::shared_ptr<Race>& race, SecureStoreResult result) {
    if (race->settled) {
        return;
    }
    race->settled = true;
    race->result = std::move(result);
    // Cancels both timers. When the deadline itself led here, this destroys its handle from within
    // its own callback, so a ScheduledCall has to tolerate that.
    race->deadline.reset();
    race->hint.reset();
    if (race->asking) {
        race->asking = false;
        race->state->endAsking();
    }
    // Taken and emptied in one step, so the coroutine cannot be resumed twice. It is null when the
    // answer came before bounded() suspended, and then there is nobody to wake.
    if (const auto waiter = std::exchange(race->waiter, {})) {
        // From the event loop, not from inside whatever settled it.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [waiter] { waiter.resume(); }, Qt::QueuedConnection);
    }
}

struct RaceAwaiter {
    std::shared_ptr<Race> race;
    // A race that is already settled must not suspend: settle() has run by then and would not
    // resume the waiter.
    bool await_ready() const noexcept { return race->settled; }
    void await_suspend(std::coroutine_handle<> awaiting) { race->waiter = awaiting; }
    void await_resume() const noexcept {}
};

// Runs the store's call to its end, even after the race was lost to the deadline.
QCoro::Task<> answer(QCoro::Task<SecureStoreResult> call, std::shared_ptr<Race> race) {
    SecureStoreResult result;
    // Nobody awaits this task, so an escaping exception would be lost and the caller would learn
    // nothing before the deadline.
    try {
        result = co_await std::move(call);
    } catch (...) {
        result = platformError(QStringLiteral("exception"), QStringLiteral("the store failed"));
    }
    if (!race->settled) {
        settle(race, std::move(result));
        co_return;
    }
    // The deadline has already marked the keyring unavailable. NotFound proves as well as Ok that
    // it answers; an error proves nothing, so the mark stays.
    if (result.status == SecureStoreResult::Status::Ok ||
        result.status == SecureStoreResult::Status::NotFound) {
        race->state->markAvailable();
    }
    if (race->late) {
        race->late(result);
    }
}

// Owner-only before and after writing: the file may hold fallback secrets.
void syncOwnerOnly(QSettings& preferences) {
    // The first call makes the file private before sync() puts values into it; the second covers a
    // file that sync() created anew or replaced.
    restrictPreferencesFile(preferences);
    preferences.sync();
    restrictPreferencesFile(preferences);
}

} // namespace

KeyringState::KeyringState(std::shared_ptr<TimerSource> timers, Waits waits, QObject* parent)
    : QObject(parent)
    , m_timers(timers ? std::move(timers) : std::make_shared<QtTimerSource>())
    , m_waits(waits) {}

// Created on first use and then shared, so one silent call spares every storage that uses this
// state the same wait.
std::shared_ptr<KeyringState> KeyringState::process() {
    static const std::shared_ptr<KeyringState> state = std::make_shared<KeyringState>();
    return state;
}

// Acts only on the change, so several calls that time out together give one warning. After
// markAvailable() the next failure warns again.
void KeyringState::markUnavailable(const QString& why) {
    if (m_unavailable) {
        return;
    }
    m_unavailable = true;
    qCWarning(lcSecureStorage).noquote()
        << kTag
        << QStringLiteral("keychain unavailable for the rest of this run (%1); the preferences "
                          "file stands in")
               .arg(why);
}

void KeyringState::markAvailable() {
    if (!m_unavailable) {
        return;
    }
    m_unavailable = false;
    qCInfo(lcSecureStorage).noquote() << kTag << QStringLiteral("keychain answered again");
}

// The token points to nothing and exists for its deleter, which shared_ptr runs even for a null
// pointer. Copies of one token count once; two separate calls raise m_patience to 2, and calls
// stay patient until both tokens are gone. The QPointer lets a token outlive this object.
std::shared_ptr<void> KeyringState::waitForUser() {
    ++m_patience;
    QPointer<KeyringState> self(this);
    return std::shared_ptr<void>(nullptr, [self](void*) {
        if (self) {
            --self->m_patience;
        }
    });
}

void KeyringState::beginAsking() {
    // Signals only the step from 0 to 1. With two overlapping prompts the count goes 0, 1, 2, 1,
    // 0, and listeners hear true once and false once.
    if (m_asking++ == 0) {
        emit askingUserChanged(true);
    }
}

void KeyringState::endAsking() {
    // The first test keeps an unmatched call from taking the count below zero, after which the
    // next prompt would go unannounced.
    if (m_asking > 0 && --m_asking == 0) {
        emit askingUserChanged(false);
    }
}

BoundedSecureStore::BoundedSecureStore(std::shared_ptr<SecureStore> inner,
                                       std::shared_ptr<KeyringState> state, LateWrite lateWrite)
    : m_inner(std::move(inner))
    , m_state(std::move(state))
    , m_lateWrite(std::move(lateWrite)) {}

// Checked before a call is made: it would only queue behind the call that got no answer.
QCoro::Task<SecureStoreResult> BoundedSecureStore::read(QString key) {
    if (m_state->isUnavailable()) {
        co_return unavailable();
    }
    // QCoro tasks start at once, so the store is already working when bounded() receives the call,
    // and may even have finished.
    auto call = m_inner->read(key);
    const std::function<void(const SecureStoreResult&)> none;
    auto waiting = bounded(QStringLiteral("read"), key, std::move(call), none);
    co_return co_await std::move(waiting);
}

QCoro::Task<SecureStoreResult> BoundedSecureStore::write(QString key, QString value) {
    if (m_state->isUnavailable()) {
        co_return unavailable();
    }
    std::function<void(const SecureStoreResult&)> late;
    if (m_lateWrite) {
        // Holds copies of the hook, key and value, because it can run long after write() has
        // returned. It passes on only Ok: after a late refusal the fallback copy is still needed.
        late = [hook = m_lateWrite, key, value](const SecureStoreResult& result) {
            if (result.status == SecureStoreResult::Status::Ok) {
                hook(key, value);
            }
        };
    }
    auto call = m_inner->write(key, value);
    auto waiting = bounded(QStringLiteral("write"), key, std::move(call), std::move(late));
    co_return co_await std::move(waiting);
}

QCoro::Task<SecureStoreResult> BoundedSecureStore::remove(QString key) {
    if (m_state->isUnavailable()) {
        co_return unavailable();
    }
    auto call = m_inner->remove(key);
    const std::function<void(const SecureStoreResult&)> none;
    auto waiting = bounded(QStringLiteral("delete"), key, std::move(call), none);
    co_return co_await std::move(waiting);
}

// Waits for whichever comes first, the store's answer or the deadline. Losing to the deadline does
// not cancel the call: answer() keeps running, holds the race alive and reports the late result.
QCoro::Task<SecureStoreResult>
BoundedSecureStore::bounded(QString operation, QString key, QCoro::Task<SecureStoreResult> call,
                            std::function<void(const SecureStoreResult&)> late) {
    auto race = std::make_shared<Race>();
    race->state = m_state;
    race->late = std::move(late);
    // Read once per call: a token taken or dropped while the call is pending no longer changes its
    // limit. By default that is 5 minutes with a token and 8 seconds without.
    const bool patient = m_state->isWaitingForUser();
    // Runs up to the first real suspension. Dropping the returned task later does not stop the
    // coroutine.
    auto running = answer(std::move(call), race);
    Q_UNUSED(running);
    // A store that answered without suspending has settled the race already, so no timer is
    // started.
    if (!race->settled) {
        const KeyringState::Waits& waits = m_state->waits();
        // The race owns its timers, so their callbacks hold it weakly; a strong pointer would
        // close an ownership cycle.
        const std::weak_ptr<Race> weak = race;
        const auto limit = patient ? waits.userAnswer : waits.answer;
        race->deadline = m_state->timers().callAfter(limit, [weak, operation, key, limit] {
            if (const auto lost = weak.lock()) {
                // Marked before the waiter is woken, so whatever the caller does next already sees
                // the keyring as unavailable. The log shows whole seconds: a limit of 8000 ms
                // gives 8.
                lost->state->markUnavailable(QStringLiteral("%1[%2] got no answer in %3 s")
                                                 .arg(operation, key)
                                                 .arg(limit.count() / 1000));
                settle(lost, platformError(QStringLiteral("timeout"),
                                           QStringLiteral("no answer from the secret service")));
            }
        });
        // Only a patient call can look like a prompt. If it is still open after promptHint (1500
        // ms by default), it counts as asking until settle() takes that back.
        if (patient) {
            race->hint = m_state->timers().callAfter(waits.promptHint, [weak] {
                if (const auto waiting = weak.lock(); waiting && !waiting->settled) {
                    waiting->asking = true;
                    waiting->state->beginAsking();
                }
            });
        }
        RaceAwaiter settled{race};
        co_await settled;
    }
    const SecureStoreResult result = race->result; // a copy: the race may outlive this call
    co_return result;
}

KeychainSecureStore::KeychainSecureStore(QString service, std::chrono::milliseconds timeout)
    : m_service(std::move(service))
    , m_timeout(timeout) {}

QCoro::Task<SecureStoreResult> KeychainSecureStore::read(QString key) {
    // Created without a parent: runJob() takes charge of the job and its deletion.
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
    // open() creates the file but not its missing directories.
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QByteArray native = QFile::encodeName(path);
    // Without O_TRUNC existing content stays. The mode given here applies only to a newly created
    // file, hence the fchmod() for one that already exists.
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::fchmod(fd, 0600);
        ::close(fd);
    }
}

SafeSecureStorage::SafeSecureStorage(std::shared_ptr<SecureStore> secure, QSettings* preferences,
                                     std::shared_ptr<KeyringState> keyring)
    : m_keyring(keyring ? std::move(keyring) : KeyringState::process())
    , m_preferences(preferences) {
    // A write that timed out and reached the keyring after all leaves no copy behind, unless
    // a newer value went to the fallback meanwhile.
    QPointer<QSettings> prefs(preferences);
    // The hook can fire after this storage is gone, so it captures the preferences through a
    // QPointer and uses nothing of `this`.
    m_secure = std::make_shared<BoundedSecureStore>(
        std::move(secure), m_keyring, [prefs](const QString& key, const QString& value) {
            // Say writing "A" times out and goes to the fallback, then "B" follows it there. A
            // late success for "A" finds "B", so both "B" and its mark stay.
            if (prefs && prefs->contains(key) && prefs->value(key).toString() == value) {
                prefs->remove(key);
                prefs->remove(staleMark(key));
                syncOwnerOnly(*prefs);
                qCInfo(lcSecureStorage).noquote()
                    << kTag
                    << QStringLiteral(
                           "write[%1] → keychain answered late, SharedPrefs copy removed")
                           .arg(key);
            }
        });
}

void SafeSecureStorage::syncPreferences() const {
    syncOwnerOnly(*m_preferences);
}

// The prefix keeps the mark apart from the value, which lies under the bare key: "token" has its
// mark at "secure_storage_outdated/token".
QString SafeSecureStorage::staleMark(const QString& key) {
    return QStringLiteral("secure_storage_outdated/") + key;
}

bool SafeSecureStorage::isStale(const QString& key) const {
    return m_preferences->value(staleMark(key)).toBool();
}

void SafeSecureStorage::setStale(const QString& key, bool stale) const {
    if (stale) {
        m_preferences->setValue(staleMark(key), true);
    } else if (m_preferences->contains(staleMark(key))) {
        m_preferences->remove(staleMark(key));
    }
    // This sync also brings to disk the value that write() has just set or remove() has just
    // dropped, together with its mark.
    syncPreferences();
}

void SafeSecureStorage::dropFallbackCopy(const QString& key, const QString& why) const {
    if (!m_preferences->contains(key)) {
        return;
    }
    m_preferences->remove(key);
    syncPreferences();
    qCInfo(lcSecureStorage).noquote()
        << kTag << QStringLiteral("%1[%2] → SharedPrefs copy removed").arg(why, key);
}

QCoro::Task<std::optional<QString>> SafeSecureStorage::read(QString key) const {
    // With the mark set, the result comes from the preferences alone, whatever the keyring says.
    // After a refused remove() there is no value there, so the key reads as absent.
    if (isStale(key)) {
        // The keyring's copy is older than the preferences' (a delete or a write did not reach
        // it): it must not come back. Once the keyring answers, it loses that copy, and a value
        // kept in the preferences moves into it.
        std::optional<QString> fallback;
        if (const QVariant stored = m_preferences->value(key); stored.isValid()) {
            fallback = stored.toString();
        }
        const SecureStoreResult dropped = co_await m_secure->remove(key);
        if (dropped.status == SecureStoreResult::Status::Ok ||
            dropped.status == SecureStoreResult::Status::NotFound) {
            // Cleared only after the keyring lost its old copy; otherwise the mark stays and the
            // next read tries the delete again. From here on an unmarked read finds nothing in the
            // keyring and still reaches the preferences, even if the move below fails.
            setStale(key, false);
            if (fallback) {
                const SecureStoreResult moved = co_await m_secure->write(key, *fallback);
                // Another write may have changed the preferences during the wait. Only the very
                // value that was moved may be dropped.
                if (moved.status == SecureStoreResult::Status::Ok &&
                    m_preferences->value(key).toString() == *fallback) {
                    dropFallbackCopy(key, QStringLiteral("read"));
                }
            }
        }
        qCInfo(lcSecureStorage).noquote()
            << kTag << QStringLiteral("read[%1] → keychain copy outdated").arg(key);
        qCInfo(lcSecureStorage).noquote()
            << kTag
            << QStringLiteral("read[%1] → SharedPrefs (len=%2)").arg(key, lengthText(fallback));
        co_return fallback;
    }
    const SecureStoreResult secure = co_await m_secure->read(key);
    switch (secure.status) {
    case SecureStoreResult::Status::Ok:
        qCInfo(lcSecureStorage).noquote() << kTag
                                          << QStringLiteral("read[%1] → keychain (len=%2)")
                                                 .arg(key)
                                                 .arg(secure.value.toUtf8().size());
        // The keyring's value wins; a plaintext copy left by an older run must not stay.
        dropFallbackCopy(key, QStringLiteral("read"));
        co_return secure.value;
    case SecureStoreResult::Status::PlatformError:
        qCInfo(lcSecureStorage).noquote()
            << kTag
            << QStringLiteral("read[%1] → keychain unavailable, trying SharedPrefs (code=%2 "
                              "details=%3)")
                   .arg(key, secure.code, secure.details);
        [[fallthrough]];
    // NotFound has to look in the preferences too: a value whose move into the keyring failed lies
    // there without a mark.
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
    // Unlike write() and remove(), a read does not throw here. The caller gets the same nullopt as
    // for an absent key, and the preferences are not consulted.
    qCWarning(lcSecureStorage).noquote()
        << kTag << QStringLiteral("read[%1] → non-Platform error: %2").arg(key, secure.details);
    co_return std::nullopt;
}

QCoro::Task<> SafeSecureStorage::write(QString key, QString value) const {
    const SecureStoreResult secure = co_await m_secure->write(key, value);
    if (secure.status == SecureStoreResult::Status::Ok) {
        qCInfo(lcSecureStorage).noquote()
            << kTag << QStringLiteral("write[%1] → keychain OK").arg(key);
        // The mark goes before the copy. Should the app end in between, the next read takes the
        // keyring's value and drops the copy. The other way round, a leftover mark would make that
        // read delete the new value from the keyring.
        setStale(key, false);
        dropFallbackCopy(key, QStringLiteral("write"));
        co_return;
    }
    // Any other failure, NotFound included, throws before the preferences are touched, so an
    // earlier fallback copy and its mark stay as they were.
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
    // Not yet synced: setStale() below writes the value and the mark out together.
    m_preferences->setValue(key, value);
    // Whatever the keyring holds for this key is older now.
    setStale(key, true);
    qCInfo(lcSecureStorage).noquote()
        << kTag << QStringLiteral("write[%1] → SharedPrefs fallback (keychain=false)").arg(key);
}

QCoro::Task<> SafeSecureStorage::remove(QString key) const {
    // The preferences first, with a note that the keyring's copy is gone for us: should the
    // keyring not answer (or the app end while it waits) the value still never comes back.
    m_preferences->remove(key);
    setStale(key, true);
    const SecureStoreResult secure = co_await m_secure->remove(key);
    // Throwing leaves the mark set, so the deleted value stays hidden from read() even though the
    // keyring may still hold it.
    if (secure.status == SecureStoreResult::Status::OtherError) {
        qCWarning(lcSecureStorage).noquote()
            << kTag
            << QStringLiteral("delete[%1] → non-Platform error: %2").arg(key, secure.details);
        throw SecureStorageException("secure storage delete failed: " +
                                     secure.details.toStdString());
    }
    // NotFound is a success here, since the keyring has no copy that could come back.
    const bool ok = secure.status == SecureStoreResult::Status::Ok ||
                    secure.status == SecureStoreResult::Status::NotFound;
    qCInfo(lcSecureStorage).noquote()
        << kTag
        << QStringLiteral("delete[%1] → %2")
               .arg(key, ok ? QStringLiteral("keychain OK") : QStringLiteral("keychain rejected"));
    // After a refusal the mark stays, and the next read() of this key repeats the delete.
    if (ok) {
        setStale(key, false);
    }
    qCInfo(lcSecureStorage).noquote()
        << kTag << QStringLiteral("delete[%1] → SharedPrefs fallback").arg(key);
}
