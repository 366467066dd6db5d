// Applying the schedule dialog's choice: the feedback texts, the banner for each outcome over a
// canned service, and the whole flow against the stand-in service with a recording fake
// systemctl (adding, changing, applying twice, and converging after systemctl failed).

#include "ostrel_app/core/api_client.h"
#include "ostrel_app/features/auth/auth_api.h"
#include "ostrel_app/features/auth/auth_providers.h"
#include "ostrel_app/features/auth/auth_storage.h"
#include "ostrel_app/features/auth/session_access_token.h"
#include "ostrel_app/features/auth/session_user_id.h"
#include "ostrel_app/features/scheduled_analysis/schedule_apply.h"
#include "ostrel_app/features/scheduled_analysis/schedule_providers.h"
#include "ostrel_app/features/scheduled_analysis/scheduled_analysis_api.h"
#include "ostrel_app/tests/scheduled_analysis/fake_systemd.h"
#include "ostrel_core/utils/plural_messages.h"
#include "ostrel_ui/src/translations.h"
#include "testsupport/await_task.h"
#include "testsupport/canned_http_server.h"
#include "testsupport/manual_timer_source.h"
#include "testsupport/standin_app.h"

#include <QTest>

#include <algorithm>

using namespace ostrel;
using testsupport::awaitTask;
using testsupport::CannedHttpServer;
using testsupport::CannedReply;

namespace {

// The list is a by-value parameter, so the coroutine frame owns its copy and a later have() on the
// fixture cannot change what a started task gives back.
QCoro::Task<QList<ScheduledAnalysisItem>> listOf(QList<ScheduledAnalysisItem> items) {
    co_return items;
}

QCoro::Task<QList<ScheduledAnalysisItem>> failingList() {
    // Thrown inside a coroutine, the exception is stored in the task and comes out where the task
    // is awaited, as a failed request would, not at the call that made the task.
    throw ApiException(503, QStringLiteral("busy"));
    // Never reached, but a co_ keyword is what makes this function a coroutine. Without it the
    // throw would leave the function directly at the call.
    co_return QList<ScheduledAnalysisItem>();
}

// Wraps a ready value as a task, because syncClosedAppRuns has to be awaitable.
QCoro::Task<ClosedAppRuns> runsOf(ClosedAppRuns runs) {
    co_return runs;
}

// Daily runs at 07:30 and the other frequencies at 09:00. A weekday is set for weekly and
// biweekly; the others keep the default, as they have no day of the week to choose.
ScheduleChoice choice(ScanFrequency frequency) {
    ScheduleChoice c;
    c.frequency = frequency;
    c.time = frequency == ScanFrequency::daily ? QTime(7, 30) : QTime(9, 0);
    if (frequency == ScanFrequency::weekly || frequency == ScanFrequency::biweekly) {
        c.weekday = 3;
    }
    return c;
}

// Keeps the order of the names. The order matters where a step fails part way: {"daily",
// "monthly"} reaches the daily schedule first, so a failure there leaves monthly untouched.
QList<ScheduleChoice> choicesOf(const QStringList& names) {
    QList<ScheduleChoice> choices;
    for (const QString& name : names) {
        choices.append(choice(scanFrequencyFromString(name)));
    }
    return choices;
}

// Finds the value by comparing with toString(), so the table rows can hold plain text. A name that
// matches none of the four gives ready, so a row's spelling has to follow toString() exactly.
ClosedAppRuns runsNamed(const QString& name) {
    for (const ClosedAppRuns runs : {ClosedAppRuns::ready, ClosedAppRuns::retrying,
                                     ClosedAppRuns::needsApproval, ClosedAppRuns::unavailable}) {
        if (toString(runs) == name) {
            return runs;
        }
    }
    return ClosedAppRuns::ready;
}

// Applying over a canned service and fake systemd programs.
struct CannedApply {
    fakesystemd::Fixture systemd;
    CannedHttpServer service;
    // What the service is supposed to hold for the device before applying; filled by have() and
    // handed out through currentSchedules.
    QList<ScheduledAnalysisItem> current;
    // Makes currentSchedules fail instead of giving the list. It is looked at when the callback
    // runs, so a test may set it before or after calling deps().
    bool currentFails = false;
    // The outcome syncClosedAppRuns reports, which chooses between the plain banner and the ones
    // about running while the app is closed.
    ClosedAppRuns runs = ClosedAppRuns::ready;
    // Counts calls, not just whether there was one, so that a double refresh of the list would
    // show up too.
    int invalidated = 0;
    int approvalsOpened = 0;
    // The id in the canned creation reply. The constructor has already put it into the reply, so
    // changing it later needs another answerCreate().
    QString created = QStringLiteral("s-new");

