#include "ostrel_app/app_entry.h"

#include "ostrel_app/app_context.h"
#include "ostrel_app/core/providers/provider.h"
#include "ostrel_app/core/safe_secure_storage.h"
#include "ostrel_app/core/telemetry/app_telemetry.h"
#include "ostrel_app/core/telemetry/telemetry_error_reporter.h"
#include "ostrel_app/core/telemetry/telemetry_jank_reporter.h"
#include "ostrel_app/core/telemetry/telemetry_provider_observer.h"
#include "ostrel_app/core/telemetry/telemetry_tap_region.h"
#include "ostrel_app/features/agent/local_agent_service.h"
#include "ostrel_app/features/auth/auth_providers.h"
#include "ostrel_app/features/auth/auth_storage.h"
#include "ostrel_app/features/settings/shared_preferences.h"
#include "ostrel_app/services/linux_scheduled_task.h"
#include "ostrel_app/services/scheduled_analysis_runner.h"
#include "ostrel_app/services/session_log_shipper.h"
#include "ostrel_app/services/windows_scheduled_task.h"
#include "ostrel_core/telemetry/context.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSettings>
#include <QTimer>
#include <QWindow>

#include <chrono>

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

Q_LOGGING_CATEGORY(lcEntry, "ostrel.entry")

constexpr std::chrono::milliseconds kCloseShipLimit{10000};

void shipQuietly(std::shared_ptr<SessionLogShipper> shipper) {
    [](std::shared_ptr<SessionLogShipper> s) -> QCoro::Task<> {
        try {
            co_await s->shipPending();
        } catch (...) {
            // Files stay pending for the next session end.
        }
    }(std::move(shipper));
}

// The preferences store: language, tour flags, learned priors and, when the keyring is
// unavailable, fallback secrets, so the file is kept owner-only.
std::shared_ptr<QSettings> loadPreferences() {
    auto prefs = std::make_shared<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                             QStringLiteral("ostrel"), QStringLiteral("ostrel"));
    restrictPreferencesFile(*prefs);
    return prefs;
}

// What lives from the end of the start-up until the process ends.
struct InteractiveSession {
    std::shared_ptr<QSettings> preferences;
    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<TelemetryJankReporter> jank;
    std::unique_ptr<TelemetryTapRegion> taps;
    std::shared_ptr<SessionLogShipper> shipper;
    ProviderSubscription authWatch;
};

