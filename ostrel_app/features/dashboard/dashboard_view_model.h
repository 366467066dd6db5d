#pragma once

#include "ostrel_app/core/providers/view_model.h"
#include "ostrel_app/features/analysis/agent_dashboard_state.h"
#include "ostrel_app/features/auth/auth_dialogs.h"
#include "ostrel_core/dashboard/analysis_history_view.h"
#include "ostrel_core/dashboard/scan_progress.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QVariant>
#include <QVariantList>

#include <functional>
#include <optional>

class RevalidateOnReveal;

// The analyses dashboard for its page: the history page of the current query (old rows kept
// while a new page loads), the sort and filters that query stands for, the run flow with its
// dialogs (confirmation, progress, no valid analysis), the schedule dialog's apply step and the
// tour data. The page renders the dialogs it asks for through `dialogs` (DashboardDialogLayer).
class DashboardViewModel : public ViewModel {
    Q_OBJECT
    QML_ELEMENT
    // History rows as scan_rows.h maps; the tour's sample rows while the analysis tour runs.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    Q_PROPERTY(bool tourMode READ tourMode NOTIFY changed)
    Q_PROPERTY(int page READ page NOTIFY changed)
    Q_PROPERTY(int totalPages READ totalPages NOTIFY changed)
    Q_PROPERTY(int pageSize READ pageSize NOTIFY changed)
    Q_PROPERTY(int total READ total NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool refreshing READ refreshing NOTIFY changed)
    Q_PROPERTY(bool loadError READ loadError NOTIFY changed)
    // The query's sort and filters; null in the tour, where the list sorts and filters itself.
    Q_PROPERTY(QVariant sort READ sort NOTIFY changed)
    Q_PROPERTY(QVariant filters READ filters NOTIFY changed)
    Q_PROPERTY(bool schedulingAvailable READ schedulingAvailable NOTIFY changed)
    Q_PROPERTY(bool canStartAnalysis READ canStartAnalysis NOTIFY changed)
    // {frequency, hour, minute, weekday (0: none)} per schedule of this device.
    Q_PROPERTY(QVariantList currentSchedules READ currentSchedules NOTIFY changed)
    // The wire name of the next schedule's frequency; "" without one.
    Q_PROPERTY(QString scheduleFrequency READ scheduleFrequency NOTIFY changed)
    Q_PROPERTY(bool showSurveyPending READ showSurveyPending NOTIFY changed)
    // Tour target keys and the row whose help the tour opens; "" outside the tour.
    Q_PROPERTY(QString runButtonTourKey READ runButtonTourKey NOTIFY changed)
    Q_PROPERTY(QString scheduleButtonTourKey READ scheduleButtonTourKey NOTIFY changed)
    Q_PROPERTY(QString resultsTableTourKey READ resultsTableTourKey NOTIFY changed)
    Q_PROPERTY(QString tourAutoErrorRowId READ tourAutoErrorRowId NOTIFY changed)
    // Whether a guided tour can be started from the header (not before the tour exists).
    Q_PROPERTY(bool tourAvailable READ tourAvailable CONSTANT)
    // The page's visibility: revealing it again reloads its data.
    Q_PROPERTY(bool visible READ visible WRITE setVisible NOTIFY visibleChanged)

    // The progress dialog.
    Q_PROPERTY(QString scanStatus READ scanStatus NOTIFY progressChanged)
    Q_PROPERTY(bool progressFailed READ progressFailed NOTIFY progressChanged)
    // "running", "completed" or "failed".
    Q_PROPERTY(QString progressTitle READ progressTitle NOTIFY progressChanged)
    Q_PROPERTY(int progressPercentage READ progressPercentage NOTIFY progressChanged)
    // 0..1, or -1 for an indeterminate bar.
    Q_PROPERTY(qreal progressBarValue READ progressBarValue NOTIFY progressChanged)
    Q_PROPERTY(bool progressBarComplete READ progressBarComplete NOTIFY progressChanged)
    // "cancel" or "accept".
    Q_PROPERTY(QString progressButton READ progressButton NOTIFY progressChanged)
    Q_PROPERTY(bool progressButtonEnabled READ progressButtonEnabled NOTIFY progressChanged)
    Q_PROPERTY(QmlDialogHost* dialogs READ dialogs CONSTANT)

public:
    static constexpr std::chrono::milliseconds retryDelay{250};

    explicit DashboardViewModel(QObject* parent = nullptr);
    ~DashboardViewModel() override;

    QVariantList rows() const { return m_rows; }
    bool tourMode() const { return m_tourMode; }
    int page() const { return m_paging.page; }
    int totalPages() const { return m_paging.totalPages; }
    int pageSize() const { return m_paging.pageSize; }
    int total() const { return m_paging.total; }
    bool loading() const { return m_view.loading; }
    bool refreshing() const { return m_view.refreshing; }
    bool loadError() const { return m_view.loadError; }
    QVariant sort() const;
    QVariant filters() const;
    bool schedulingAvailable() const;
    bool canStartAnalysis() const;
    QVariantList currentSchedules() const { return m_schedules; }
    QString scheduleFrequency() const { return m_scheduleFrequency; }
    bool showSurveyPending() const { return m_pendingCheck.showNotice; }
    QString runButtonTourKey() const;
    QString scheduleButtonTourKey() const;
    QString resultsTableTourKey() const;
    QString tourAutoErrorRowId() const;
    bool tourAvailable() const { return false; }
    bool visible() const;
    void setVisible(bool visible);