    CannedApply() { answerCreate(); }

    void answerCreate() {
        // Two days ahead of the real clock, because deps() sets no clock of its own and a fixed
        // date would end up in the past one day.
        const QString next = QDateTime::currentDateTimeUtc().addDays(2).toString(Qt::ISODate);
        // The reply is the same whatever was posted: always this id and "weekly". A test choosing
        // two frequencies gets s-new twice, so these tests check banners and counts, not how
        // schedules map to ids.
        service.answer("/api/v1/scheduled-analysis",
                       CannedReply{201,
                                   QStringLiteral(R"({"id":"%1","deviceId":"pc","isActive":true,)"
                                                  R"("frequency":"weekly","nextRunAt":"%2"})")
                                       .arg(created, next)
                                       .toUtf8(),
                                   {}});
    }

    // Does two things that belong together: lists the schedule as current, and gives its own path
    // an answer so that cancelling it succeeds. The device is "pc", the default device of deps(),
    // and the schedule is active, so it counts as one of this device's.
    void have(const QString& frequency, const QString& id) {
        ScheduledAnalysisItem item;
        item.id = id;
        item.deviceId = "pc";
        item.frequency = scanFrequencyFromString(frequency);
        item.isActive = true;
        current.append(item);
        service.answer("/api/v1/scheduled-analysis/" + id,
                       CannedReply{200, R"({"result":{"deleted":true}})", {}});
    }

    // The callbacks capture this, so the fixture must stay in place until the apply task has
    // ended; the tests ensure that by awaiting it before the fixture goes out of scope. Passing
    // std::nullopt stands for an app that has no device id.
    ScheduleApplyDeps deps(std::optional<QString> device = QStringLiteral("pc")) {
        ApiClientOptions client;
        client.baseUrl = service.baseUrl();
        ScheduleApplyDeps d;
        d.deviceId = std::move(device);
        // Chooses between the two coroutines on each call, and passes the list by value, so
        // entries added after deps() are still seen.
        d.currentSchedules = [this] { return currentFails ? failingList() : listOf(current); };
        d.api = std::make_shared<ScheduledAnalysisApi>(std::make_shared<ApiClient>(client),
                                                       [] { return std::optional<QString>(); });
        // The real LinuxScheduledTask, pointed at the fixture's programs and directories: unit
        // files are really written, while systemctl only records its arguments and gives the
        // prepared answer.
        d.tasks = std::make_shared<LinuxScheduledTask>(systemd.options());
        d.invalidateSchedules = [this] { ++invalidated; };
        d.syncClosedAppRuns = [this] { return runsOf(runs); };
        d.openApprovalSettings = [this] { ++approvalsOpened; };
        return d;
    }

    // Counts by method alone, whatever the path, so requests("DELETE") == 0 means that no schedule
    // at all was cancelled.
    int requests(const QByteArray& method) const {
        return static_cast<int>(std::count_if(service.seen.begin(), service.seen.end(),
                                              [&](const auto& r) { return r.method == method; }));
    }
};

// Reads the schedules back from the service and not from the app's cached provider. The entries
// have the form "daily:<id>" and are sorted, so comparing two results does not depend on the order
// of the reply, yet still notices a changed id.
QStringList schedulesOn(ScheduledAnalysisApi& api, const QString& device) {
    QStringList list;
    const auto items = activeSchedulesOf(awaitTask(api.list()), device);
    for (const auto& item : items) {
        list.append(toWireString(item.frequency) + ":" + item.id);
    }
    list.sort();
    return list;
}

// Looks for "<frequency>:" at the start of an entry and returns the rest: for "weekly" and
// "weekly:w1" it skips 6 + 1 characters and gives "w1". The result is empty when the frequency is
// absent, which is why callers check it or compare the whole list as well.
QString idOf(const QStringList& schedules, const QString& frequency) {
    for (const QString& entry : schedules) {
        if (entry.startsWith(frequency + ":")) {
            return entry.mid(frequency.size() + 1);
        }
    }
    return {};
}

// The service comes before the timer, which is also their order by name, so the pair compares
// directly with unitFiles(). Callers use last() for the timer, the unit that is enabled and
// disabled.
QStringList unitPair(const QString& id) {
    const QString name = LinuxScheduledTask::unitName(id);
    return {name + ".service", name + ".timer"};
}

// A free function taking a pointer, because the parameter is copied into the coroutine frame.
// Captures of a coroutine lambda would live in the lambda object and could be gone when the await
// resumes. The container itself must outlive the task.
QCoro::Task<bool> hasSchedulesOf(ProviderContainer* container) {
    const QList<ScheduledAnalysisItem> items = co_await container->future(deviceSchedulesProvider);
    co_return !items.isEmpty();
}

} // namespace

