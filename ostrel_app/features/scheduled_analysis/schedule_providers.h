#pragma once

// How screens, the in-window checker and the schedule dialog reach this device's schedules.

#include "ostrel_app/core/providers/provider.h"
#include "ostrel_app/features/scheduled_analysis/scheduled_analysis_api.h"
#include "ostrel_app/features/scheduled_analysis/scheduled_analysis_checker.h"
#include "ostrel_app/services/linux_scheduled_task.h"

#include <QList>

#include <memory>
#include <optional>

class DeviceTokenProvisioner;

// On the session's client (rebuilt when the session or the language changes).
extern const Provider<std::shared_ptr<ostrel::ScheduledAnalysisApi>> scheduledAnalysisApiProvider;
// The agent's hostname from the analysis state, or none; only a change of it reaches dependents.
extern const Provider<std::optional<QString>> scheduleDeviceIdProvider;
// This device's active schedules (empty while the device is unknown).
extern const FutureProvider<QList<ostrel::ScheduledAnalysisItem>> deviceSchedulesProvider;
// The one of them that runs next.
extern const FutureProvider<std::optional<ostrel::ScheduledAnalysisItem>> currentScheduleProvider;
// None while signed out or before the agent reported the device.
extern const Provider<std::shared_ptr<DeviceTokenProvisioner>> deviceTokenProvisionerProvider;
// The systemd user units of the schedules (tests point its programs and HOME at fakes).
extern const Provider<std::shared_ptr<ostrel::LinuxScheduledTask>> linuxScheduledTaskProvider;
// Where the headless runs write their logs (scheduled-<id>.log).
extern const Provider<QString> scheduledRunLogDirectoryProvider;
// Kept alive by the signed-in shell; disposed with its provider.
extern const Provider<std::shared_ptr<ostrel::ScheduledAnalysisChecker>>
    scheduledAnalysisCheckerProvider;
