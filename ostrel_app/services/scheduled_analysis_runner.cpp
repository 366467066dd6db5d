/*
 * Runs one scheduled analysis with no window and records its progress in a log kept per schedule.
 * A run takes the analysis lock, trades the stored device token for a fresh scope token, starts an
 * agent, and looks the schedule up on the service. The analysis starts if the schedule belongs to
 * this device and is due. The order matters: the session must exist before any service client is
 * built, and the agent is disposed before the lock is released. The steps share a Run, which
 * borrows the log from the coroutine that awaits them.
 */
#include "ostrel_app/services/scheduled_analysis_runner.h"

#include "ostrel_app/core/api_client.h"
#include "ostrel_app/core/app_environment.h"
#include "ostrel_app/core/safe_secure_storage.h"
#include "ostrel_app/features/analysis/analysis_state_api.h"
#include "ostrel_app/features/auth/auth_api.h"
#include "ostrel_app/features/auth/auth_storage.h"
#include "ostrel_app/features/scheduled_analysis/scheduled_analysis_api.h"
#include "ostrel_app/services/analysis_run_lock.h"
#include "ostrel_app/services/linux_scheduled_task.h"
#include "ostrel_core/agent/state_directory.h"
#include "ostrel_core/telemetry/context.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QSettings>

#include <QCoro/QCoroTimer>

Q_LOGGING_CATEGORY(lcHeadless, "ostrel.schedules.headless")

namespace ostrel {

namespace {

// Appends "<local ISO date-time> <message>" lines and flushes each one; never truncates.
class RunLog {
public:
    // A file that cannot be opened does not stop the run: write() still sends each message to the
    // logging category.
    explicit RunLog(const QString& path)
        : m_file(path) {
        if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
            qCWarning(lcHeadless) << "[ScheduledRun] cannot open the run log" << path;
        }
    }

    void write(QString message) {
        // Texts from the service or the agent must not start lines of their own.
        for (QChar& c : message) {
            // One character is replaced by one space, so "a\r\nb" is logged as "a", two spaces,
            // "b". Tabs are replaced too.
            if (c.unicode() < 0x20 || c.unicode() == 0x7f || c == QChar::LineSeparator ||
                c == QChar::ParagraphSeparator) {
                c = QLatin1Char(' ');
            }
        }
        const QString line =
            QDateTime::currentDateTime().toString(Qt::ISODateWithMs) + QLatin1Char(' ') + message;
        qCInfo(lcHeadless).noquote() << "[ScheduledRun]" << message;
        if (m_file.isOpen()) {
            m_file.write(line.toUtf8() + '\n');
            // Hands the line to the system at once, so the lines written so far survive if the
            // process dies mid-run.
            m_file.flush();
        }
    }

private:
    QFile m_file;
};

// An absent and an empty message look the same in the log.
QString messageOrNone(const std::optional<QString>& message) {
    return message && !message->isEmpty() ? *message : QStringLiteral("<none>");
}

QString isoOrNull(const std::optional<QDateTime>& time) {
    return time && time->isValid() ? toIsoUtc(*time) : QStringLiteral("null");
}

// What a run needs from the refreshed scope token.
struct HeadlessSession {
    QString scopeToken;
    // Taken from the stored device token, not from the refresh answer.
    QString userId;
    std::optional<QDateTime> expiresAt;
};

// Passed by reference through the coroutines below. This holds because each of them is awaited
// while the frame of runScheduledAnalysis, which owns the Run and its log, is still alive.
struct Run {
    QString scheduleId;
    HeadlessRunOptions options;
    QString baseUrl;
    RunLog& log;

    // A clock given in the options replaces the system time for both the expiry and the due check.
    QDateTime now() const { return options.now ? options.now() : QDateTime::currentDateTimeUtc(); }

