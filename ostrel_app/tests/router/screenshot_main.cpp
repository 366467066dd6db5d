// Renders the app in one state and saves the window as a PNG:
//   ostrel_screenshot --scene splash|shell|dialog|login --lang en|es --width N --height N --out F
// The session is the root view's stand-in, so no service is needed.
#include "ostrel_ui/src/translations.h"

#include <QCommandLineParser>
#include <QGuiApplication>
#include <QImage>
#include <QQmlApplicationEngine>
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

    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    ostrel::ui::Translations::of(&engine)->setLanguage(parser.value("lang"));
    engine.load(QUrl(QStringLiteral("qrc:/Ostrel/App/Main.qml")));
    if (engine.rootObjects().isEmpty()) {
        return 1;
    }
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
    window->resize(parser.value("width").toInt(), parser.value("height").toInt());

    QObject* session = window->property("session").value<QObject*>();
    const bool signedIn = scene == "shell" || scene == "dialog";
    session->setProperty("phaseValue", scene == "splash" ? 0 : signedIn ? 2 : 1);
    if (signedIn) {
        window->setProperty("user", QVariantMap{{"name", "Lucía Fernández Ortega"},
                                                {"email", "lucia.fernandez@example.org"}});
    }

    // Past the splash minimum and the page transition (the splash shot: its animation's end).
    const int settle = scene == "splash" ? 1800 : 3200;
    QTimer::singleShot(settle, [&] {
        if (scene == "dialog") {
            QQmlExpression open(qmlContext(window), window,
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
