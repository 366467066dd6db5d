#pragma once

#include "ostrel_app/router/auth_state.h"
#include "ostrel_app/router/routes.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QVariantList>
#include <array>

namespace ostrel {

// The app's router: the current location, the redirect rule re-run on every navigation and
// whenever the session state or the splash minimum changes, and the shell's four navigation
// stacks (one per tab), which keep their pages while another tab is shown. QML renders it.
class AppRouter : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString location READ location NOTIFY locationChanged)
    Q_PROPERTY(QString pattern READ pattern NOTIFY locationChanged)
    Q_PROPERTY(bool inShell READ inShell NOTIFY locationChanged)
    Q_PROPERTY(int currentTab READ currentTab NOTIFY locationChanged)
    Q_PROPERTY(QString page READ page NOTIFY locationChanged)
    Q_PROPERTY(QString activeEntry READ activeEntry NOTIFY locationChanged)
    Q_PROPERTY(bool splashDone READ splashDone NOTIFY splashDoneChanged)
    Q_PROPERTY(ostrel::AuthStateSource* authState READ authState WRITE setAuthState NOTIFY
                   authStateChanged)
    Q_PROPERTY(int splashMinimumMs READ splashMinimumMs WRITE setSplashMinimumMs NOTIFY
                   splashMinimumMsChanged)

public:
    static constexpr int kSplashMinimumMs = 2400;

    explicit AppRouter(QObject* parent = nullptr);

    // Starts the splash minimum and opens "/" (which the redirect turns into the splash).
    void start();

    QString location() const { return m_location; }
    QString pattern() const;
    bool inShell() const { return m_tab >= 0; }
    int currentTab() const { return m_tab; }
    // The page component of the current location ("" when the location is unknown).
    QString page() const;
    QString activeEntry() const { return activeNavEntry(m_location); }
    bool splashDone() const { return m_splashDone; }
    AuthStateSource* authState() const { return m_auth; }
    void setAuthState(AuthStateSource* auth);
    int splashMinimumMs() const { return m_splashMs; }
    void setSplashMinimumMs(int ms);

    // Replaces the current location; in the shell, the target tab's stack becomes the
    // location's route chain, keeping the pages it already had in common.
    Q_INVOKABLE void go(const QString& location);
    // Opens a page on top of the current tab's stack.
    Q_INVOKABLE void push(const QString& location);
    // Closes the top page of the current tab's stack.
    Q_INVOKABLE bool pop();
    // The shell's tab switch: tapping the tab already shown asks the visible screens to
    // revalidate first; then navigates to `path`.
    Q_INVOKABLE void goTab(const QString& path);
    // The app came back to the foreground: visible screens should reload their data.
    Q_INVOKABLE void requestRevalidation() { emit revalidateRequested(); }
    // The component to load for a page name (see pageComponentUrl).
    Q_INVOKABLE QString pageUrl(const QString& page) const { return pageComponentUrl(page); }
    // Re-runs the redirect for the current location.
    Q_INVOKABLE void refresh();

    // A tab's stack for QML: [{ key, pattern, location, page, params }], bottom first.
    Q_INVOKABLE QVariantList stack(int tab) const;
    int stackDepth(int tab) const;

signals:
    void locationChanged();
    void stackChanged(int tab);
    void splashDoneChanged();
    void authStateChanged();
    void splashMinimumMsChanged();
    // The tab already shown was tapped again: visible screens should reload their data.
    void revalidateRequested();
    // After each navigation: the matched route pattern (never concrete ids) and stack depth.
    void navigated(const QString& pattern, int depth);

private:
    struct Entry {
        quint64 key;
        RouteLevel level;
    };

    AuthPhase phase() const;
    QString redirected(const QString& location) const;
    void apply(const QString& location, bool pushing);
    void setTopLevel(const QString& location, const std::optional<RouteMatch>& match);
    void clearStacks();
    void announce();

    QPointer<AuthStateSource> m_auth;
    QTimer m_splashTimer;
    int m_splashMs = kSplashMinimumMs;
    bool m_splashDone = false;
    bool m_started = false;
    QString m_location;
    int m_tab = -1;
    std::optional<RouteLevel> m_topLevel;
    std::array<QList<Entry>, 4> m_stacks;
    quint64 m_nextKey = 1;
};

} // namespace ostrel
