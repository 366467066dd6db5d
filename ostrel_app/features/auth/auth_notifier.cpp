/*
 * Holds the sign-in state and moves it between loading, signed in and signed out, keeping the
 * stored session in step. Construction starts restoring that session; later changes come from
 * sign-ins, sign-outs and token refreshes, which a timer or a rejected request can start. The
 * notifier may be destroyed or the session replaced during a wait, so the coroutines check a
 * QPointer and compare m_sessionGeneration before acting on a result. m_refreshing keeps a second
 * refresh from starting beside a running one, and refreshFinished wakes whoever waits for it.
 */
#include "ostrel_app/features/auth/auth_notifier.h"

#include "ostrel_app/features/auth/auth_api.h"
#include "ostrel_app/features/auth/auth_storage.h"

#include <QCoro/QCoroSignal>
#include <QPointer>

Q_LOGGING_CATEGORY(lcAuth, "ostrel.auth")

namespace {
// Fire-and-forget coroutines must not lose their exceptions silently.
QCoro::Task<> guarded(QCoro::Task<> task, const char* what) {
    try {
        co_await std::move(task);
    } catch (const std::exception& e) {
        // Only the type is logged, because the text of an exception may hold personal data; that
        // of TwoFactorRequiredException contains the e-mail address.
        qCWarning(lcAuth) << "[Auth]" << what << "failed:" << typeid(e).name();
    } catch (...) {
        qCWarning(lcAuth) << "[Auth]" << what << "failed";
    }
}
} // namespace

AuthNotifier::AuthNotifier(std::shared_ptr<AuthApi> api, std::shared_ptr<AuthStorage> storage,
                           std::shared_ptr<DeviceTokenStore> deviceTokens, Clock clock,
                           QObject* parent)
    : StateNotifier<AuthState>(AuthLoading{}, parent)
    , m_api(std::move(api))
    , m_storage(std::move(storage))
    , m_deviceTokens(std::move(deviceTokens))
    , m_clock(std::move(clock)) {
    m_refreshTimer.setSingleShot(true);
    m_refreshTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_refreshTimer, &QTimer::timeout, this, [this] {
        if (m_onRefreshTimer) {
            m_onRefreshTimer();
        }
    });
    // Nobody awaits this task, so the state stays AuthLoading until restore has an answer.
    guarded(restore(), "restore");
}

AuthNotifier::~AuthNotifier() {
    cancelTimer();
}

QDateTime AuthNotifier::now() const {
    return m_clock ? m_clock() : QDateTime::currentDateTimeUtc();
}

void AuthNotifier::changeState(AuthState next) {
    // The state is set before the signal, so a listener that reads it sees the new value.
    setState(std::move(next));
    emit stateChanged();
}

QCoro::Task<> AuthNotifier::restore() {
    QPointer<AuthNotifier> self(this);
    try {
        const auto stored = co_await m_storage->read();
        if (!self) {
            co_return;
        }
        if (!stored) {
            changeState(AuthLoggedOut{false});
            co_return;
        }
        const AuthTokens tokens{stored->accessToken, stored->refreshToken, stored->expiresAt};
        if (tokens.isExpired(now())) {
            // tryRefresh settles the state itself: signed in with new tokens, or signed out with
            // the storage cleared.
            co_await tryRefresh(stored->refreshToken, stored->user);
            co_return;
        }
        ++m_sessionGeneration;
        transitionToLoggedIn(stored->accessToken, stored->expiresAt, stored->refreshToken,
                             stored->user);
    } catch (...) {
        // Only a state that is still loading is replaced, so a sign-in completed during the wait
        // is not undone by a failed read.
        if (self && isLoading()) {
            changeState(AuthLoggedOut{false});
        }
    }
}

void AuthNotifier::transitionToLoggedIn(const QString& accessToken,
                                        std::optional<QDateTime> expiresAt,
                                        const QString& refreshToken, const AuthUser& user) {
    changeState(AuthLoggedIn{accessToken, refreshToken, user, expiresAt});
    scheduleProactiveRefresh(expiresAt, refreshToken, user);
}

void AuthNotifier::cancelTimer() {
    m_refreshTimer.stop();
    m_refreshDelayMs.reset();
    m_onRefreshTimer = nullptr;
}

// Any earlier timer is dropped first, so at most one refresh is pending. Without an expiry, or
// with one already past, none is scheduled.
void AuthNotifier::scheduleProactiveRefresh(std::optional<QDateTime> expiresAt,
                                            const QString& refreshToken, const AuthUser& user) {
    cancelTimer();
    if (!expiresAt) {
        return;
    }
    const qint64 remaining = now().msecsTo(expiresAt->toUTC());
    if (remaining <= 0) {
        return;
    }
    // With more than a minute left the refresh runs 30 seconds ahead: 3,600,000 ms gives
    // 3,570,000. A shorter life is halved, 40,000 ms giving 20,000, because taking off 30 seconds
    // could leave nothing or a negative delay.
    const qint64 delay = remaining > 60000 ? remaining - 30000 : remaining / 2;
    m_refreshDelayMs = delay;
    // The token and user of this moment are refreshed, not whatever the state holds later.
    m_onRefreshTimer = [this, refreshToken, user] {
        m_refreshDelayMs.reset();
        if (!m_refreshing) {
            guarded(tryRefresh(refreshToken, user), "proactive refresh");
        }
    };
    // QTimer takes an int, so the delay is capped at INT_MAX milliseconds, about 24.8 days. A
    // token that lives longer is simply refreshed earlier.
    m_refreshTimer.start(static_cast<int>(std::min<qint64>(delay, INT_MAX)));
}

