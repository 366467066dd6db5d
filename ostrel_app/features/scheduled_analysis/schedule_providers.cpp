/*
 * Wires this device's schedules to the session, the analysis state and the background checker. The
 * hostname from the analysis state selects the device's active schedules out of the service's
 * list, and the next one is picked from those. Providers that watch the token, user or hostname
 * are rebuilt when these change, while the checker gets callbacks that read the current values at
 * each call and so survives such changes. Automatic runs pass through the dashboard controller
 * under a lease taken from the shared run lock.
 */
#include "ostrel_app/features/scheduled_analysis/schedule_providers.h"

#include "ostrel_app/core/api_client.h"
#include "ostrel_app/core/locale_aware_api_client.h"
#include "ostrel_app/core/providers/timer_source.h"
#include "ostrel_app/features/analysis/agent_dashboard_controller.h"
#include "ostrel_app/features/auth/auth_api.h"
#include "ostrel_app/features/auth/auth_providers.h"
#include "ostrel_app/features/auth/session_access_token.h"
#include "ostrel_app/features/auth/session_user_id.h"
#include "ostrel_core/agent/state_directory.h"

using namespace ostrel;

namespace {

// Gives the checker a yes or no from the same list the screens use, so asking does not need a
// request of its own. An unknown device counts as having no schedules, because its list is empty.
QCoro::Task<bool> deviceHasSchedules(Ref ref) {
    // Through the container: the checker must not be rebuilt when the schedules change.
    const QList<ScheduledAnalysisItem> items =
        co_await ref.container().future(deviceSchedulesProvider);
    co_return !items.isEmpty();
}

// Hands the lease on to the controller and returns two things: the outcome of the call and the
// scanner status it left behind. Ref and lease are taken by value because the coroutine outlives
// the callback that starts it.
QCoro::Task<ScheduledRunEnd> runAutomatic(Ref ref, AnalysisRunLeasePtr lease) {
    const QStringList wholeDevice;
    ScheduledRunEnd end;
    end.outcome = co_await ref.notifier(agentDashboardProvider)
                      .runAnalysis(wholeDevice, AnalysisType::automatic, std::move(lease));
    // Read as the run returns: its lease keeps any other analysis from starting meanwhile.
    end.status = ref.read(agentDashboardProvider).scannerState.status;
    co_return end;
}

} // namespace

const Provider<std::shared_ptr<ScheduledAnalysisApi>>
    scheduledAnalysisApiProvider(QStringLiteral("scheduledAnalysisApiProvider"), [](Ref ref) {
        // Watched, so a new token yields a new client, and with it a new api object and a fresh
        // schedule list. The api object is built even without a token.
        const std::optional<QString> token = ref.watch(sessionAccessTokenProvider);
        return std::make_shared<ScheduledAnalysisApi>(
            ref.watch(localeAwareApiClientProvider(token)), localTimeZone);
    });

const Provider<std::optional<QString>> scheduleDeviceIdProvider(
    QStringLiteral("scheduleDeviceIdProvider"), [](Ref ref) -> std::optional<QString> {
        // Runs again with every change of the analysis state but passes on only the hostname. If
        // deviceSchedulesProvider watched the whole state instead, each scanner update could
        // trigger another request to the service.
        const AgentDashboardState& state = ref.watch(agentDashboardProvider);
        if (!state.deviceInfo) {
            return std::nullopt;
        }
        return state.deviceInfo->hostname;
    });

const FutureProvider<QList<ScheduledAnalysisItem>> deviceSchedulesProvider(
    QStringLiteral("deviceSchedulesProvider"),
    [](Ref ref) -> QCoro::Task<QList<ScheduledAnalysisItem>> {
        // Both watches come before the co_await, so the dependencies are registered before the
        // function suspends. A change of hostname or api then fetches the list again.
        const std::optional<QString> deviceId = ref.watch(scheduleDeviceIdProvider);
        // Without a hostname there is nothing to match schedules against, so the service is not
        // asked.
        if (!deviceId) {
            co_return QList<ScheduledAnalysisItem>();
        }
        const auto api = ref.watch(scheduledAnalysisApiProvider);
        const QList<ScheduledAnalysisItem> items = co_await api->list();
        // The service's list can hold schedules of other devices; only those matching the hostname
        // and active are kept.
        QList<ScheduledAnalysisItem> mine = activeSchedulesOf(items, *deviceId);
        co_return mine;
    });

const FutureProvider<std::optional<ScheduledAnalysisItem>>
    currentScheduleProvider(QStringLiteral("currentScheduleProvider"),
                            [](Ref ref) -> QCoro::Task<std::optional<ScheduledAnalysisItem>> {
                                // Waits for the shared device list instead of calling the service,
                                // so invalidating deviceSchedulesProvider refreshes this one too.
                                // An empty list has no next schedule.
                                const QList<ScheduledAnalysisItem> items =
                                    co_await ref.future(deviceSchedulesProvider);
                                std::optional<ScheduledAnalysisItem> next = nextSchedule(items);
                                co_return next;
                            });

