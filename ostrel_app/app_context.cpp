#include "ostrel_app/app_context.h"

#include "ostrel_app/features/auth/auth_providers.h"
#include "ostrel_app/features/settings/backend_language_sync.h"
#include "ostrel_app/features/settings/locale_notifier.h"
#include "ostrel_app/router/router_logging.h"
#include "ostrel_app/router/router_providers.h"
#include "ostrel_ui/src/translations.h"

#include <QHash>
#include <QQmlEngine>

#include <QCoro/QCoroTask>

namespace ostrel {

namespace {
// One context per engine; tests run several engines one after another.
QHash<const QQmlEngine*, AppContext*>& contexts() {
    static QHash<const QQmlEngine*, AppContext*> map;
    return map;
}
} // namespace

AppContext* AppContext::provide(QQmlEngine& engine, ProviderContainer& container) {
    Q_ASSERT_X(!contexts().contains(&engine), "AppContext::provide",
               "an engine gets its context once, before it loads QML");
    auto* context = new AppContext(engine, container);
    contexts().insert(&engine, context);
    return context;
}

AppContext* AppContext::of(const QQmlEngine* engine) {
    return engine ? contexts().value(engine) : nullptr;
}

AppContext* AppContext::create(QQmlEngine* qmlEngine, QJSEngine*) {
    AppContext* context = of(qmlEngine);
    if (!context) {
        qCCritical(lcRouter) << "AppContext used in an engine that was not given one";
        return nullptr;
    }
    // The engine must not delete it: it belongs to the engine's lifetime, not to QML.
    QJSEngine::setObjectOwnership(context, QJSEngine::CppOwnership);
    return context;
}

AppContext::AppContext(QQmlEngine& engine, ProviderContainer& container)
    : QObject(&engine)
    , m_engineKey(&engine)
    , m_container(&container) {
    // The preferences decide the language; the catalogue of this engine follows.
    ui::Translations* translations = ui::Translations::of(&engine);
    if (!translations) {
        qCCritical(lcRouter) << "the UI module is not linked: texts stay untranslated";
    }
    watch(appLanguageCodeProvider, [this, translations](const QString& code) {
        if (translations) {
            translations->setLanguage(code);
        }
        if (code != m_languageCode) {
            m_languageCode = code;
            emit languageCodeChanged();
        }
    });
}

void AppContext::watchRoot() {
    if (m_rootWatched || !m_container) {
        return;
    }
    // Started when the root view first asks, as the root view's own subscriptions: pages
    // loaded on their own (tests) get no router and no account-language sync.
    m_rootWatched = true;
    m_overlay = &m_container->notifier(loadingOverlayProvider);
    watch(routerProvider, [this](const std::shared_ptr<AppRouter>& router) { m_router = router; });
    watch(userProvider, [this](const std::optional<UserInfo>& user) {
        SessionUser next;
        if (user) {
            next = {true, user->name, user->email};
        }
        if (next != m_user) {
            m_user = next;
            emit userChanged();
        }
    });
    watch(backendLanguageSyncProvider, [](bool) {});
    // A keyring prompt the app waits for keeps the busy overlay up and is named on it.
    m_keyring = m_container->read(keyringStateProvider);
    connect(m_keyring.get(), &KeyringState::askingUserChanged, this, [this](bool asking) {
        if (asking == m_keyringAsking) {
            return;
        }
        m_keyringAsking = asking;
        if (m_overlay) {
            asking ? void(m_overlay->show()) : m_overlay->hide();
        }
        emit keyringAskingChanged();
    });
}

bool AppContext::keyringAsking() {
    watchRoot();
    return m_keyringAsking;
}

AppRouter* AppContext::router() {
    watchRoot();
    return m_router.get();
}

LoadingOverlayNotifier* AppContext::loadingOverlay() {
    watchRoot();
    return m_overlay;
}

SessionUser AppContext::user() {
    watchRoot();
    return m_user;
}

AppContext::~AppContext() {
    contexts().remove(m_engineKey);
}

void AppContext::toggleLanguage() {
    if (m_container) {
        m_container->notifier(localeNotifierProvider).toggleEsEn(QLocale(m_languageCode));
    }
}

void AppContext::signOut() {
    if (!m_container) {
        return;
    }
    [](QPointer<ProviderContainer> c) -> QCoro::Task<> {
        try {
            co_await c->notifier(authProvider).logout();
        } catch (const std::exception& error) {
            // The stored session could not be removed; the user stays signed in and may retry.
            qCWarning(lcRouter) << "sign-out failed:" << typeid(error).name();
        }
    }(m_container);
}

} // namespace ostrel
