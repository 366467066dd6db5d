/*
 * The constructor builds everything in one go: the service's schedule list, a task installed
 * through the real LinuxScheduledTask, the systemctl and loginctl answers, a two-line run log, and
 * last a container whose overrides lead the providers to all of these. The parts agree through
 * shared values: schedule "w1", device "pc", and the fixture's directory for both log and
 * preferences. Times are counted from the current moment, so the scene looks the same on whatever
 * day it runs.
 */
#pragma once

// A provider container whose device has one weekly schedule (next run in two days at 09:00)
// over a canned service, with fake systemd programs and a run log set up for one state of the
// schedule's health: "ok" (task in place, last run completed), "failed" (last run failed,
// lingering off) or "missing" (no task: warning with Repair). For the health line's UI test and
// its screenshots.

#include "ostrel_app/core/api_client.h"
#include "ostrel_app/features/analysis/agent_dashboard_controller.h"
#include "ostrel_app/features/scheduled_analysis/schedule_providers.h"
#include "ostrel_app/features/scheduled_analysis/scheduled_analysis_api.h"
#include "ostrel_app/features/settings/locale_notifier.h"
#include "ostrel_app/features/settings/shared_preferences.h"
#include "ostrel_app/services/scheduled_analysis_runner.h"
#include "ostrel_app/tests/scheduled_analysis/fake_systemd.h"
#include "testsupport/await_task.h"
#include "testsupport/canned_http_server.h"

#include <QSettings>

#include <memory>

struct HealthScene {
    static inline const QString kApp = QStringLiteral("/opt/ostrel/bin/ostrel_app");

    fakesystemd::Fixture systemd;
    testsupport::CannedHttpServer service;
    QDateTime nextRunAt;
    // Declared last so that it is destroyed first, while the service and the temporary files its
    // providers use still exist.
    std::unique_ptr<ProviderContainer> container;

    HealthScene(const QString& state, const QString& language) {
        using namespace ostrel;
        const QDateTime now = QDateTime::currentDateTime();
        // 09:00 is local time, turned into UTC for the service's JSON.
        nextRunAt = QDateTime(now.date().addDays(2), QTime(9, 0)).toUTC();
        service.answer("/api/v1/scheduled-analysis",
                       {200,
                        QStringLiteral(R"([{"id":"w1","deviceId":"pc","frequency":"weekly",)"
                                       R"("weekday":3,"isActive":true,"nextRunAt":"%1"}])")
                            .arg(nextRunAt.toString(Qt::ISODate))
                            .toUtf8(),
                        {}});
        // The systemctl answer below is the same for every state, so "missing" differs only in
        // that nothing was installed in the fake home.
        if (state != "missing") {
            // Uses the same options as the provider's task further down, so both work on one home
            // and one executable. No answers are set yet, so each call made here exits 0.
            LinuxScheduledTask installer(systemd.options(kApp));
            testsupport::awaitTask(installer.schedule("weekly", nextRunAt, "w1"));
        }
        // The timer elapses 24 hours before the service's next run. Naming "show" leaves the other
        // subcommands at exit 0.
        systemd.answer("systemctl", 0,
                       QStringLiteral("NextElapseUSecRealtime=@%1\nLoadState=loaded\n"
                                      "ActiveState=active\n")
                           .arg(nextRunAt.addDays(-1).toSecsSinceEpoch()),
                       "", "show");
        systemd.answer("loginctl", 0, state == "failed" ? "Linger=no" : "Linger=yes", "",
                       "show-user");
        const QDateTime yesterday(now.date().addDays(-1), QTime(9, 0));
        const QString started = yesterday.toString(Qt::ISODateWithMs) + " started\n";
        // The run ends 1200 seconds after its start, so 09:00 gives 09:20, and this last line
        // carries the outcome.
        const QString ended =
            yesterday.addSecs(1200).toString(Qt::ISODateWithMs) +
            (state == "failed" ? QStringLiteral(" device_token_expired expired=x\n")
                               : QStringLiteral(" analysis_completed schedule=w1\n"));
        fakesystemd::writeText(scheduledRunLogPath(systemd.root.path(), "w1"), started + ended);

        ApiClientOptions client;
        client.baseUrl = service.baseUrl();
        ProviderContainer::Options options;
        options.overrides = {
            sharedPreferencesProvider.overrideWithValue(std::make_shared<QSettings>(
                systemd.root.filePath("prefs.ini"), QSettings::IniFormat)),
            deviceLocaleProvider.overrideWithValue(QLocale("en")),
            scheduleDeviceIdProvider.overrideWithValue(std::optional<QString>("pc")),
            scheduledAnalysisApiProvider.overrideWithValue(std::make_shared<ScheduledAnalysisApi>(
                std::make_shared<ApiClient>(client), [] { return std::optional<QString>(); })),
            linuxScheduledTaskProvider.overrideWithValue(
                std::make_shared<LinuxScheduledTask>(systemd.options(kApp))),
            scheduledRunLogDirectoryProvider.overrideWithValue(systemd.root.path()),
        };
        container = std::make_unique<ProviderContainer>(std::move(options));
        // The language is set through the notifier, over the "en" given as the device's locale.
        container->notifier(localeNotifierProvider).set(QLocale(language));
    }
};
