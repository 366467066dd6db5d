/*
 * Keeps the app's telemetry state in one process-wide object and feeds events to the shared
 * recorder. Installation picks the log directory, loads the salt, builds the recorder with its
 * file sink, and then starts a flush timer and a watcher for application state changes. State
 * changes become events, and a move out of view also ends the session: flush, rotate the file, run
 * the hook. The state has no lock. Windows are to be attached after installation, because their
 * connections hang on the watcher created there.
 */
#include "ostrel_app/core/telemetry/app_telemetry.h"

#include "ostrel_core/telemetry/sink.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QTimer>
#include <QWindow>

#include <memory>

Q_LOGGING_CATEGORY(lcAppTelemetry, "ostrel.telemetry.app")

namespace ostrel {

namespace {

struct State {
    bool installed = false;
    std::shared_ptr<NdjsonFileSink> sink;
    // Set only together with the sink, so both are empty when no log directory could be prepared.
    std::optional<QString> directory;
    QString currentScreen = QStringLiteral("unknown");
    std::function<QCoro::Task<>()> sessionEndHook;
    std::unique_ptr<QTimer> flushTimer;
    // Context object for the application and window connections. Destroying it cuts them all, so
    // no lifecycle callback outlives a reset.
    std::unique_ptr<QObject> lifecycleWatcher;
    QString lifecycleState = QStringLiteral("detached");
};

State& state() {
    static State s;
    return s;
}

// Returns the stored salt, or creates one of 64 hex digits. The result is empty when there is no
// directory, when an existing file cannot be opened, or when the new salt cannot be written in
// full. An existing but empty file is filled as if it were new.
QByteArray loadOrCreateSalt(const std::optional<QString>& directory) {
    if (!directory) {
        return {};
    }
    const QString path = *directory + QStringLiteral("/telemetry_salt");
    QFile file(path);
    if (file.exists()) {
        if (file.open(QIODevice::ReadOnly)) {
            const QByteArray existing = file.readAll();
            if (!existing.isEmpty()) {
                return existing;
            }
            // The same QFile is opened again for writing below, and opening a file that is already
            // open fails.
            file.close();
        } else {
            // An existing salt that cannot be read is left in place. Replacing it would change
            // every pseudonym derived from it.
            return {};
        }
    }
    static const char kHex[] = "0123456789abcdef";
    QByteArray salt;
    salt.reserve(64);
    for (int i = 0; i < 64; ++i) {
        // bounded(16) yields 0 to 15, one index per hex digit, so each character carries 4 random
        // bits and the whole salt 256.
        salt.append(kHex[QRandomGenerator::system()->bounded(16)]);
    }
    // Owner-only from the first byte: the salt keys every pseudonym.
    const QFileDevice::Permissions owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    // The permissions given to open apply only when it creates the file, so setPermissions covers
    // an empty file that was already there. The flush is checked too, because write may only have
    // filled the buffer.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate, owner) ||
        !file.setPermissions(owner) || file.write(salt) != salt.size() || !file.flush()) {
        return {};
    }
    return salt;
}

QString lifecycleName(Qt::ApplicationState appState) {
    switch (appState) {
    case Qt::ApplicationActive:
        return QStringLiteral("resumed");
    case Qt::ApplicationInactive:
        return QStringLiteral("inactive");
    case Qt::ApplicationHidden:
        return QStringLiteral("hidden");
    case Qt::ApplicationSuspended:
        return QStringLiteral("paused");
    }
    return QStringLiteral("inactive");
}

void fireAndForget(QCoro::Task<> task);

// Records the move to `name`; a hidden, paused or detached app ends its session unless the
// caller ends it itself.
void changeLifecycle(const QString& name, bool endsSession = true) {
    State& st = state();
    // The application and a window can both report the same move. Dropping the repeat keeps one
    // minimise from ending the session twice.
    if (name == st.lifecycleState) {
        return;
    }
    TelemetryAttributes attributes;
    attributes.append({QStringLiteral("state"), name});
    attributes.append({QStringLiteral("previous"), st.lifecycleState});
    AppTelemetry::emitEvent(QStringLiteral("app.lifecycle.state"), attributes);
    st.lifecycleState = name;
    if (endsSession && (name == QLatin1String("paused") || name == QLatin1String("hidden") ||
                        name == QLatin1String("detached"))) {
        // The state event above is emitted first, so it precedes the flush and the rotation. Going
        // from "resumed" to "hidden" gets here; going from "hidden" to "resumed" does not.
        fireAndForget(AppTelemetry::endSession());
    }
}

// Runs a task that no caller awaits. The lambda captures nothing and takes the task as a
// parameter, because parameters live in the coroutine frame while the lambda object itself is gone
// after this statement. The catch is the one place where a failure of such a task gets noticed.
void fireAndForget(QCoro::Task<> task) {
    [](QCoro::Task<> t) -> QCoro::Task<> {
        try {
            co_await std::move(t);
        } catch (...) {
            qCInfo(lcAppTelemetry) << "background telemetry step failed";
        }
    }(std::move(task));
}

} // namespace