    QString scanStatus() const;
    bool progressFailed() const { return m_progress.failed; }
    QString progressTitle() const;
    int progressPercentage() const { return m_progress.percentage; }
    qreal progressBarValue() const { return m_progress.barValue.value_or(-1.0); }
    bool progressBarComplete() const { return m_progress.barComplete; }
    QString progressButton() const;
    bool progressButtonEnabled() const { return m_progress.buttonEnabled; }
    QmlDialogHost* dialogs() const { return m_dialogs; }
    bool progressDialogOpen() const { return m_progressOpen; }

    // History paging, sort and filters (ignored in the tour).
    Q_INVOKABLE void setPage(int page);
    Q_INVOKABLE void setPageSize(int pageSize);
    Q_INVOKABLE void setSort(const QVariant& sort);
    Q_INVOKABLE void setFilters(const QVariant& filters);
    // "Try again" after a failed first load.
    Q_INVOKABLE void retryLoad();
    // "Run analysis": session check, the confirmation, then the run.
    Q_INVOKABLE void startAnalysis();
    // The progress dialog's "Cancel" and, in its failure view, "Retry analysis".
    Q_INVOKABLE void cancelScan();
    Q_INVOKABLE void retryAnalysis();
    // The schedule dialog's result (scheduleChoicesFromVariant's shape).
    Q_INVOKABLE void applySchedules(const QVariantList& choices);
    // The action of the last schedule feedback banner.
    Q_INVOKABLE void runFeedbackAction();
    // Shows the tour data while the analysis tour runs; nothing while another tour runs.
    Q_INVOKABLE void startTour();

    // The run flows as tasks, for tests.
    QCoro::Task<> runStartFlow();
    QCoro::Task<> runApplySchedules(QVariantList choices);

signals:
    void changed();
    void visibleChanged();
    void progressChanged();
    // For screen readers while the progress dialog is open: the new title ("running",
    // "completed", "failed") or a percentage step.
    void progressAnnounced(const QString& kind, const QString& title, int percentage);
    // How applying the schedule dialog's choice went (an AppBanner).
    void scheduleFeedback(const QString& message, bool error, int durationMs,
                          const QString& actionLabel);

protected:
    void attach(ProviderContainer& container) override;

private:
    void recompute();
    void resubscribePage();
    void resubscribePendingCheck();
    void onAgentState(const ostrel::AgentDashboardState& state);
    void updateProgress(const ostrel::AgentDashboardState& state);
    void openProgressDialog();
    QCoro::Task<> watchProgressDialog(std::shared_ptr<DialogEntry> entry);
    QCoro::Task<> onAnalysisFiled(ostrel::ScanStatus status);
    QCoro::Task<> runAndReport(QStringList roots);
    std::optional<double> currentProgress() const;

    QmlDialogHost* m_dialogs = nullptr;
    RevalidateOnReveal* m_reveal = nullptr;
    std::vector<const ProviderBase*> m_revalidated;
    bool m_visible = true;

    // What the watched providers last said.
    ostrel::AnalysisStateQuery m_query;
    std::optional<AsyncValue<ostrel::AnalysisStatePage>> m_pageValue;
    ProviderSubscription m_pageSubscription;
    bool m_tourMode = false;
    bool m_hasUser = false;
    std::optional<bool> m_pendingModules;
    bool m_pendingLoading = false;
    bool m_pendingWatched = false;
    ProviderSubscription m_pendingSubscription;
    std::optional<bool> m_completedOnService;
    std::optional<bool> m_schedulable;
    QVariantList m_schedules;
    QString m_scheduleFrequency;
    ostrel::AgentDashboardState m_agent;
    bool m_agentSeen = false;

    // What the page keeps and derives.
    ostrel::RememberedHistoryPage m_remembered;
    ostrel::PendingModulesCheck m_pendingCheck;
    ostrel::AnalysisHistoryView m_view;
    ostrel::HistoryPagingNumbers m_paging;
    QVariantList m_rows;
    std::optional<QList<ostrel::AgentAnalysisResult>> m_tourRows;

    // The run and its dialogs.
    QStringList m_lastRoots;
    ostrel::ScanStatus m_lastStatus = ostrel::ScanStatus::idle;
    QString m_lastFiledId;
    bool m_progressOpen = false;
    QPointer<DialogEntry> m_progressEntry;
    ostrel::ScanProgressView m_progress;
    ostrel::ScanProgressAnnouncer m_announcer;
    bool m_noValidOpen = false;
    std::function<void()> m_feedbackAction;
};
