/*
 * Turns a read of the schedules' system tasks into the texts of the health line, and reinstalls
 * tasks on request. A new schedule list or refresh() starts a read, whose result goes into
 * m_health and from there into m_texts; a change of language only rebuilds the texts. A repair
 * takes the repairIds of the last stored read and ends with another read. Both coroutines check
 * m_liveness after suspending, and m_reads lets only the newest read store its result.
 */
#include "ostrel_app/features/scheduled_analysis/schedule_health_view_model.h"

#include "ostrel_app/features/analysis/agent_dashboard_controller.h"
#include "ostrel_app/features/scheduled_analysis/schedule_providers.h"
#include "ostrel_app/features/settings/locale_notifier.h"
#include "ostrel_ui/src/translations.h"

#include <QLoggingCategory>
#include <QQmlEngine>

Q_LOGGING_CATEGORY(lcScheduleHealth, "ostrel.schedules.health")

using namespace ostrel;

ScheduleHealthViewModel::ScheduleHealthViewModel(QObject* parent)
    : ViewModel(parent) {}

ScheduleHealthViewModel::~ScheduleHealthViewModel() {
    m_liveness.end();
    m_reads.end();
}

// A failed repair takes precedence over the warning of the last read until the next repair starts
// or a read finds nothing to repair.
QString ScheduleHealthViewModel::warningText() const {
    return m_repairFailure.isEmpty() ? m_texts.warning : scheduleRepairFailedText(m_repairFailure);
}

void ScheduleHealthViewModel::attach(ProviderContainer& container) {
    // Set before the watches below, because the schedules' callback starts a read that uses
    // m_reader.
    m_reader = std::make_shared<ScheduleHealthReader>(
        container.read(linuxScheduledTaskProvider),
        container.read(scheduledRunLogDirectoryProvider), container.read(analysisClockProvider));
    // Texts come from the catalogue, which switches before Translations announces it.
    if (QQmlEngine* engine = qmlEngine(this)) {
        connect(ui::Translations::of(engine), &ui::Translations::languageChanged, this,
                &ScheduleHealthViewModel::updateTexts);
    }
    watch(appLanguageCodeProvider, [this](const QString& code) {
        m_language = code;
        updateTexts();
    });
    watch(deviceSchedulesProvider, [this](const AsyncValue<QList<ScheduledAnalysisItem>>& value) {
        // A list that is loading or has no value leaves the last known schedules and health in
        // place.
        if (value.isLoading() || !value.hasValue()) {
            return;
        }
        m_schedules = value.value();
        m_schedulesKnown = true;
        refresh();
    });
}

void ScheduleHealthViewModel::refresh() {
    // A call during a repair is dropped without loss: the new list is already in m_schedules, and
    // runRepair() ends with a read of it.
    if (!m_schedulesKnown || m_repairing) {
        return;
    }
    load();
}

void ScheduleHealthViewModel::repair() {
    if (m_repairing || m_health.repairIds.isEmpty()) {
        return;
    }
    runRepair();
}

QCoro::Task<> ScheduleHealthViewModel::load() {
    const LivenessToken alive = m_liveness.token();
    const Generation::Ticket ticket = m_reads.next();
    // Local copies keep the reader and the list valid across the suspension, even if this object
    // is destroyed or given new schedules meanwhile.
    const std::shared_ptr<ScheduleHealthReader> reader = m_reader;
    const QList<ScheduledAnalysisItem> schedules = m_schedules;
    m_reading = true;
    emit changed();
    try {
        const ScheduleHealth health = co_await reader->read(schedules);
        // An overtaken read leaves without clearing m_reading, since the newer read is still
        // running and clears it itself.
        if (!alive || !ticket) {
            co_return;
        }
        m_health = health;
        if (m_health.repairIds.isEmpty()) {
            m_repairFailure.clear();
        }
    } catch (const std::exception& error) {
        // A failed read keeps the previous m_health; the code below still ends the busy state.
        qCWarning(lcScheduleHealth) << "[ScheduleHealth] read failed:" << error.what();
    }
    if (!alive || !ticket) {
        co_return;
    }
    m_reading = false;
    updateTexts();
}

QCoro::Task<> ScheduleHealthViewModel::runRepair() {
    const LivenessToken alive = m_liveness.token();
    const std::shared_ptr<ScheduleHealthReader> reader = m_reader;
    const QList<ScheduledAnalysisItem> schedules = m_schedules;
    const QStringList ids = m_health.repairIds;
    m_repairing = true;
    m_repairFailure.clear();
    emit changed();
    QString failure;
    try {
        co_await reader->repair(schedules, ids);
    } catch (const ScheduledTaskProcessError& error) {
        failure = error.message();
    } catch (const ScheduledTaskStateError& error) {
        failure = error.message();
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    if (!alive) {
        co_return;
    }
    m_repairing = false;
    if (!failure.isEmpty()) {
        qCWarning(lcScheduleHealth) << "[ScheduleHealth] repair failed:" << failure;
        m_repairFailure = failure;
    }
    // m_repairing must be false by now, or busy would outlast the read. If this read finds no task
    // left to repair, it also clears a failure stored just above.
    load();
}

void ScheduleHealthViewModel::updateTexts() {
    m_texts = scheduleHealthTexts(m_health, QLocale(m_language));
    emit changed();
}