    // The scope token travels twice, as access token and as cookie. Each call builds a separate
    // client.
    std::shared_ptr<ApiClient> headlessClient(const HeadlessSession& session) const {
        ApiClientOptions client;
        client.accessToken = session.scopeToken;
        client.baseUrl = scopedAnalysisBaseUrl(baseUrl);
        client.cookieOverride = QStringLiteral("scope_token=") + session.scopeToken;
        return std::make_shared<ApiClient>(client);
    }
};

// Returns nothing when the run cannot go on, after logging the reason. On success the refreshed
// token is already stored when the session is returned.
QCoro::Task<std::optional<HeadlessSession>> restoreSession(const Run& run) {
    // Dereferenced unchecked: runScheduledAnalysis fills in a token store before it builds the
    // Run.
    DeviceTokenStore& store = *run.options.tokenStore;
    const std::optional<DeviceToken> token = co_await store.read();
    if (!token) {
        run.log.write(QStringLiteral("device_token_missing"));
        co_return std::nullopt;
    }
    if (token->isExpired(run.now().toUTC())) {
        run.log.write(
            QStringLiteral("device_token_expired expired=%1").arg(isoOrNull(token->expiresAt)));
        co_return std::nullopt;
    }
    std::optional<IssuedScopeToken> issued;
    // C++ forbids co_await inside a catch handler, and a rejected token needs an awaited clear().
    // The exception is therefore kept here and examined after the handler.
    std::exception_ptr failure;
    try {
        const auto api = ScopedTokenApi::forRefresh(token->scopeToken, run.baseUrl);
        issued = co_await api->refresh();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        std::optional<ApiException> rejected;
        try {
            std::rethrow_exception(failure);
        } catch (const ApiException& error) {
            rejected = error;
        } catch (...) {
            // Without an answer from the service nothing is known against the token, so it stays
            // stored for a later run.
            run.log.write(QStringLiteral("device_token_refresh_failed ") + errorTypeName(failure));
            co_return std::nullopt;
        }
        const int status = rejected->statusCode();
        const QString message = messageOrNone(rejected->message());
        // These statuses count as a final rejection: the token is cleared and the next run stops
        // at device_token_missing. Any other status, such as 500, keeps it.
        if (status == 401 || status == 403 || status == 409) {
            co_await store.clear();
            run.log.write(QStringLiteral("device_token_rejected status=%1 message=%2 cleared")
                              .arg(status)
                              .arg(message));
        } else {
            run.log.write(
                QStringLiteral("device_token_refresh_failed ApiException status=%1 message=%2")
                    .arg(status)
                    .arg(message));
        }
        co_return std::nullopt;
    }
    // Only the token and its expiry change; user and device id carry over. If save() throws, the
    // exception passes through runLocked before an agent exists and is logged by
    // runScheduledAnalysis.
    DeviceToken refreshed{issued->token, token->userId, token->deviceId, issued->expiresAt};
    co_await store.save(refreshed);
    run.log.write(
        QStringLiteral("device_token_refreshed expires=%1").arg(isoOrNull(issued->expiresAt)));
    HeadlessSession session{issued->token, token->userId, issued->expiresAt};
    co_return session;
}

// Reported without waiting; a failure only means the service shows an older state.
void reportDetached(std::shared_ptr<AnalysisStateApi> api, QString id, AnalysisStateReport report) {
    // The values are parameters, not captures: parameters are copied into the coroutine frame,
    // while the lambda object is gone after this statement and its captures would dangle.
    [](std::shared_ptr<AnalysisStateApi> states, QString analysisId,
       AnalysisStateReport state) -> QCoro::Task<> {
        try {
            co_await states->report(analysisId, state, AnalysisType::automatic);
        } catch (...) {
        }
    }(std::move(api), std::move(id), report);
}

// An exception from the analysis or its reports is logged here and not passed on, so runLocked
// still goes on to waitForAgentTail.
QCoro::Task<> runOneSchedule(const Run& run, const HeadlessSession& session,
                             PythonAgentService& agent, ScheduledAnalysisApi& schedules,
                             std::shared_ptr<AnalysisStateApi> states, QString deviceId) {
    const QString analysisId = newAnalysisId();
    std::exception_ptr failure;
    try {
        reportDetached(states, analysisId, AnalysisStateReport::process);
        run.log.write(
            QStringLiteral("analysis_started device=%1 schedule=%2").arg(deviceId, run.scheduleId));
        AgentAnalysisCall call;
        // The agent and the state reports use the same id, so both speak of one analysis.
        call.analysisId = analysisId;
        call.accessToken = session.scopeToken;
        call.deviceId = deviceId;
        call.userId = session.userId;
        call.scopeToken = session.scopeToken;
        call.apiBaseUrl = scopedAnalysisBaseUrl(run.baseUrl);
        const AgentAnalysisResult result = co_await agent.runAnalysis(call);
        // A result other than completed is reported as an error and leaves the schedule unmarked.
        if (result.status != ScanStatus::completed) {
            co_await states->report(analysisId, AnalysisStateReport::error,
                                    AnalysisType::automatic);
            run.log.write(QStringLiteral("analysis_finished status=%1 schedule=%2")
                              .arg(toWireString(result.status), run.scheduleId));
        } else {
            // Awaited, unlike the first report: the schedule is marked executed only once this
            // report has gone through. If either call throws, the code below reports an error
            // instead.
            co_await states->report(analysisId, AnalysisStateReport::validating,
                                    AnalysisType::automatic);
            co_await schedules.markExecuted(deviceId, run.scheduleId);
            run.log.write(QStringLiteral("analysis_completed schedule=%1").arg(run.scheduleId));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        co_return;
    }
    reportDetached(states, analysisId, AnalysisStateReport::error);
    try {
        std::rethrow_exception(failure);
    } catch (const ApiException& error) {
        run.log.write(
            QStringLiteral("analysis_failed ApiException status=%1 message=%2 schedule=%3")
                .arg(error.statusCode())
                .arg(messageOrNone(error.message()), run.scheduleId));
    } catch (...) {
        run.log.write(QStringLiteral("analysis_failed %1 schedule=%2")
                          .arg(errorTypeName(failure), run.scheduleId));
    }
}

// Gives the agent time to finish its own uploads before it is shut down.
QCoro::Task<> waitForAgentTail(const Run& run, PythonAgentService& agent) {
    // The deadline is tested after each health query, so even a zero tailWait asks once. With
    // tailWait 10 s, tailPoll 3 s and instant answers, the queries fall at 0, 3, 6, 9 and 12 s,
    // and the wait ends at 12 s.
    const auto deadline = std::chrono::steady_clock::now() + run.options.tailWait;
    while (true) {
        const AgentHealth health = co_await agent.getHealth();
        if (health.status != AgentRunStatus::scanning &&
            health.status != AgentRunStatus::finalizing) {
            co_return;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            co_return;
        }
        co_await QCoro::sleepFor(run.options.tailPoll);
    }
}

// Expects the caller to hold the lock. Failures once the agent exists are logged here; earlier
// ones, such as a failing token store, go to the caller.
QCoro::Task<> runLocked(const Run& run) {
    const std::optional<HeadlessSession> session = co_await restoreSession(run);
    if (!session) {
        co_return;
    }
    ScheduledAnalysisApi schedules(run.headlessClient(*session), localTimeZone);
    const auto states = std::make_shared<AnalysisStateApi>(run.headlessClient(*session));
    auto agent = std::make_unique<PythonAgentService>(
        run.options.agent.value_or(PythonAgentServiceOptions{}));

    std::exception_ptr failure;
    try {
        co_await agent->start();
        const AgentDeviceInfo device = co_await agent->getAgentDeviceInfo();
        if (device.hostname.trimmed().isEmpty()) {
            run.log.write(QStringLiteral("device_info_missing"));
        } else {
            // The host name serves as device id and must equal the schedule's deviceId exactly;
            // trimming is used only for the emptiness test above.
            const QString deviceId = device.hostname;
            run.log.write(QStringLiteral("agent_ready device=%1").arg(deviceId));
            run.log.write(QStringLiteral("request GET /scheduled-analysis"));
            const QList<ScheduledAnalysisItem> items = co_await schedules.list();
            run.log.write(QStringLiteral("schedules_listed total=%1").arg(items.size()));
            // Points into items, which must stay alive and unchanged while match is used. The
            // first entry with both ids equal wins.
            const ScheduledAnalysisItem* match = nullptr;
            for (const auto& item : items) {
                if (item.id == run.scheduleId && item.deviceId == deviceId) {
                    match = &item;
                    break;
                }
            }
            // With a next run at 09:00, a run at 09:00:00 or later is due and one at 08:59 is not.
            // An inactive schedule or one without a next time is also logged as not due.
            if (!match) {
                run.log.write(QStringLiteral("schedule_not_found device=%1").arg(deviceId));
            } else if (match->isActive && match->nextRunAt && *match->nextRunAt <= run.now()) {
                co_await runOneSchedule(run, *session, *agent, schedules, states, deviceId);
                co_await waitForAgentTail(run, *agent);
            } else {
                run.log.write(
                    QStringLiteral("schedule_not_due next=%1").arg(isoOrNull(match->nextRunAt)));
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        run.log.write(QStringLiteral("run_failed ") + describeRunError(failure));
    }
    // Reached after success and failure alike. The disposal is awaited, so it has to stand outside
    // the handler above.
    try {
        co_await agent->dispose();
    } catch (...) {
        // The process is ending; an agent that did not stop cleanly is terminated with it.
    }
}

std::shared_ptr<DeviceTokenStore> platformTokenStore() {
    // The same store the window uses: the keyring, with the preferences file as fallback.
    auto preferences =
        std::make_shared<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                    QStringLiteral("ostrel"), QStringLiteral("ostrel"));
    restrictPreferencesFile(*preferences);
    // The storage gets only a raw pointer to the preferences. The deleter holds a shared reference
    // to them, so they outlive the storage.
    auto storage = std::shared_ptr<SafeSecureStorage>(
        new SafeSecureStorage(std::make_shared<KeychainSecureStore>(QStringLiteral("ostrel")),
                              preferences.get()),
        [preferences](SafeSecureStorage* s) { delete s; });
    return std::make_shared<DeviceTokenStore>(storage);
}

} // namespace

// Strips all trailing slashes first: "host/api//" gives "host/api/scoped-analysis".
QString scopedAnalysisBaseUrl(const QString& apiBaseUrl) {
    QString base = apiBaseUrl;
    while (base.endsWith(QLatin1Char('/'))) {
        base.chop(1);
    }
    return base + QStringLiteral("/scoped-analysis");
}

// Needs a non-null error, since rethrowing a null one is undefined; the callers test for that. The
// std::exception handler stays below the specific types because the first matching handler wins.
QString describeRunError(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const ApiException& e) {
        return QStringLiteral("ApiException status=%1 message=%2")
            .arg(e.statusCode())
            .arg(messageOrNone(e.message()));
    } catch (const NetworkException& e) {
        // Both texts go in through one arg() call. With chained calls, the "%2" of a "%2F" in the
        // URL would be taken for a placeholder.
        return QStringLiteral("NetworkException url=%1 detail=%2").arg(e.url(), e.message());
    } catch (const std::exception& e) {
        return errorTypeName(e) + QStringLiteral(": ") + QString::fromUtf8(e.what());
    } catch (...) {
        return errorTypeName(error) + QStringLiteral(": unknown");
    }
}

QString scheduledRunLogPath(const QString& stateDirectory, const QString& scheduleId) {
    return QDir(stateDirectory)
        .filePath(
            QStringLiteral("scheduled-%1.log").arg(LinuxScheduledTask::safeTaskId(scheduleId)));
}

QCoro::Task<> runScheduledAnalysis(QString scheduleId) {
    co_await runScheduledAnalysis(std::move(scheduleId), HeadlessRunOptions{});
}

// The parameters are taken by value because a coroutine may outlive the caller's arguments across
// its suspensions.
QCoro::Task<> runScheduledAnalysis(QString scheduleId, HeadlessRunOptions options) {
    try {
        if (options.stateDirectory.isEmpty()) {
            options.stateDirectory = scheduledAnalysisStateDirectory();
        }
        if (!options.tokenStore) {
            options.tokenStore = platformTokenStore();
        }
        const QString baseUrl = options.apiBaseUrl.value_or(AppEnvironment::apiBaseUrl());
        AnalysisRunLock& lock = options.lock ? *options.lock : AnalysisRunLock::instance();
        // Declared before the Run and the lock callback, which both refer to it, so it is
        // destroyed after them.
        RunLog log(scheduledRunLogPath(options.stateDirectory, scheduleId));
        const Run run{scheduleId, options, baseUrl, log};
        log.write(QStringLiteral("started"));

        std::exception_ptr failure;
        // Lives outside the try block so that the lock can be released after a failure too.
        AnalysisRunLeasePtr lease;
        try {
            const std::function<void(const QString&)> waitLog = [&log](const QString& line) {
                log.write(line);
            };
            lease = co_await lock.acquireBlocking(waitLog);
            // No lease means that there is nothing to release, so the run can end right here.
            if (!lease) {
                log.write(QStringLiteral("lock_wait_timeout giving_up"));
                co_return;
            }
            co_await runLocked(run);
        } catch (...) {
            failure = std::current_exception();
        }
        // Still empty if acquiring the lock threw.
        if (lease) {
            try {
                lease->release();
            } catch (...) {
                // The lock dies with this process a moment later.
            }
        }
        if (failure) {
            log.write(QStringLiteral("run_failed ") + describeRunError(failure));
        }
    } catch (const std::exception& error) {
        // Catches failures of the setup, when the run log may not exist yet, so the message goes
        // to the logging category alone.
        qCWarning(lcHeadless) << "[ScheduledRun] failed:" << errorTypeName(error);
    }
}

} // namespace ostrel