// Tries HOME first and USERPROFILE second. With HOME=/home/u the directory is
// /home/u/.ostrel/logs. On failure the directory stays empty and the scope names the step that
// failed, so callers test the directory and report the scope.
AppLogLocation AppTelemetry::resolveLogLocation() {
    AppLogLocation location;
    QString home = qEnvironmentVariable("HOME");
    if (home.isEmpty()) {
        home = qEnvironmentVariable("USERPROFILE");
    }
    if (home.isEmpty()) {
        location.directoryScope = QStringLiteral("no_home");
        return location;
    }
    const QString directory = home + QStringLiteral("/.ostrel/logs");
    // mkpath also succeeds when the directory exists, so the owner-only permissions are applied
    // again on each call. The owner needs the execute bit to reach files inside.
    if (!QDir().mkpath(directory) ||
        !QFile::setPermissions(directory, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                              QFileDevice::ExeOwner)) {
        location.directoryScope = QStringLiteral("unwritable");
        return location;
    }
    location.directory = directory;
    location.directoryScope = QStringLiteral("shared_home");
    return location;
}

QCoro::Task<> AppTelemetry::install() {
    State& s = state();
    if (s.installed) {
        co_return;
    }
    s.installed = true;
    const AppLogLocation location = resolveLogLocation();

    TelemetryResource resource;
    resource.serviceName = QStringLiteral("ostrel-app");
    resource.agentVersion = QStringLiteral("1.55.0");
    resource.environment = QStringLiteral("production");
    resource.platform = QStringLiteral("linux");
    TelemetryIdentityPolicy identity;
    identity.salt = loadOrCreateSalt(location.directory);
    identity.enabled = true;

    auto recorder = std::make_shared<TelemetryRecorder>(resource, identity);
    if (location.directory) {
        // The recorder is handed this sink, so a strong pointer in the error callback could close
        // an ownership cycle. With the weak pointer, a write error after the recorder is gone is
        // simply not counted.
        std::weak_ptr<TelemetryRecorder> weak = recorder;
        s.sink = std::make_shared<NdjsonFileSink>(location.maxFiles, *location.directory,
                                                  location.maxBytes, [weak] {
                                                      if (auto r = weak.lock()) {
                                                          ++r->counters().writeErrors;
                                                      }
                                                  });
        s.directory = location.directory;
        recorder->addSink(s.sink);
    }
    // The recorder must be in place before the timer can flush it and before the started event
    // below is sent through it.
    TelemetryRecorder::setInstance(recorder);

    s.flushTimer = std::make_unique<QTimer>();
    s.flushTimer->setInterval(5000);
    // The timer fires every 5 seconds, but only while the installing thread runs an event loop.
    QObject::connect(s.flushTimer.get(), &QTimer::timeout, [] { fireAndForget(flush()); });
    s.flushTimer->start();

    // resetForTests leaves this field alone, so a repeated installation has to put it back. The
    // first activation is then reported as "detached" to "resumed".
    s.lifecycleState = QStringLiteral("detached");
    // Without a GUI application the cast gives null and no watcher is made, which also turns
    // attachWindow into a no-op.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        s.lifecycleWatcher = std::make_unique<QObject>();
        QObject::connect(app, &QGuiApplication::applicationStateChanged, s.lifecycleWatcher.get(),
                         [](Qt::ApplicationState next) { changeLifecycle(lifecycleName(next)); });
    }

    TelemetryAttributes started;
    started.append({QStringLiteral("build_mode"), QStringLiteral("release")});
    started.append({QStringLiteral("log_directory_state"),
                    location.directory ? QStringLiteral("ready") : QStringLiteral("unavailable")});
    started.append({QStringLiteral("log_directory_scope"), location.directoryScope});
    emitEvent(QStringLiteral("app.lifecycle.started"), started);
}