QCoro::Task<> startInteractive(QQmlApplicationEngine& engine, InteractiveSession& session) {
    co_await AppTelemetry::install();
    TelemetryErrorReporter::install();
    TelemetryErrorReporter::attachEngine(&engine);
    session.jank = std::make_unique<TelemetryJankReporter>();
    session.jank->start();

    // Loaded before the shipper: it keeps the device id there (QSettings loads synchronously).
    session.preferences = loadPreferences();
    session.shipper = std::make_shared<SessionLogShipper>(session.preferences, nullptr);
    session.shipper->install();
    shipQuietly(session.shipper);

    // Timers installed by an earlier copy of the app are pointed at this executable.
    []() -> QCoro::Task<> {
        try {
            co_await WindowsScheduledTask::repointExisting();
        } catch (...) {
            // Like the Linux units: the old tasks stay until the next start.
        }
    }();
#if defined(Q_OS_LINUX)
    [](std::shared_ptr<LinuxScheduledTask> units) -> QCoro::Task<> {
        co_await units->repointExisting(); // never throws
    }(std::make_shared<LinuxScheduledTask>());
#endif

    // Entries of an earlier credential feature are removed at every start, behind the first
    // window: a keyring that does not answer must not keep it from showing.
    [](std::shared_ptr<QSettings> preferences) -> QCoro::Task<> {
        try {
            const CredentialStore credentials(std::make_shared<SafeSecureStorage>(
                std::make_shared<KeychainSecureStore>(QStringLiteral("ostrel")),
                preferences.get()));
            co_await credentials.purgeLegacy();
        } catch (const std::exception& error) {
            qCWarning(lcEntry) << "removing old credential entries failed:" << errorTypeName(error);
        }
    }(session.preferences);

    ProviderContainer::Options options;
    options.overrides.push_back(sharedPreferencesProvider.overrideWithValue(session.preferences));
    options.overrides.push_back(sessionLogShipperProvider.overrideWithValue(session.shipper));
    options.observers.push_back(std::make_shared<TelemetryProviderObserver>());
    session.container = std::make_unique<ProviderContainer>(std::move(options));
    // The session manager starts restoring the stored session while the splash screen shows;
    // the shipper follows the session's token from the first state on.
    std::weak_ptr<SessionLogShipper> shipper = session.shipper;
    session.authWatch = session.container->listen(
        authProvider,
        [shipper](const AuthState& state) {
            const auto live = shipper.lock();
            if (!live) {
                return;
            }
            const auto* in = std::get_if<AuthLoggedIn>(&state);
            const bool firstToken = in && !live->accessToken();
            live->setAccessToken(in ? std::optional<QString>(in->accessToken) : std::nullopt);
            if (firstToken) {
                // Files of earlier sessions waited for a token: the start-up pass had none.
                shipQuietly(live);
            }
        },
        true);

    AppContext::provide(engine, *session.container);
    engine.load(QUrl(QStringLiteral("qrc:/Ostrel/App/Main.qml")));
    if (auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().value(0))) {
        session.jank->attachWindow(window);
        session.taps = std::make_unique<TelemetryTapRegion>();
        session.taps->attach(window);
        AppTelemetry::attachWindow(window);
        // Closing the window ends the session first, so its files are shipped before the exit
        // (bounded: a slow service must not keep a closed app running).
        QGuiApplication::setQuitOnLastWindowClosed(false);
        QPointer<ProviderContainer> container = session.container.get();
        QObject::connect(
            window, &QWindow::visibilityChanged, window, [container](QWindow::Visibility v) {
                if (v != QWindow::Hidden) {
                    return;
                }
                QTimer::singleShot(kCloseShipLimit, qApp, [] { QCoreApplication::quit(); });
                [](QPointer<ProviderContainer> c) -> QCoro::Task<> {
                    // The agent first, while the loop still runs its /shutdown call.
                    co_await stopLocalAgent(c);
                    try {
                        co_await AppTelemetry::windowClosed();
                    } catch (...) {
                        // Files stay pending for the next start.
                    }
                    QCoreApplication::quit();
                }(container);
            });
    }
}

int runInteractive(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("Solvane"));
    QGuiApplication::setOrganizationName(QStringLiteral("ostrel"));
    QQuickStyle::setStyle(QStringLiteral("Basic"));

    InteractiveSession session;
    QQmlApplicationEngine engine;
    // Our QML modules are static and live under qrc:/<URI>.
    engine.addImportPath(QStringLiteral("qrc:/"));
    QObject::connect(
        &engine, &QQmlApplicationEngine::objectCreationFailed, &app,
        [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
    QTimer::singleShot(0, &app, [&] {
        auto starting =
            runStartUp([&engine, &session] { return startInteractive(engine, session); });
        Q_UNUSED(starting);
    });
    // The engine (declared after the session) goes first, before the container its pages watch.
    return app.exec();
}
} // namespace

QCoro::Task<> runStartUp(std::function<QCoro::Task<>()> startUp) {
    std::exception_ptr failure;
    try {
        co_await startUp();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        co_return;
    }
    // Reported like anything escaping the guarded entry; the process then ends instead of
    // running on with no window of the app.
    qCWarning(lcEntry) << "start-up failed:" << errorTypeName(failure);
    TelemetryErrorReporter::report(failure, QStringLiteral("zone"), std::nullopt, std::nullopt,
                                   true);
    try {
        co_await AppTelemetry::flush();
    } catch (...) {
        // The exit status still tells.
    }
    QCoreApplication::exit(1);
}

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
    return TelemetryErrorReporter::runGuarded([&] { return runInteractive(argc, argv); });
}

} // namespace ostrel