std::optional<qint64> AuthNotifier::proactiveRefreshDelayMs() const {
    return m_refreshDelayMs;
}

void AuthNotifier::fireProactiveRefresh() {
    if (m_onRefreshTimer) {
        m_refreshTimer.stop();
        // The copy keeps the callback alive while it runs, since a refresh that ends at once
        // replaces m_onRefreshTimer through scheduleProactiveRefresh.
        auto callback = m_onRefreshTimer;
        callback();
    }
}

// Fetches new tokens, saves them and only then publishes them. It throws when the request or the
// save fails or when generation is no longer current, and its callers treat each of these as a
// failed refresh.
QCoro::Task<> AuthNotifier::refreshAndStore(QString refreshToken, AuthUser user,
                                            quint64 generation) {
    QPointer<AuthNotifier> self(this);
    const LoginResponse response = co_await m_api->refreshTokens(refreshToken);
    if (!self) {
        co_return;
    }
    // LoginResponse::fromJson gives an empty user when the reply has none; the known user is kept
    // then.
    const bool noUser =
        response.user.id.isEmpty() && response.user.name.isEmpty() && response.user.email.isEmpty();
    AuthUser nextUser = response.user;
    if (noUser) {
        nextUser = user;
    }
    nextUser = nextUser.inheritExternalProvider(user);
    if (generation != m_sessionGeneration) {
        // The session this refresh belonged to has ended meanwhile.
        throw std::runtime_error("session changed during refresh");
    }
    LoginResponse stored{response.tokens, nextUser};
    co_await m_storage->save(std::move(stored));
    // Checked again because the session can also end while the save is waiting; otherwise a
    // signed-out user would be signed in again.
    if (!self || generation != m_sessionGeneration) {
        throw std::runtime_error("session changed during refresh");
    }
    transitionToLoggedIn(response.tokens.accessToken, response.tokens.expiresAt,
                         response.tokens.refreshToken, nextUser);
}

// A failed refresh ends the session here: the storage is cleared and the state becomes signed out.
// tryRefreshSilently leaves that decision to its caller. The call returns at once if a refresh is
// already running.
QCoro::Task<> AuthNotifier::tryRefresh(QString refreshToken, AuthUser user) {
    if (m_refreshing) {
        co_return;
    }
    QPointer<AuthNotifier> self(this);
    m_refreshing = true;
    const quint64 generation = m_sessionGeneration;
    bool succeeded = false;
    try {
        co_await refreshAndStore(refreshToken, user, generation);
        succeeded = true;
    } catch (...) {
        succeeded = false;
    }
    if (!self) {
        co_return;
    }
    // If the generation has moved on, the failure belongs to an earlier session and must not clear
    // the storage of the present one.
    if (!succeeded && generation == m_sessionGeneration) {
        try {
            cancelTimer();
            co_await m_storage->clear();
        } catch (...) {
            // Even if the storage cannot be cleared, the user is signed out and the waiters are
            // woken before the exception goes on.
            if (self) {
                m_refreshing = false;
                ++m_sessionGeneration;
                changeState(AuthLoggedOut{false});
                emit refreshFinished(false);
            }
            throw;
        }
        if (!self) {
            co_return;
        }
        ++m_sessionGeneration;
        changeState(AuthLoggedOut{false});
    }
    // Cleared before the signal, so a waiter that resumes on it can start a refresh of its own.
    m_refreshing = false;
    emit refreshFinished(succeeded);
}

// Call this only while m_refreshing is set, since it waits for the next refreshFinished. A
// successful outcome still counts as false if the session has ended by then.
QCoro::Task<bool> AuthNotifier::waitForRunningRefresh() {
    QPointer<AuthNotifier> self(this);
    const auto outcome = co_await qCoro(this, &AuthNotifier::refreshFinished);
    co_return self&& outcome&& loggedIn();
}

QCoro::Task<bool> AuthNotifier::tryRefreshSilently() {
    const AuthLoggedIn* session = loggedIn();
    if (!session) {
        co_return false;
    }
    if (m_refreshing) {
        // One burst of 401s must not end a session whose refresh is succeeding.
        co_return co_await waitForRunningRefresh();
    }
    QPointer<AuthNotifier> self(this);
    m_refreshing = true;
    bool succeeded = false;
    try {
        // The arguments are taken by value, so session is not needed after the wait, when the
        // state it came from may have been replaced.
        co_await refreshAndStore(session->refreshToken, session->user, m_sessionGeneration);
        succeeded = true;
    } catch (...) {
        succeeded = false;
    }
    if (!self) {
        co_return false;
    }
    m_refreshing = false;
    emit refreshFinished(succeeded);
    co_return succeeded;
}