void AppTelemetry::attachWindow(QWindow* window) {
    State& s = state();
    if (!s.lifecycleWatcher || !window) {
        return;
    }
    // Minimising maps to "hidden", and any visible state after that maps to "resumed". The second
    // step requires the state to be "hidden", so maximising a window while the app is "inactive"
    // reports nothing. QWindow::Hidden itself changes nothing here.
    QObject::connect(window, &QWindow::visibilityChanged, s.lifecycleWatcher.get(),
                     [](QWindow::Visibility visibility) {
                         if (visibility == QWindow::Minimized) {
                             changeLifecycle(QStringLiteral("hidden"));
                         } else if (visibility != QWindow::Hidden &&
                                    state().lifecycleState == QLatin1String("hidden")) {
                             changeLifecycle(QStringLiteral("resumed"));
                         }
                     });
}

QCoro::Task<> AppTelemetry::windowClosed() {
    if (!state().installed) {
        co_return;
    }
    // Passing false stops changeLifecycle from ending the session in the background. The call
    // below does it instead, so the caller can await the end, and it runs even if the state was
    // already "hidden".
    changeLifecycle(QStringLiteral("hidden"), false);
    co_await endSession();
}

bool AppTelemetry::isInstalled() {
    return state().installed;
}

void AppTelemetry::emitEvent(const QString& name, const TelemetryAttributes& attributes,
                             std::optional<TelemetryLevel> level, const QString& outcome) {
    TelemetryRecorder::instance().emitEvent(name, attributes, level, outcome);
}

void AppTelemetry::tap(const QString& targetId) {
    TelemetryAttributes attributes;
    attributes.append({QStringLiteral("target_id"), targetId});
    attributes.append({QStringLiteral("screen"), currentScreen()});
    attributes.append({QStringLiteral("capture"), QStringLiteral("explicit")});
    emitEvent(QStringLiteral("app.ui.tapped"), attributes);
}

QCoro::Task<> AppTelemetry::flush() {
    // The local shared pointer keeps this recorder alive while the coroutine is suspended, even if
    // another instance is set meanwhile.
    const std::shared_ptr<TelemetryRecorder> recorder = TelemetryRecorder::sharedInstance();
    co_await recorder->flush();
}

QCoro::Task<> AppTelemetry::endSession() {
    // Held locally for the same reason, since a reset may drop the shared one. Without a sink
    // there is no file to finish, so the hook is not run either.
    const std::shared_ptr<NdjsonFileSink> sink = state().sink;
    if (!sink) {
        co_return;
    }
    // Flushing comes before rotating so that pending events land in the file being finished, and
    // the hook runs once that file is closed off.
    co_await flush();
    co_await sink->rotate();
    // Works on a copy, so replacing the hook while it is suspended does not destroy the callable
    // being run.
    const auto hook = state().sessionEndHook;
    if (hook) {
        try {
            co_await hook();
        } catch (...) {
            // Shipping is best effort; the files stay pending.
        }
    }
}

std::optional<QString> AppTelemetry::logFile() {
    const auto& sink = state().sink;
    return sink ? sink->currentFile() : std::nullopt;
}

std::optional<QString> AppTelemetry::logDirectory() {
    return state().directory;
}

QString AppTelemetry::currentScreen() {
    return state().currentScreen;
}

void AppTelemetry::setCurrentScreen(const QString& screen) {
    state().currentScreen = screen;
}

void AppTelemetry::setSessionEndHook(std::function<QCoro::Task<>()> hook) {
    state().sessionEndHook = std::move(hook);
}

void AppTelemetry::resetForTests() {
    State& s = state();
    // The timer and the watcher go first, which stops new callbacks before the state they use is
    // cleared.
    s.flushTimer.reset();
    s.lifecycleWatcher.reset();
    s.sink.reset();
    s.directory.reset();
    s.sessionEndHook = nullptr;
    s.currentScreen = QStringLiteral("unknown");
    s.installed = false;
    // A fresh recorder takes over, so later events no longer reach the old sink through the shared
    // instance.
    TelemetryRecorder::setInstance(std::make_shared<TelemetryRecorder>());
}

} // namespace ostrel
