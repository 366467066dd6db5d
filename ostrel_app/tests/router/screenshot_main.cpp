// Renders the app in one state and saves the window as a PNG:
//   ostrel_screenshot --scene splash|shell|dialog|login --lang en|es --width N --height N --out F
// The session phase and the user are stand-ins, so no service is needed.
#include "ostrel_app/core/providers/timer_source.h"
#include "ostrel_app/features/auth/auth_providers.h"
#include "testsupport/app_harness.h"
#include "testsupport/manual_timer_source.h"

#include <QCommandLineParser>
#include <QGuiApplication>
#include <QImage>
#include <QQmlContext>
#include <QQmlExpression>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTimer>
#include <QtQml/QQmlExtensionPlugin>

Q_IMPORT_QML_PLUGIN(Ostrel_UiPlugin)
Q_IMPORT_QML_PLUGIN(Ostrel_AppPlugin)

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Basic"));

    QCommandLineParser parser;
    parser.addOptions({{"scene", "splash, shell, dialog or login", "scene", "shell"},
                       {"lang", "en or es", "lang", "en"},
                       {"width", "window width", "px", "1280"},
                       {"height", "window height", "px", "800"},
                       {"out", "PNG file", "file", "shot.png"}});
    parser.process(app);
    const QString scene = parser.value("scene");

    const bool signedIn = scene == "shell" || scene == "dialog";
    testsupport::AppHarness harness;
    harness.session->setPhase(scene == "splash" ? ostrel::AuthPhase::AuthLoading
                              : signedIn        ? ostrel::AuthPhase::AuthLoggedIn
                                                : ostrel::AuthPhase::AuthLoggedOut);
    ProviderContainer::Options options{harness.overrides(), {}};
    // No timer fires: the shell's analysis controller never starts the agent for a picture.
    options.overrides.push_back(timerSourceProvider.overrideWithValue(
        std::static_pointer_cast<TimerSource>(std::make_shared<testsupport::ManualTimerSource>())));
    if (signedIn) {
        options.overrides.push_back(userProvider.overrideWithValue(
            UserInfo{"u1", "Lucía Fernández Ortega", "lucia.fernandez@example.org", {}}));
    }
    ProviderContainer container(std::move(options));
    container.notifier(localeNotifierProvider).set(QLocale(parser.value("lang")));
    QQmlEngine engine;
    auto window = testsupport::mountRootView(engine, container);
    if (!window) {
        return 1;
    }
    window->resize(parser.value("width").toInt(), parser.value("height").toInt());

    // Past the splash minimum and the page transition (the splash shot: its animation's end).
    const int settle = scene == "splash" ? 1800 : 3200;
    QTimer::singleShot(settle, [&] {
        if (scene == "dialog") {
            QQmlExpression open(qmlContext(window.get()), window.get(),
                                QStringLiteral("Dialogs.showLogoutConfirmDialog(contentItem)"));
            open.evaluate();
        }
        QTimer::singleShot(scene == "dialog" ? 600 : 0, [&] {
            const QImage image = window->grabWindow();
            QCoreApplication::exit(image.save(parser.value("out")) ? 0 : 2);
        });
    });
    return app.exec();
}
