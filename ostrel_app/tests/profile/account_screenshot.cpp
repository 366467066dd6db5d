// Renders the rewards, profile or About page of the real app, signed in as a demo account
// against the stand-in service (its own process on a free port), and saves the window as a PNG:
//   account_screenshot --page /rewards|/profile|/settings [--tap id,id,...] [--lang en|es]
//                      [--width N] [--height N] --out F
// --tap clicks the named elements in order first (a tab, a button that opens a dialog).
#include "ostrel_app/app_context.h"
#include "ostrel_app/router/app_router.h"
#include "ostrel_app/router/router_providers.h"
#include "testsupport/manual_timer_source.h"
#include "testsupport/page_driver.h"
#include "testsupport/standin_app.h"

#include <QCommandLineParser>
#include <QGuiApplication>
#include <QImage>
#include <QQuickStyle>
#include <QTimer>
#include <QtQml/QQmlExtensionPlugin>

Q_IMPORT_QML_PLUGIN(Ostrel_UiPlugin)
Q_IMPORT_QML_PLUGIN(Ostrel_AppPlugin)

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Basic"));

    QCommandLineParser parser;
    parser.addOptions({{"page", "location", "path", "/rewards"},
                       {"tap", "elements to click first", "ids", ""},
                       {"lang", "en or es", "lang", "en"},
                       {"width", "window width", "px", "1280"},
                       {"height", "window height", "px", "860"},
                       {"out", "PNG file", "file", "shot.png"}});
    parser.process(app);

    testsupport::StandinService service;
    service.start();
    QTemporaryDir dir;
    auto prefs = std::make_shared<QSettings>(dir.filePath("prefs.ini"), QSettings::IniFormat);
    // The tours count as seen: the page as a returning user sees it.
    prefs->setValue("tour.rewards.seen", true);
    prefs->setValue("vault.offer_dismissed", true);
    // No timer fires: the shell's analysis controller never starts the agent for a picture.
    auto container = testsupport::appContainerFor(
        service.base(), prefs, std::make_shared<testsupport::ManualTimerSource>(),
        {splashMinDurationProvider.overrideWithValue(0)});
    container->notifier(localeNotifierProvider).set(QLocale(parser.value("lang")));
    if (!QTest::qWaitFor([&] { return !container->notifier(authProvider).isLoading(); }, 10000)) {
        return 4;
    }
    testsupport::awaitTask(
        container->notifier(authProvider).login(testsupport::kDemoAna, testsupport::kDemoPassword));

    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    ostrel::AppContext::provide(engine, *container);
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/Ostrel/App/Main.qml")));
    std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow*>(component.create()));
    if (!window) {
        qWarning().noquote() << component.errorString();
        return 1;
    }
    window->resize(parser.value("width").toInt(), parser.value("height").toInt());
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get())) {
        return 4;
    }
    ostrel::AppRouter* router = ostrel::AppContext::of(&engine)->router();
    if (!QTest::qWaitFor([&] { return router->location() == "/questionnaires"; }, 10000)) {
        return 4;
    }
    router->go(parser.value("page"));
    QTest::qWait(1500);

    testsupport::PageDriver page{window.get()};
    for (const QString& name : parser.value("tap").split(',', Qt::SkipEmptyParts)) {
        if (!page.tap(name)) {
            return 3;
        }
        QTest::qWait(900);
    }
    QTest::qWait(600);
    const QImage image = window->grabWindow();
    return image.save(parser.value("out")) ? 0 : 2;
}