const Provider<std::shared_ptr<DeviceTokenProvisioner>> deviceTokenProvisionerProvider(
    QStringLiteral("deviceTokenProvisionerProvider"),
    [](Ref ref) -> std::shared_ptr<DeviceTokenProvisioner> {
        const std::optional<QString> token = ref.watch(sessionAccessTokenProvider);
        const std::optional<QString> userId = ref.watch(sessionUserIdProvider);
        const std::optional<QString> deviceId = ref.watch(scheduleDeviceIdProvider);
        // All three values are needed, as token, user and device are dereferenced below. Callers
        // must expect a null pointer, for instance between sign-in and the agent's first report of
        // the device.
        if (!token || !userId || !deviceId) {
            return nullptr;
        }
        // A client of its own on the default base URL: the scope token is issued by /auth.
        ApiClientOptions options;
        options.accessToken = *token;
        auto api = std::make_shared<ScopedTokenApi>(std::make_shared<ApiClient>(options));
        return std::make_shared<DeviceTokenProvisioner>(ref.watch(deviceTokenStoreProvider),
                                                        std::move(api), *userId, *deviceId);
    });

const Provider<std::shared_ptr<ScheduledAnalysisChecker>> scheduledAnalysisCheckerProvider(
    QStringLiteral("scheduledAnalysisCheckerProvider"), [](Ref ref) {
        // The checker reads the analysis state when it runs; listening keeps the controller
        // (and so the agent) alive with the checker without rebuilding it on every change.
        ref.listen(agentDashboardProvider, [](const AgentDashboardState&) {});
        ScheduledAnalysisCheckerDeps deps;
        // Read, not watched: the checker is built once and must not be replaced by a change in
        // what it uses.
        deps.timers = ref.read(timerSourceProvider);
        // The callbacks capture ref and look their values up when called. A token read here once
        // would go stale after the user signs out or the session is renewed.
        deps.isSignedIn = [ref] { return ref.read(sessionAccessTokenProvider).has_value(); };
        deps.dashboard = [ref] {
            const AgentDashboardState& state = ref.read(agentDashboardProvider);
            ScheduleCheckView view;
            // Until the agent has reported the device, deviceId keeps its default value.
            if (state.deviceInfo) {
                view.deviceId = state.deviceInfo->hostname;
            }
            view.canStartAnalysis = state.canStartAnalysis();
            view.isLoading = state.isLoading;
            view.scannerStatus = state.scannerState.status;
            view.healthStatus = state.health.status;
            view.canRunFullAnalysis = state.health.capabilities.canRunFullAnalysis();
            return view;
        };
        // The lock is shared through its provider, so the checker competes for it with whatever
        // else takes its lease there. The lease obtained here is what runAnalysis below receives
        // and moves on.
        deps.tryAcquire = [ref] { return ref.read(analysisRunLockProvider)->tryAcquire(); };
        // Fetched at each call, so a check made after a change of session or language uses the
        // current client, not the one from when the checker was built.
        deps.api = [ref] { return ref.read(scheduledAnalysisApiProvider); };
        deps.runAnalysis = [ref](AnalysisRunLeasePtr lease) {
            return runAutomatic(ref, std::move(lease));
        };
        // Drops the cached list, so that its users, including hasSchedules and the health line,
        // get a newly fetched one.
        deps.invalidateSchedules = [ref] { ref.invalidate(deviceSchedulesProvider); };
        deps.provisioner = [ref] { return ref.read(deviceTokenProvisionerProvider); };
        deps.hasSchedules = [ref] { return deviceHasSchedules(ref); };
        auto checker = std::make_shared<ScheduledAnalysisChecker>(std::move(deps));
        // The dispose callback holds the checker weakly, so it does not keep it alive by itself;
        // if the checker is already gone, there is nothing left to dispose.
        std::weak_ptr<ScheduledAnalysisChecker> weak = checker;
        ref.onDispose([weak] {
            if (const auto live = weak.lock()) {
                live->dispose();
            }
        });
        return checker;
    });

const Provider<std::shared_ptr<LinuxScheduledTask>>
    linuxScheduledTaskProvider(QStringLiteral("linuxScheduledTaskProvider"),
                               [](Ref) { return std::make_shared<LinuxScheduledTask>(); });

const Provider<QString>
    scheduledRunLogDirectoryProvider(QStringLiteral("scheduledRunLogDirectoryProvider"),
                                     [](Ref) { return scheduledAnalysisStateDirectory(); });
