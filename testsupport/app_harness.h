#pragma once

// What a test needs to mount the real root view (Main.qml) over a provider container: the
// preferences the language owner reads, the router without the splash wait, and a session phase
// the test drives.

#include "ostrel_app/app_context.h"
#include "ostrel_app/features/auth/auth_providers.h"
#include "ostrel_app/features/settings/locale_notifier.h"
#include "ostrel_app/features/settings/shared_preferences.h"
#include "ostrel_app/router/auth_state.h"
#include "ostrel_app/router/router_providers.h"
#include "testsupport/memory_secure_store.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

namespace testsupport {

struct AppHarness {
    QTemporaryDir dir;
    std::shared_ptr<QSettings> prefs =
        std::make_shared<QSettings>(dir.filePath("prefs.ini"), QSettings::IniFormat);
    std::shared_ptr<ostrel::ManualAuthState> session = std::make_shared<ostrel::ManualAuthState>();
    std::shared_ptr<MemorySecureStore> secure = std::make_shared<MemorySecureStore>();

    // The preferences (English device), an in-memory keyring, no splash wait; with
    // `driveSession`, the router follows `session` instead of the session manager.
    std::vector<Override> overrides(bool driveSession = true) const {
        std::vector<Override> list{
            sharedPreferencesProvider.overrideWithValue(prefs),
            secureStoreProvider.overrideWithValue(std::static_pointer_cast<SecureStore>(secure)),
            deviceLocaleProvider.overrideWithValue(QLocale(QLocale::English)),
            splashMinDurationProvider.overrideWithValue(0),
        };
        if (driveSession) {
            list.push_back(routerAuthStateProvider.overrideWithValue(
                std::static_pointer_cast<ostrel::AuthStateSource>(session)));
        }
        return list;
    }
};

// The app's root view in `engine` over `container`, shown; null (errors printed) on failure.
inline std::unique_ptr<QQuickWindow> mountRootView(QQmlEngine& engine,
                                                   ProviderContainer& container) {
    engine.addImportPath(QStringLiteral("qrc:/"));
    ostrel::AppContext::provide(engine, container);
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/Ostrel/App/Main.qml")));
    std::unique_ptr<QObject> object(component.create());
    auto* window = qobject_cast<QQuickWindow*>(object.get());
    if (!window) {
        qWarning().noquote() << component.errorString();
        return nullptr;
    }
    object.release();
    std::unique_ptr<QQuickWindow> owned(window);
    owned->show();
    if (!QTest::qWaitForWindowExposed(owned.get())) {
        return nullptr;
    }
    return owned;
}

inline ostrel::AppRouter* routerOf(QQmlEngine& engine) {
    ostrel::AppContext* context = ostrel::AppContext::of(&engine);
    return context ? context->router() : nullptr;
}

} // namespace testsupport
