// Renders a signed-out page in one state and saves the window as a PNG, for review:
//   registration_screenshot --page /register|/forgot-password|/account-verified
//                           [--submit] [--lang en|es] [--width N] [--height N] --out F
// --submit presses the page's submit button on the empty form (shows its messages).
#include "ostrel_app/app_context.h"
#include "ostrel_app/features/auth/auth_providers.h"
#include "ostrel_app/router/app_router.h"
#include "ostrel_app/tests/register/fake_auth_api.h"
#include "ostrel_ui/tests/ui_test_support.h"
#include "testsupport/app_harness.h"

#include <QCommandLineParser>
#include <QGuiApplication>
#include <QImage>
#include <QJSValue>
#include <QQmlProperty>
#include <QQuickStyle>
#include <QTimer>
#include <QtQml/QQmlExtensionPlugin>

// The QML modules are linked in statically, and these macros register them. Without them the
// engine could not resolve the imports.
Q_IMPORT_QML_PLUGIN(Ostrel_UiPlugin)
Q_IMPORT_QML_PLUGIN(Ostrel_AppPlugin)

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    // Has to come before the first QML that uses controls is loaded.
    QQuickStyle::setStyle(QStringLiteral("Basic"));

    QCommandLineParser parser;
    parser.addOptions({{"page", "location", "path", "/register"},
                       {"submit", "press submit on the empty form"},
                       {"lang", "en or es", "lang", "en"},
                       {"width", "window width", "px", "1280"},
                       {"height", "window height", "px", "900"},
                       {"out", "PNG file", "file", "shot.png"}});
    parser.process(app);

    testsupport::AppHarness harness;
    harness.session->setPhase(ostrel::AuthPhase::AuthLoggedOut);
    ProviderContainer::Options options{harness.overrides(), {}};
    // The fake service answers a submit with success and no network. The cast gives the pointer
    // the base type that the provider holds.
    options.overrides.push_back(authApiProvider.overrideWithValue(
        std::static_pointer_cast<AuthApi>(std::make_shared<FakeAuthApi>())));
    ProviderContainer container(std::move(options));
    container.notifier(localeNotifierProvider).set(QLocale(parser.value("lang")));
    QQmlEngine engine;
    auto window = testsupport::mountRootView(engine, container);
    if (!window) {
        return 1;
    }
    window->resize(parser.value("width").toInt(), parser.value("height").toInt());
    auto* router = testsupport::routerOf(engine);
    // The steps are spaced by time from the start of the event loop: open the page at 100 ms,
    // press submit at 800 ms, capture at 1600 ms. Each step relies on the previous one having been
    // drawn by then.
    QTimer::singleShot(100, [&] { router->go(parser.value("page")); });
    QTimer::singleShot(800, [&] {
        if (parser.isSet("submit")) {
            // Both names are tried, and the one not on the current page is skipped because find()
            // gives null.
            for (const char* name : {"register.submit_button", "forgot_password.submit_button"}) {
                if (QQuickItem* button = uitest::find(window.get(), QString::fromLatin1(name))) {
                    QMetaObject::invokeMethod(button, "forceFocus");
                    // Calls the button's action directly instead of sending a click, so the
                    // button's position does not matter.
                    QQmlProperty::read(button, "tapAction").value<QJSValue>().call();
                }
            }
        }
    });
    QTimer::singleShot(1600, [&] {
        const QImage image = window->grabWindow();
        // The exit code is 2 when the image could not be saved and 1 when the window could not be
        // mounted.
        QCoreApplication::exit(image.save(parser.value("out")) ? 0 : 2);
    });
    return app.exec();
}