// Two kinds of test live here. Those with CannedApply build the dependencies by hand and steer
// each answer; those with signedInApp() go through the providers, so they also cover how the app
// connects the parts.
class TstScheduleApply : public QObject {
    Q_OBJECT

    ui::Translations m_translations{nullptr};
    // One service for the whole run. The tests that use it sign in as different participants and
    // take different device ids, so schedules left by one are not counted by the next.
    testsupport::StandinService m_standin;

    // The app's container on the stand-in, signed in as a fresh participant, on `device`, with
    // the fake systemd programs; the schedule checker provisions the device token for real.
    std::unique_ptr<ProviderContainer> signedInApp(const QString& device,
                                                   const fakesystemd::Fixture& systemd) {
        // Copied into the provisioner's closure below, which runs after this function has
        // returned.
        const QString base = m_standin.base();
        auto timers = std::make_shared<testsupport::ManualTimerSource>();
        // The settings file lies in the fixture's directory, so nothing is read from or written to
        // the user's own settings. The fixture must therefore outlive the app, and the tests
        // declare it first for that reason.
        auto prefs =
            std::make_shared<QSettings>(systemd.root.filePath("prefs.ini"), QSettings::IniFormat);
        std::vector<Override> overrides = {
            scheduleDeviceIdProvider.overrideWithValue(std::optional<QString>(device)),
            linuxScheduledTaskProvider.overrideWithValue(
                std::make_shared<LinuxScheduledTask>(systemd.options())),
            deviceTokenProvisionerProvider.overrideWith(
                [base](Ref ref) -> std::shared_ptr<DeviceTokenProvisioner> {
                    // Watched, not read: the container is built before anyone signs in, so the
                    // first result is null, and the provider has to be built again once the token
                    // and user id arrive.
                    const auto token = ref.watch(sessionAccessTokenProvider);
                    const auto user = ref.watch(sessionUserIdProvider);
                    const auto deviceId = ref.watch(scheduleDeviceIdProvider);
                    // All three values are needed below, where they are dereferenced without
                    // further checks.
                    if (!token || !user || !deviceId) {
                        return nullptr;
                    }
                    ApiClientOptions client;
                    client.baseUrl = base;
                    client.accessToken = *token;
                    return std::make_shared<DeviceTokenProvisioner>(
                        ref.watch(deviceTokenStoreProvider),
                        std::make_shared<ScopedTokenApi>(std::make_shared<ApiClient>(client)),
                        *user, *deviceId);
                }),
            // The app's checker minus the in-window runs (no agent here).
            scheduledAnalysisCheckerProvider.overrideWith([timers](Ref ref) {
                // The callbacks read their providers at the moment they are called. The checker
                // can thus be created while signed out and still see a sign-in that happens later.
                ScheduledAnalysisCheckerDeps deps;
                deps.timers = timers;
                deps.isSignedIn = [ref] {
                    return ref.read(sessionAccessTokenProvider).has_value();
                };
                deps.dashboard = [] { return ScheduleCheckView{}; };
                // The pointer is empty, so a request for the right to run an analysis is refused
                // here.
                deps.tryAcquire = [] { return AnalysisRunLeasePtr(); };
                deps.api = [ref] { return ref.read(scheduledAnalysisApiProvider); };
                deps.invalidateSchedules = [ref] { ref.invalidate(deviceSchedulesProvider); };
                deps.provisioner = [ref] { return ref.read(deviceTokenProvisionerProvider); };
                deps.hasSchedules = [ref] { return hasSchedulesOf(&ref.container()); };
                auto checker = std::make_shared<ScheduledAnalysisChecker>(std::move(deps));
                // The closure holds a shared pointer, which keeps the checker alive until the
                // provider is disposed and dispose() has been called on it.
                ref.onDispose([checker] { checker->dispose(); });
                return checker;
            }),
        };
        auto app = testsupport::appContainerFor(base, prefs, timers, std::move(overrides));
        // Runs the event loop for up to 10 seconds while the stored session is being loaded.
        // QVERIFY cannot be used here, since it returns without a value, so a timeout is passed on
        // as null and the callers check it with QVERIFY(app).
        if (!QTest::qWaitFor([&] { return !app->notifier(authProvider).isLoading(); }, 10000)) {
            return nullptr;
        }
        testsupport::signInExternalParticipant(*app, m_standin, ExternalLoginType::google);
        return app;
    }

private slots:
    // Must come before signedInApp(), which takes the service's base address for the app's
    // clients.
    void initTestCase() { m_standin.start(); }

