#pragma once

#include <QObject>

namespace ostrel {

// The three session states the router cares about.
enum class AuthPhase { AuthLoading, AuthLoggedOut, AuthLoggedIn };

// Where the router reads the session state. The session manager provides the real one; until
// then (and in tests) ManualAuthState stands in.
class AuthStateSource : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    virtual AuthPhase phase() const = 0;

signals:
    void phaseChanged();
};

// A session state set from outside: loading until told otherwise.
class ManualAuthState : public AuthStateSource {
    Q_OBJECT
    // 0 loading, 1 signed out, 2 signed in (for QML).
    Q_PROPERTY(int phaseValue READ phaseValue WRITE setPhaseValue NOTIFY phaseChanged)

public:
    using AuthStateSource::AuthStateSource;

    AuthPhase phase() const override { return m_phase; }
    void setPhase(AuthPhase phase) {
        if (phase != m_phase) {
            m_phase = phase;
            emit phaseChanged();
        }
    }
    int phaseValue() const { return static_cast<int>(m_phase); }
    void setPhaseValue(int value) { setPhase(static_cast<AuthPhase>(value)); }

private:
    AuthPhase m_phase = AuthPhase::AuthLoading;
};

} // namespace ostrel
