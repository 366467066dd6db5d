#pragma once

#include "ostrel_app/core/loading_overlay_provider.h"
#include "ostrel_app/core/providers/provider.h"
#include "ostrel_app/router/app_router.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <vector>

class QQmlEngine;
class QJSEngine;
class KeyringState;

namespace ostrel {

// The signed-in user as the root view and the shell show it.
class SessionUser {
    Q_GADGET
    QML_VALUE_TYPE(sessionUser)
    Q_PROPERTY(bool signedIn MEMBER signedIn)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString email MEMBER email)

public:
    bool signedIn = false;
    QString name;
    QString email;

    bool operator==(const SessionUser&) const = default;
};

// The one way from QML to the app: what the entry built for this engine (the provider
// container, the router, the busy overlay), the signed-in user, the UI language and sign-out.
// The entry calls provide() before loading any QML; view models find their container here.
class AppContext : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(ostrel::AppRouter* router READ router CONSTANT)
    Q_PROPERTY(ostrel::LoadingOverlayNotifier* loadingOverlay READ loadingOverlay CONSTANT)
    Q_PROPERTY(ostrel::SessionUser user READ user NOTIFY userChanged)
    Q_PROPERTY(QString languageCode READ languageCode NOTIFY languageCodeChanged)
    // The system keyring is most likely showing a prompt the app waits for (the busy overlay
    // is up and says so).
    Q_PROPERTY(bool keyringAsking READ keyringAsking NOTIFY keyringAskingChanged)

public:
    // Makes the container the one of every page loaded in this engine. The context lives as
    // long as the engine; the container must outlive the engine's objects.
    static AppContext* provide(QQmlEngine& engine, ProviderContainer& container);
    // The context of an engine, or null when none was provided.
    static AppContext* of(const QQmlEngine* engine);
    // The QML singleton factory.
    static AppContext* create(QQmlEngine* qmlEngine, QJSEngine* jsEngine);

    ~AppContext() override;

    ProviderContainer* container() const { return m_container; }
    // The root view's reads: the first one starts the router, the user and the account-language
    // sync (pages loaded on their own, in tests, get none of them).
    AppRouter* router();
    LoadingOverlayNotifier* loadingOverlay();
    SessionUser user();
    // "en" or "es"; the UI catalogue follows it.
    QString languageCode() const { return m_languageCode; }
    bool keyringAsking();

    // Switches between English and Spanish; the choice is kept in the preferences.
    Q_INVOKABLE void toggleLanguage();
    // Ends the session (after the top bar's confirmation); the router then shows the sign-in.
    Q_INVOKABLE void signOut();

signals:
    void userChanged();
    void languageCodeChanged();
    void keyringAskingChanged();

private:
    AppContext(QQmlEngine& engine, ProviderContainer& container);

    void watchRoot();

    template <typename P>
    void watch(const P& provider, std::function<void(const typename P::Value&)> onChange) {
        m_subscriptions.push_back(m_container->listen(provider, std::move(onChange), true));
    }

    const QQmlEngine* m_engineKey; // only compared, never dereferenced
    QPointer<ProviderContainer> m_container;
    std::shared_ptr<AppRouter> m_router;
    LoadingOverlayNotifier* m_overlay = nullptr;
    SessionUser m_user;
    bool m_rootWatched = false;
    std::shared_ptr<KeyringState> m_keyring;
    bool m_keyringAsking = false;
    QString m_languageCode;
    std::vector<ProviderSubscription> m_subscriptions;
};

} // namespace ostrel