    // The cancelled count follows " · " when something was also scheduled; alone it becomes a
    // sentence without a number, so 0 and 4 give "Recurring analyses cancelled". The rows take one
    // and several separately because the plural forms differ: Spanish changes "cancelado" to
    // "cancelados", where English keeps "cancelled".
    void feedback_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("scheduled");
        QTest::addColumn<int>("cancelled");
        QTest::addColumn<QString>("text");
        QTest::newRow("en nothing") << "en" << 0 << 0 << "No recurring analyses";
        QTest::newRow("en one") << "en" << 1 << 0 << "1 recurring analysis scheduled";
        QTest::newRow("en other") << "en" << 3 << 0 << "3 recurring analyses scheduled";
        QTest::newRow("en one and one")
            << "en" << 1 << 1 << "1 recurring analysis scheduled · 1 cancelled";
        QTest::newRow("en other and other")
            << "en" << 2 << 3 << "2 recurring analyses scheduled · 3 cancelled";
        QTest::newRow("en cancelled one") << "en" << 0 << 1 << "Recurring analysis cancelled";
        QTest::newRow("en cancelled other") << "en" << 0 << 4 << "Recurring analyses cancelled";
        QTest::newRow("es nothing") << "es" << 0 << 0 << "No hay análisis periódicos";
        QTest::newRow("es one") << "es" << 1 << 0 << "1 análisis periódico programado";
        QTest::newRow("es other") << "es" << 2 << 0 << "2 análisis periódicos programados";
        QTest::newRow("es one and one")
            << "es" << 1 << 1 << "1 análisis periódico programado · 1 cancelado";
        QTest::newRow("es other and other")
            << "es" << 4 << 2 << "4 análisis periódicos programados · 2 cancelados";
        QTest::newRow("es cancelled one") << "es" << 0 << 1 << "Análisis periódico cancelado";
        QTest::newRow("es cancelled other") << "es" << 0 << 2 << "Análisis periódicos cancelados";
    }

    void feedback() {
        QFETCH(QString, language);
        QFETCH(int, scheduled);
        QFETCH(int, cancelled);
        // The language has to be set before the text is built, since the text is fixed as a plain
        // string at that moment.
        m_translations.setLanguage(language);
        QTEST(ui::scheduleFeedback(scheduled, cancelled), "text");
    }

    // Current schedules are written "frequency:id" and choices as frequency names. The runs column
    // uses the toString() names, setup picks the failure that banner() prepares, and an empty
    // action means a banner without a button. Seconds differ by outcome: 4 normally, 8 when the
    // system task fails and 10 when the user is asked to go to the settings.
    void banner_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QStringList>("current");
        QTest::addColumn<QStringList>("chosen");
        QTest::addColumn<QString>("runs");
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("error");
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("action");

        const QStringList none;
        QTest::newRow("ready") << "en" << none << QStringList{"weekly"} << "ready"
                               << ""
                               << "1 recurring analysis scheduled" << false << 4 << "";
        // Weekly is in both lists and stays, daily is new and monthly is dropped: two scheduled,
        // one cancelled. The kept schedule counts as scheduled.
        QTest::newRow("ready, one kept and one cancelled")
            << "en" << QStringList{"weekly:w1", "monthly:m1"} << QStringList{"daily", "weekly"}
            << "ready"
            << ""
            << "2 recurring analyses scheduled · 1 cancelled" << false << 4 << "";
        // The closed-app state is "retrying", yet the plain text is expected: with no schedule
        // left there is nothing that would need to run while the app is closed.
        QTest::newRow("everything unticked")
            << "en" << QStringList{"weekly:w1", "monthly:m1"} << none << "retrying"
            << ""
            << "Recurring analyses cancelled" << false << 4 << "";
        QTest::newRow("nothing before, nothing now") << "en" << none << none << "ready"
                                                     << ""
                                                     << "No recurring analyses" << false << 4 << "";
        QTest::newRow("retrying")
            << "en" << none << QStringList{"daily"} << "retrying"
            << ""
            << "Scheduled, but for now it will only run while the app is open. It will retry "
               "automatically."
            << false << 4 << "";
        QTest::newRow("needs approval")
            << "en" << none << QStringList{"daily"} << "needsApproval"
            << ""
            << "Scheduled. To run it while the app is closed, allow Solvane in System Settings › "
               "General › Login Items."
            << false << 10 << "Open settings";
        QTest::newRow("unavailable")
            << "en" << none << QStringList{"daily"} << "unavailable"
            << ""
            << "Scheduled. On this device it will only run while the app is open." << false << 4
            << "";
        // The text in brackets combines the status with the message field of the reply's JSON
        // body, here 500 and "down".
        QTest::newRow("service refuses")
            << "en" << none << QStringList{"daily"} << "ready"
            << "create500"
            << "Couldn't schedule the recurring analysis: ApiException(500: down)" << true << 4
            << "";
        // The fake program's error output ends in a line break and the expected banner does not,
        // so this row also checks the trimming.
        QTest::newRow("systemctl fails")
            << "en" << none << QStringList{"daily"} << "ready"
            << "systemctl"
            << "Couldn't register the system scheduled task: Failed to connect to bus" << true << 8
            << "";
        // An empty HOME counts as not set. This failure comes before systemctl is involved, but
        // gets the same opening words and 8 seconds as a failing systemctl.
        QTest::newRow("unit directory unusable")
            << "en" << none << QStringList{"daily"} << "ready"
            << "noHome"
            << "Couldn't register the system scheduled task: HOME is not set; cannot locate the "
               "systemd user unit directory"
            << true << 8 << "";
        QTest::newRow("es retrying")
            << "es" << none << QStringList{"daily"} << "retrying"
            << ""
            << "Programado, pero de momento solo se ejecutará con la app abierta. Se reintentará "
               "automáticamente."
            << false << 4 << "";
        QTest::newRow("es needs approval")
            << "es" << none << QStringList{"daily"} << "needsApproval"
            << ""
            << "Programado. Para que se ejecute con la app cerrada, permite Solvane en Ajustes del "
               "Sistema › General › Ítems de inicio."
            << false << 10 << "Abrir ajustes";
        QTest::newRow("es unavailable")
            << "es" << none << QStringList{"daily"} << "unavailable"
            << ""
            << "Programado. En este equipo solo se ejecutará con la app abierta." << false << 4
            << "";
        // The system's own error text stays as it came; just the sentence around it is translated.
        QTest::newRow("es systemctl fails")
            << "es" << none << QStringList{"daily"} << "ready"
            << "systemctl"
            << "No se pudo registrar la tarea programada del sistema: Failed to connect to bus"
            << true << 8 << "";
        QTest::newRow("es service refuses")
            << "es" << none << QStringList{"daily"} << "ready"
            << "create500"
            << "No se pudo programar el análisis periódico: ApiException(500: down)" << true << 4
            << "";
    }

    void banner() {
        QFETCH(QString, language);
        QFETCH(QStringList, current);
        QFETCH(QStringList, chosen);
        QFETCH(QString, runs);
        QFETCH(QString, setup);
        m_translations.setLanguage(language);
        CannedApply f;
        for (const QString& entry : current) {
            // "weekly:w1" gives "weekly" as its first section and "w1" as everything from the
            // second on, so an id containing a colon would stay whole.
            f.have(entry.section(':', 0, 0), entry.section(':', 1));
        }
        f.runs = runsNamed(runs);
        // Built before the failures are prepared. That works because the service and the fake
        // programs look up their answers when called; the HOME case is different and has to
        // replace deps.tasks.
        ScheduleApplyDeps deps = f.deps();
        if (setup == "create500") {
            // Takes the place of the 201 that the constructor registered for the same path.
            f.service.answer("/api/v1/scheduled-analysis",
                             CannedReply{500, R"({"message":"down"})", {}});
        } else if (setup == "systemctl") {
            f.systemd.answer("systemctl", 1, "", "Failed to connect to bus\n");
        } else if (setup == "noHome") {
            // Starts from the fixture's options and changes HOME alone, so the missing directory
            // is the one thing that can go wrong.
            auto options = f.systemd.options();
            options.environment->insert("HOME", "");
            deps.tasks = std::make_shared<LinuxScheduledTask>(options);
        }
        const ScheduleApplyFeedback feedback =
            awaitTask(applySchedules(std::move(deps), choicesOf(chosen)));
        QTEST(feedback.message, "message");
        QTEST(feedback.error, "error");
        // The duration is in milliseconds, so 8000 becomes the 8 of the table.
        QTEST(static_cast<int>(feedback.duration.count() / 1000), "seconds");
        QTEST(feedback.actionLabel, "action");
        // The list is refreshed whatever happened: what was done stays done.
        QCOMPARE(f.invalidated, 1);
        // Present for the approval banners. Calling it proves that the button is connected to
        // openApprovalSettings and not merely labelled.
        if (feedback.action) {
            feedback.action();
            QCOMPARE(f.approvalsOpened, 1);
        }
        // Later tests compare English texts without setting a language themselves.
        m_translations.setLanguage("en");
    }

    // There is a schedule to cancel and another to add, so the empty lists below show that the
    // missing device stopped both. The empty message means there is no banner to show, and the
    // list is not refreshed either.
    void withoutADeviceNothingHappens() {
        CannedApply f;
        f.have("weekly", "w1");
        const ScheduleApplyFeedback feedback =
            awaitTask(applySchedules(f.deps(std::nullopt), choicesOf({"daily"})));
        QVERIFY(feedback.message.isEmpty());
        QVERIFY(f.service.seen.isEmpty());
        QVERIFY(f.systemd.calls().isEmpty());
        QCOMPARE(f.invalidated, 0);
    }

    // Without the device's schedules nothing is cancelled, and no installed task is taken for
    // a leftover: it may belong to a schedule that still exists.
    void unknownSchedulesCancelNothing() {
        // The failing list does not make applying fail: the new schedule is created and the banner
        // is the ordinary one, without a cancelled part.
        CannedApply f;
        f.currentFails = true;
        LinuxScheduledTask other(f.systemd.options());
        awaitTask(other.schedule("monthly", QDateTime::currentDateTimeUtc().addDays(3), "m1"));
        const ScheduleApplyFeedback feedback =
            awaitTask(applySchedules(f.deps(), choicesOf({"weekly"})));
        QCOMPARE(feedback.message, QStringLiteral("1 recurring analysis scheduled"));
        QCOMPARE(f.requests("DELETE"), 0);
        // Both pairs are there: the one installed beforehand for m1 and the new one for s-new. The
        // sum is already in name order.
        QCOMPARE(f.systemd.unitFiles(), unitPair("m1") + unitPair("s-new"));
    }

    // A nextRunAt a little behind our clock still installs the timer (at its time of day).
    void aRunTimeJustPastStillInstallsTheTimer() {
        CannedApply f;
        // The run time is 06:05:00 and the clock below says 06:05:02, so by the time the reply is
        // handled its moment is two seconds old.
        f.service.answer("/api/v1/scheduled-analysis",
                         CannedReply{201,
                                     R"({"id":"s1","deviceId":"pc","frequency":"daily",)"
                                     R"("nextRunAt":"2026-03-01T06:05:00Z","isActive":true})",
                                     {}});
        ScheduleApplyDeps deps = f.deps();
        // The same clock goes to the apply step and to the task installer. If either used the real
        // time, it would judge the fixed date differently from the other.
        const auto now = [] { return QDateTime(QDate(2026, 3, 1), QTime(6, 5, 2), Qt::UTC); };
        deps.now = now;
        deps.tasks = std::make_shared<LinuxScheduledTask>(
            f.systemd.options("/opt/ostrel/bin/ostrel_app", now));
        const auto feedback = awaitTask(applySchedules(std::move(deps), choicesOf({"daily"})));
        QVERIFY2(!feedback.error, qPrintable(feedback.message));
        QCOMPARE(f.systemd.unitFiles(), unitPair("s1"));
        // 06:05 UTC appears as 08:05, the timer's wall-clock time two hours ahead. The date part
        // is all wildcards, so the timer fires daily at that time and the past date does no harm.
        QVERIFY(fakesystemd::readText(f.systemd.unitDir() + "/" + unitPair("s1").last())
                    .contains("OnCalendar=*-*-* 08:05:00\n"));
    }

    // Through the app's wiring against the stand-in: add weekly, change to daily, apply the
    // same choice again. The service keeps one schedule per device and frequency, and the
    // units follow it exactly.
    void addChangeAndApplyTwiceAgainstTheStandin() {
        // Declared before the app, so it is destroyed after it: the app keeps its settings and
        // unit files in the fixture's directory.
        fakesystemd::Fixture systemd;
        auto app = signedInApp("pc-steps", systemd);
        QVERIFY(app);
        auto api = app->read(scheduledAnalysisApiProvider);

        // Add weekly: one schedule, one timer, and the device token for closed-app runs.
        auto feedback = awaitTask(applySchedules(*app, choicesOf({"weekly"})));
        QCOMPARE(feedback.message, QStringLiteral("1 recurring analysis scheduled"));
        QVERIFY(!feedback.error);
        const QStringList afterWeekly = schedulesOn(*api, "pc-steps");
        QCOMPARE(afterWeekly.size(), 1);
        const QString weekly = idOf(afterWeekly, "weekly");
        QVERIFY(!weekly.isEmpty());
        QCOMPARE(systemd.unitFiles(), unitPair(weekly));
        // The filter looks for a substring, and "disable --now" does not contain "enable --now",
        // so exactly the enabling calls are counted.
        QCOMPARE(systemd.calls().filter("enable --now").size(), 1);
        QVERIFY(systemd.calls().contains("--user enable --now " + unitPair(weekly).last()));
        // Nothing in this test writes the token directly. It gets into the store through the
        // overridden checker and its provisioner while the schedule is being applied.
        const auto token = awaitTask(app->read(deviceTokenStoreProvider)->read());
        QVERIFY(token);
        QCOMPARE(token->deviceId, QStringLiteral("pc-steps"));
        // The dashboard sees the new schedule.
        QCOMPARE(awaitTask(app->future(deviceSchedulesProvider)).size(), 1);

        // Change to daily: weekly cancelled on the service and its units removed.
        systemd.forgetCalls();
        feedback = awaitTask(applySchedules(*app, choicesOf({"daily"})));
        QCOMPARE(feedback.message, QStringLiteral("1 recurring analysis scheduled · 1 cancelled"));
        const QStringList afterDaily = schedulesOn(*api, "pc-steps");
        const QString daily = idOf(afterDaily, "daily");
        // Comparing the whole list proves two things at once: daily exists and weekly is gone.
        QCOMPARE(afterDaily, QStringList{"daily:" + daily});
        QCOMPARE(systemd.unitFiles(), unitPair(daily));
        // The old timer is stopped as well as deleted; removing its files alone would leave it
        // loaded in systemd.
        QVERIFY(systemd.calls().contains("--user disable --now " + unitPair(weekly).last()));
        QVERIFY(systemd.calls().contains("--user enable --now " + unitPair(daily).last()));

        // The same choice again: the same schedule (same id) and the same two units.
        feedback = awaitTask(applySchedules(*app, choicesOf({"daily"})));
        QCOMPARE(feedback.message, QStringLiteral("1 recurring analysis scheduled"));
        // The entries contain the ids, so a schedule deleted and created anew would fail here even
        // though the frequency is the same.
        QCOMPARE(schedulesOn(*api, "pc-steps"), afterDaily);
        QCOMPARE(systemd.unitFiles(), unitPair(daily));
    }

    // systemctl failing shows its banner and leaves the service as that step found it;
    // applying the same choice again, once systemctl works, converges.
    void afterSystemctlFailsApplyingAgainConverges() {
        fakesystemd::Fixture systemd;
        auto app = signedInApp("pc-failing", systemd);
        QVERIFY(app);
        auto api = app->read(scheduledAnalysisApiProvider);
        auto feedback = awaitTask(applySchedules(*app, choicesOf({"daily"})));
        QVERIFY(!feedback.error);
        // Remembered to show further down that failures and repeats keep this schedule and do not
        // replace it.
        const QString daily = idOf(schedulesOn(*api, "pc-failing"), "daily");

        // Adding monthly while systemctl cannot reach systemd.
        systemd.answer("systemctl", 1, "", "Failed to connect to bus");
        // Daily comes first in the choice and already exists, but its timer is installed again,
        // and that is where the prepared failure strikes.
        feedback = awaitTask(applySchedules(*app, choicesOf({"daily", "monthly"})));
        QVERIFY(feedback.error);
        QCOMPARE(feedback.duration, std::chrono::milliseconds(8000));
        QCOMPARE(feedback.message,
                 QStringLiteral("Couldn't register the system scheduled task: Failed to connect "
                                "to bus"));
        // The daily schedule's step failed: on the service it is as it was; monthly never came.
        QCOMPARE(schedulesOn(*api, "pc-failing"), QStringList{"daily:" + daily});

        // Given without a subcommand, the answer covers all systemctl calls and so lifts the
        // general failure set above.
        systemd.answer("systemctl", 0);
        feedback = awaitTask(applySchedules(*app, choicesOf({"daily", "monthly"})));
        QCOMPARE(feedback.message, QStringLiteral("2 recurring analyses scheduled"));
        const QStringList both = schedulesOn(*api, "pc-failing");
        const QString monthly = idOf(both, "monthly");
        QCOMPARE(both.size(), 2);
        // The id from before the failure: applying again continued with the existing schedule.
        QCOMPARE(idOf(both, "daily"), daily);
        // The ids come from the service, so which pair sorts first is not known in advance. The
        // joined list is sorted to match the order of unitFiles().
        QStringList units = unitPair(daily) + unitPair(monthly);
        units.sort();
        QCOMPARE(systemd.unitFiles(), units);

        // Cancelling everything while systemctl refuses to disable: the service already
        // deleted the first schedule when its task could not be removed.
        systemd.answer("systemctl", 1, "", "Access denied", "disable");
        // An empty choice cancels everything. The failure is limited to "disable", so other
        // systemctl calls still succeed.
        feedback = awaitTask(applySchedules(*app, {}));
        QVERIFY(feedback.error);
        QCOMPARE(feedback.message,
                 QStringLiteral("Couldn't register the system scheduled task: Access denied"));
        // Two schedules existed. The first was deleted on the service, then removing its task
        // failed and ended the run before the second was touched.
        QCOMPARE(schedulesOn(*api, "pc-failing").size(), 1);
        // Two units for each of two schedules: the files of the one already deleted on the service
        // are still there too.
        QCOMPARE(systemd.unitFiles().size(), 4);

        // Once it works again, the same choice removes the rest and the leftover units.
        systemd.answer("systemctl", 0, "", "", "disable");
        feedback = awaitTask(applySchedules(*app, {}));
        // The singular is right: one schedule was left to cancel on the service. The units of the
        // one deleted earlier are cleared as leftovers and not counted.
        QCOMPARE(feedback.message, QStringLiteral("Recurring analysis cancelled"));
        QVERIFY(schedulesOn(*api, "pc-failing").isEmpty());
        QVERIFY(systemd.unitFiles().isEmpty());
    }
};

// Runs on a core application: an event loop for the tasks and the local servers, but no display
// needed.
QTEST_GUILESS_MAIN(TstScheduleApply)
#include "tst_schedule_apply.moc"
