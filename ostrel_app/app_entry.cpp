#include "ostrel_app/app_entry.h"

#include "ostrel_app/headless_run.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QTimer>

#include <QCoro/QCoroTask>
#include <QtQml/QQmlExtensionPlugin>

Q_IMPORT_QML_PLUGIN(Ostrel_UiPlugin)
Q_IMPORT_QML_PLUGIN(Ostrel_AppPlugin)

namespace ostrel {

namespace {
const QString kScheduledPrefix = QStringLiteral("--scheduled-analysis-id=");

QStringList argumentList(int argc, char** argv) {
    QStringList args;
    for (int i = 1; i < argc; ++i) {
        args << QString::fromLocal8Bit(argv[i]);
    }
    return args;
}

int runHeadless(int argc, char** argv, const QString& id) {
    // No GUI application: a timer-started run must never need a display.
    QCoreApplication app(argc, argv);
    auto task = [](QString scheduleId) -> QCoro::Task<> {
        try {
            co_await runScheduledAnalysis(scheduleId);
        } catch (...) {
            // The run records its own outcome; the process always ends with status 0.
        }
        QCoreApplication::exit(0);
    };
    QTimer::singleShot(0, &app, [&] { task(id); });
    app.exec();
    return 0;
}

int runInteractive(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("Solvane"));
    QGuiApplication::setOrganizationName(QStringLiteral("ostrel"));
    QQuickStyle::setStyle(QStringLiteral("Basic"));

    QQmlApplicationEngine engine;
    // Our QML modules are static and live under qrc:/<URI>.
    engine.addImportPath(QStringLiteral("qrc:/"));
    QObject::connect(
        &engine, &QQmlApplicationEngine::objectCreationFailed, &app,
        [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
    engine.load(QUrl(QStringLiteral("qrc:/Ostrel/App/Main.qml")));
    return app.exec();
}
} // namespace

std::optional<QString> scheduledAnalysisId(const QStringList& args) {
    for (const QString& arg : args) {
        if (arg.startsWith(kScheduledPrefix)) {
            const QString id = arg.mid(kScheduledPrefix.size()).trimmed();
            if (id.isEmpty()) {
                return std::nullopt;
            }
            return id;
        }
    }
    return std::nullopt;
}

int runMain(int argc, char** argv) {
    if (const auto id = scheduledAnalysisId(argumentList(argc, argv))) {
        return runHeadless(argc, argv, *id);
    }
    return runInteractive(argc, argv);
}

} // namespace ostrel
