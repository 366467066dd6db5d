#pragma once

#include "ostrel_app/core/providers/async_guard.h"
#include "ostrel_app/core/providers/view_model.h"
#include "ostrel_app/features/scheduled_analysis/schedule_health.h"

#include <QCoro/QCoroTask>

#include <memory>

// The schedule's health line under the periodicity label: when this device's schedules run
// next, how the last run went, whether they run while logged out, and a warning with "Repair"
// when the system task is missing or starts an old copy of the app. Read again whenever the
// schedules change and on refresh().
class ScheduleHealthViewModel : public ViewModel {
    Q_OBJECT
    QML_ELEMENT
    // This device has schedules (the line shows nothing otherwise).
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    Q_PROPERTY(QString nextRunText READ nextRunText NOTIFY changed)
    Q_PROPERTY(QString lastRunText READ lastRunText NOTIFY changed)
    Q_PROPERTY(QString lingeringText READ lingeringText NOTIFY changed)
    Q_PROPERTY(QString warningText READ warningText NOTIFY changed)
    Q_PROPERTY(bool canRepair READ canRepair NOTIFY changed)
    Q_PROPERTY(bool repairing READ repairing NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)

public:
    explicit ScheduleHealthViewModel(QObject* parent = nullptr);
    ~ScheduleHealthViewModel() override;

    bool shown() const { return m_health.hasSchedules; }
    QString nextRunText() const { return m_texts.nextRun; }
    QString lastRunText() const { return m_texts.lastRun; }
    QString lingeringText() const { return m_texts.lingering; }
    QString warningText() const;
    bool canRepair() const { return m_texts.canRepair && !m_repairing; }
    bool repairing() const { return m_repairing; }
    bool busy() const { return m_reading || m_repairing; }
    const ostrel::ScheduleHealth& health() const { return m_health; }

    Q_INVOKABLE void refresh();
    // Reinstalls the tasks with a problem, then reads again.
    Q_INVOKABLE void repair();

signals:
    void changed();

protected:
    void attach(ProviderContainer& container) override;

private:
    QCoro::Task<> load();
    QCoro::Task<> runRepair();
    void updateTexts();

    std::shared_ptr<ostrel::ScheduleHealthReader> m_reader;
    QList<ostrel::ScheduledAnalysisItem> m_schedules;
    bool m_schedulesKnown = false;
    QString m_language = QStringLiteral("en");
    ostrel::ScheduleHealth m_health;
    ostrel::ScheduleHealthTexts m_texts;
    QString m_repairFailure;
    bool m_reading = false;
    bool m_repairing = false;
    Generation m_reads;
    Liveness m_liveness;
};