QCoro::Task<> AuthNotifier::handleUnauthorized() {
    if (!loggedIn()) {
        co_return;
    }
    QPointer<AuthNotifier> self(this);
    const quint64 generation = m_sessionGeneration;
    const bool refreshed = co_await tryRefreshSilently();
    // The comparison spares a session that began during the refresh: only the one whose request
    // was rejected is signed out as expired.
    if (self && !refreshed && loggedIn() && generation == m_sessionGeneration) {
        co_await logout(true);
    }
}

QCoro::Task<> AuthNotifier::login(QString email, QString password) {
    QPointer<AuthNotifier> self(this);
    // A failed sign-in throws to the caller and leaves the state and the storage as they were.
    const LoginResponse response = co_await m_api->signIn(email, password);
    if (!self) {
        co_return;
    }
    co_await adoptSession(response);
}

QCoro::Task<> AuthNotifier::adoptSession(LoginResponse response) {
    QPointer<AuthNotifier> self(this);
    co_await waitForClearing(); // an earlier sign-out's deletes must not hit the new session
    if (!self) {
        co_return;
    }
    // A sign-in is where a desktop may first ask for the keyring's password: give the user
    // the time to answer it.
    const auto patience = m_storage->waitForUser();
    // Saved before the state changes: if the save throws, the caller gets the exception and no
    // session is announced that was not stored.
    co_await m_storage->save(response);
    if (!self) {
        co_return;
    }
    // The new number makes a refresh still running for an earlier session fail its check in
    // refreshAndStore.
    ++m_sessionGeneration;
    transitionToLoggedIn(response.tokens.accessToken, response.tokens.expiresAt,
                         response.tokens.refreshToken, response.user);
}

QCoro::Task<> AuthNotifier::completeTwoFactorLogin(AuthTokens tokens, AuthUser user) {
    LoginResponse response{std::move(tokens), std::move(user)};
    co_await adoptSession(std::move(response));
}

QCoro::Task<bool> AuthNotifier::ensureValidSession() {
    const AuthLoggedIn* session = loggedIn();
    if (!session) {
        co_return false;
    }
    const AuthTokens tokens{session->accessToken, session->refreshToken, session->expiresAt};
    // While the token is good for more than the 30-second margin, no request is made.
    if (!tokens.isExpired(now())) {
        co_return true;
    }
    QPointer<AuthNotifier> self(this);
    co_await tryRefresh(session->refreshToken, session->user);
    co_return self&& loggedIn();
}

QCoro::Task<> AuthNotifier::logout(bool expired) {
    cancelTimer();
    m_refreshing = false;
    // Raised before anything else can run, so the result of a refresh still under way is
    // discarded.
    ++m_sessionGeneration;
    // The signed-out page comes at once; the stored session is removed behind it, so a keyring
    // that does not answer cannot hold the user on the signed-in page. The storage marks what
    // it could not delete, so nothing comes back at the next start.
    auto clearing = std::make_shared<StorageClearing>();
    // Set before the clean-up starts, so a sign-in that follows at once finds it in
    // waitForClearing.
    m_clearing = clearing;
    guarded(clearStored(expired, clearing), "sign-out clean-up");
    changeState(AuthLoggedOut{expired});
    co_return;
}

QCoro::Task<> AuthNotifier::clearStored(bool expired, std::shared_ptr<StorageClearing> clearing) {
    // Kept by this frame: the notifier may go while the keyring is slow.
    const auto storage = m_storage;
    // An expired session keeps its device tokens; only a sign-out with expired false removes them
    // as well.
    const auto deviceTokens = expired ? nullptr : m_deviceTokens;
    try {
        co_await storage->clear();
        if (deviceTokens) {
            co_await deviceTokens->clear();
        }
    } catch (...) {
        // Finished on failure too, or the next sign-in would wait in adoptSession without end.
        clearing->finish();
        throw;
    }
    clearing->finish();
}

QCoro::Task<> AuthNotifier::waitForClearing() {
    // The local copy keeps the object alive during the wait, as another sign-out may replace
    // m_clearing. done is checked first because a signal already sent would not come again.
    const auto clearing = m_clearing;
    if (clearing && !clearing->done) {
        co_await qCoro(clearing.get(), &StorageClearing::finished);
    }
}

void AuthNotifier::updateUserName(const QString& name) {
    const AuthLoggedIn* session = loggedIn();
    if (!session) {
        return;
    }
    AuthLoggedIn next = *session;
    next.user.name = name;
    changeState(next);
    // The new name shows at once and is stored behind it; a failed save is only logged.
    guarded(m_storage->saveUser(next.user), "save user");
}
