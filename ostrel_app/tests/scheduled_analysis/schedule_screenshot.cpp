// Renders the schedule dialog or the schedule's health line to a PNG, for review:
//   schedule_screenshot --scene dialog|health [--state ok|failed|missing] [--lang en|es]
//                       [--width N] [--height N] --out F
// The dialog opens with a daily (07:30) and a weekly (Wednesday) schedule and "Monthly" ticked
// on top; the health line sits under the periodicity label as on the dashboard, over fake
// systemd answers for the given state.
#include "ostrel_app/app_context.h"
#include "ostrel_app/tests/scheduled_analysis/health_scene.h"
#include "ostrel_ui/src/translations.h"
#include "ostrel_ui/tests/ui_test_support.h"

#include <QCommandLineParser>
#include <QGuiApplication>
#include <QImage>
#include <QQuickStyle>
#include <QTimer>
#include <QtQml/QQmlExtensionPlugin>

Q_IMPORT_QML_PLUGIN(Ostrel_UiPlugin)
Q_IMPORT_QML_PLUGIN(Ostrel_AppPlugin)

namespace {

const QByteArray kDialogHost = R"(
import QtQuick
import Ostrel.Ui
import Ostrel.App

Window {
    id: win
    color: AppTheme.scaffoldBackground
    Component { id: modal; ScheduleScanModal {} }
    function open(current) {
        Dialogs.showAppDialog(win.contentItem, modal, { currentSchedules: current })
    }
}
)";

const QByteArray kHealthHost = R"(
import QtQuick
import QtQuick.Layouts
import Ostrel.Ui
import Ostrel.App

Window {
    id: win
    readonly property bool compact: AppLayout.isCompact(width)
    color: AppTheme.surfaceMuted
    Rectangle {
        x: 16; y: 16
        width: win.width - 32
        height: column.implicitHeight + 32
        radius: AppTheme.radiusLarge
        color: AppTheme.surface
        ColumnLayout {
            id: column
            x: 16; y: 16
            width: parent.width - 32
            spacing: 8
            ScanPeriodicityLabel {
                Layout.alignment: win.compact ? Qt.AlignHCenter : Qt.AlignRight
                label: qsTranslate("ScanFrequencyLabel", "Weekly")
                color: win.compact ? "black" : "#4c4c4c"
            }
            ScheduleHealthLine {
                Layout.fillWidth: true
                alignment: win.compact ? Qt.AlignHCenter : Qt.AlignRight
            }
        }
    }
}
)";

QVariantMap schedule(const char* frequency, int hour, int minute, int weekday = 0) {
    return {{"frequency", frequency}, {"hour", hour}, {"minute", minute}, {"weekday", weekday}};
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Basic"));

    QCommandLineParser parser;
    parser.addOptions({{"scene", "dialog or health", "scene", "dialog"},
                       {"state", "ok, failed or missing", "state", "ok"},
                       {"lang", "en or es", "lang", "en"},
                       {"width", "window width", "px", "1280"},
                       {"height", "window height", "px", "820"},
                       {"out", "PNG file", "file", "shot.png"}});
    parser.process(app);
    const QString language = parser.value("lang");

    std::unique_ptr<HealthScene> scene;
    QQmlEngine engine;
    uitest::setUpEngine(engine);
    {
        // The modules are imported before AppContext asks for the Translations singleton:
        // asked first, it is replaced by a second one on the first import.
        QQmlComponent imports(&engine);
        imports.setData("import QtQml\nimport Ostrel.Ui\nimport Ostrel.App\nQtObject {}", QUrl());
        std::unique_ptr<QObject> created(imports.create());
    }
    if (parser.value("scene") == "health") {
        scene = std::make_unique<HealthScene>(parser.value("state"), language);
        ostrel::AppContext::provide(engine, *scene->container);
    } else {
        ostrel::ui::Translations::of(&engine)->setLanguage(language);
    }
    auto window =
        uitest::loadWindow(engine, parser.value("scene") == "health" ? kHealthHost : kDialogHost);
    if (!window) {
        return 1;
    }
    window->resize(parser.value("width").toInt(), parser.value("height").toInt());
    if (parser.value("scene") != "health") {
        const QVariantList current = {schedule("daily", 7, 30), schedule("weekly", 9, 0, 3)};
        QMetaObject::invokeMethod(window.get(), "open", Q_ARG(QVariant, QVariant(current)));
        QTimer::singleShot(600, [&] {
            if (QQuickItem* monthly =
                    uitest::find(window.get(), "schedule_scan.frequency_option.monthly")) {
                uitest::click(window.get(), monthly);
            }
        });
    }
    QTimer::singleShot(1500, [&] {
        const QImage image = window->grabWindow();
        QCoreApplication::exit(image.save(parser.value("out")) ? 0 : 2);
    });
    return app.exec();
}
