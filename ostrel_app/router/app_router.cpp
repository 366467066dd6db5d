/*
 * Turns a requested location into either one top-level page or a stack of entries in the current
 * tab. go, push and goTab lead to apply, which follows redirects, matches the route and rebuilds
 * or extends a stack; pop shortens the current one. Auth phase changes and the end of the splash
 * time call refresh, which tests the present location against the redirects again. Listeners hear
 * of a move through announce, after the new state is in place.
 */
#include "ostrel_app/router/app_router.h"

#include "ostrel_app/router/router_logging.h"

Q_LOGGING_CATEGORY(lcRouter, "ostrel.router")

namespace ostrel {

namespace {
// A redirect that leads to another redirect is followed this many times at most.
constexpr int kMaxRedirects = 5;
} // namespace

AppRouter::AppRouter(QObject* parent)
    : QObject(parent) {
    m_splashTimer.setSingleShot(true);
    connect(&m_splashTimer, &QTimer::timeout, this, [this] {
        m_splashDone = true;
        emit splashDoneChanged();
        refresh();
    });
}

void AppRouter::start() {
    if (m_started) {
        return;
    }
    m_started = true;
    m_splashTimer.start(m_splashMs);
    go(QString::fromLatin1(paths::kDashboard));
}

QString AppRouter::pattern() const {
    // The stack can be empty while a tab is still set: clearStacks emits stackChanged before
    // setTopLevel resets the tab.
    if (m_tab >= 0 && !m_stacks[m_tab].isEmpty()) {
        return m_stacks[m_tab].last().level.pattern;
    }
    return m_topLevel ? m_topLevel->pattern : QString();
}

QString AppRouter::page() const {
    if (m_tab >= 0 && !m_stacks[m_tab].isEmpty()) {
        return m_stacks[m_tab].last().level.page;
    }
    return m_topLevel ? m_topLevel->page : QString();
}

void AppRouter::setAuthState(AuthStateSource* auth) {
    if (auth == m_auth) {
        return;
    }
    if (m_auth) {
        disconnect(m_auth, nullptr, this, nullptr);
    }
    m_auth = auth;
    if (m_auth) {
        connect(m_auth, &AuthStateSource::phaseChanged, this, &AppRouter::refresh);
    }
    emit authStateChanged();
    refresh();
}

void AppRouter::setSplashMinimumMs(int ms) {
    if (ms == m_splashMs) {
        return;
    }
    // start() reads this once, so a later change does not alter a timer already running.
    m_splashMs = ms;
    emit splashMinimumMsChanged();
}

AuthPhase AppRouter::phase() const {
    return m_auth ? m_auth->phase() : AuthPhase::AuthLoading;
}

QString AppRouter::redirected(const QString& location) const {
    QString target = location;
    // The last pass has to find nothing left to follow: four redirects in a row settle quietly,
    // while a fifth is taken and then logged as a loop.
    for (int i = 0; i < kMaxRedirects; ++i) {
        const auto next = redirectFor(target, phase(), m_splashDone);
        if (!next || *next == target) {
            return target;
        }
        target = *next;
    }
    qCWarning(lcRouter) << "[Router] redirect loop from" << locationPath(location);
    return target;
}

void AppRouter::go(const QString& location) {
    apply(location, false);
}

void AppRouter::push(const QString& location) {
    apply(location, true);
}

void AppRouter::apply(const QString& requested, bool pushing) {
    const QString target = redirected(requested);
    const auto match = matchLocation(target);
    if (!match || match->tab < 0) {
        setTopLevel(target, match);
        return;
    }
    if (m_tab < 0) {
        // Entering the shell builds it anew.
        clearStacks();
    }
    // A push adds only the deepest level, on the tab now shown, even if the route belongs to
    // another tab. A redirected push, or one made outside the shell, is handled like go and builds
    // all levels.
    if (pushing && target == requested && m_tab >= 0) {
        auto& stack = m_stacks[m_tab];
        stack.append({m_nextKey++, match->top()});
        m_location = target;
        emit stackChanged(m_tab);
        announce();
        return;
    }
    const int tab = match->tab;
    auto& stack = m_stacks[tab];
    int keep = 0;
    // Entries shared with the new route keep their keys; the rest are replaced. With /a and /a/b
    // on the stack, going to /a/c keeps /a and gives /a/c a new key, while going to /a just drops
    // /a/b.
    while (keep < stack.size() && keep < match->levels.size() &&
           stack[keep].level.location == match->levels[keep].location) {
        ++keep;
    }
    stack.resize(keep);
    for (int i = keep; i < match->levels.size(); ++i) {
        stack.append({m_nextKey++, match->levels[i]});
    }
    m_topLevel.reset();
    m_tab = tab;
    m_location = target;
    emit stackChanged(tab);
    announce();
}

void AppRouter::setTopLevel(const QString& location, const std::optional<RouteMatch>& match) {
    clearStacks();
    m_tab = -1;
    m_location = location;
    if (match) {
        m_topLevel = match->top();
    } else {
        qCWarning(lcRouter) << "[Router] unknown location" << locationPath(location);
        m_topLevel.reset();
    }
    announce();
}

bool AppRouter::pop() {
    // A tab's first entry is never popped; false tells the caller that nothing was left to go back
    // to.
    if (m_tab < 0 || m_stacks[m_tab].size() < 2) {
        return false;
    }
    auto& stack = m_stacks[m_tab];
    stack.removeLast();
    m_location = stack.last().level.location;
    emit stackChanged(m_tab);
    announce();
    return true;
}

void AppRouter::goTab(const QString& path) {
    if (m_location == path) {
        emit revalidateRequested();
    }
    go(path);
}

void AppRouter::refresh() {
    if (!m_started) {
        return;
    }
    const QString target = redirected(m_location);
    // Without a redirect the stack is left alone, as go would rebuild it from the route and could
    // drop pushed entries.
    if (target != m_location) {
        go(target);
    }
}

QVariantList AppRouter::stack(int tab) const {
    QVariantList out;
    if (tab < 0 || tab >= int(m_stacks.size())) {
        return out;
    }
    for (const Entry& e : m_stacks[tab]) {
        out.append(QVariantMap{{"key", e.key},
                               {"pattern", e.level.pattern},
                               {"location", e.level.location},
                               {"page", e.level.page},
                               {"params", e.level.params}});
    }
    return out;
}

int AppRouter::stackDepth(int tab) const {
    return tab >= 0 && tab < int(m_stacks.size()) ? int(m_stacks[tab].size()) : 0;
}

void AppRouter::clearStacks() {
    for (int tab = 0; tab < int(m_stacks.size()); ++tab) {
        if (!m_stacks[tab].isEmpty()) {
            m_stacks[tab].clear();
            emit stackChanged(tab);
        }
    }
}

void AppRouter::announce() {
    emit locationChanged();
    // An unknown location has depth 0, so it emits locationChanged but not navigated.
    const int depth = m_tab >= 0 ? stackDepth(m_tab) : (m_topLevel ? 1 : 0);
    if (depth > 0) {
        emit navigated(pattern(), depth);
    }
}

} // namespace ostrel
