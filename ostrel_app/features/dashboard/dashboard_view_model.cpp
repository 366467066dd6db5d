/*
 * Keeps the dashboard page's state in step with the app's providers and drives an analysis run
 * with its dialogs. Values arriving through the watches set up in attach are stored in members,
 * and recompute derives the view, paging and rows from them. The paging, sort and filter setters
 * leave that state alone: they change the query provider, whose watch brings the new query back.
 * Agent states go through onAgentState, which steers the progress dialog and follows up a newly
 * filed analysis. Waiting flows are coroutines started through detach, and they check a QPointer
 * before touching the view model again.
 */
#include "ostrel_app/features/dashboard/dashboard_view_model.h"

#include "ostrel_app/core/cache/revalidate_on_reveal.h"
#include "ostrel_app/core/cache/screen_cache.h"
#include "ostrel_app/core/providers/timer_source.h"
#include "ostrel_app/features/analysis/agent_dashboard_controller.h"
#include "ostrel_app/features/analysis/analysis_state_providers.h"
#include "ostrel_app/features/auth/auth_providers.h"
#include "ostrel_app/features/dashboard/dashboard_providers.h"
#include "ostrel_app/features/questionnaires/survey_providers.h"
#include "ostrel_app/features/scheduled_analysis/schedule_apply.h"
#include "ostrel_app/features/scheduled_analysis/schedule_providers.h"
#include "ostrel_app/features/tour/tour_mocks.h"
#include "ostrel_app/features/tour/tour_state.h"
#include "ostrel_core/dashboard/analysis_run.h"
#include "ostrel_core/dashboard/scan_query.h"
#include "ostrel_ui/src/scan_rows.h"

#include <coroutine>

using namespace ostrel;
using namespace ostrel::ui;

namespace {

// Fire-and-forget: a failure nobody awaits would vanish silently, so it is logged here.
void detach(QCoro::Task<> task) {
    // The task is a parameter, not a capture: parameters are moved into the coroutine's frame,
    // while captures would die with this temporary lambda at the first suspension.
    [](QCoro::Task<> running) -> QCoro::Task<> {
        try {
            co_await std::move(running);
        } catch (const std::exception&) {
            // Only the error's type name is logged, not its message.
            qCWarning(lcDashboard).noquote()
                << "[Dashboard] unexpected error:" << errorTypeName(std::current_exception());
        } catch (...) {
            qCWarning(lcDashboard) << "[Dashboard] unexpected error";
        }
    }(std::move(task));
}

// Suspends until the timer source calls back; the pending call lives in the awaiting frame.
struct TimerAwaiter {
    std::shared_ptr<TimerSource> timers;
    std::chrono::milliseconds delay;
    std::unique_ptr<ScheduledCall> call;

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) {
        // The returned call is stored in the awaiter, so the awaiter has to stay alive until the
        // callback resumes the handle.
        call = timers->callAfter(delay, [handle] { handle.resume(); });
    }
    void await_resume() const noexcept {}
};

// Running leaves the switch and shares the final return, so a value outside the enum also reads as
// "running" and the function has a result on every path.
QString titleName(ScanProgressTitle title) {
    switch (title) {
    case ScanProgressTitle::running:
        break;
    case ScanProgressTitle::completed:
        return QStringLiteral("completed");
    case ScanProgressTitle::failed:
        return QStringLiteral("failed");
    }
    return QStringLiteral("running");
}

// Goes through ScheduleChoice so that the page gets current schedules from the same type that
// applySchedules reads its choices back into.
QVariantList scheduleRecords(const QList<ScheduledAnalysisItem>& items) {
    QList<ScheduleChoice> choices;
    for (const ScheduledAnalysisItem& item : items) {
        choices.append(ScheduleChoice{item.frequency, item.timeAsTimeOfDay(), item.weekday});
    }
    return scheduleChoicesToVariant(choices);
}

} // namespace

DashboardViewModel::DashboardViewModel(QObject* parent)
    : ViewModel(parent)
    , m_dialogs(new QmlDialogHost(this)) {}

DashboardViewModel::~DashboardViewModel() {
    // Open dialogs close first: their flows see the page gone.
    m_dialogs->detach();
}

// The order matters: each watch may deliver a value while it is being set up, so recompute has to
// cope with members that are still at their defaults and with m_reveal still null.
void DashboardViewModel::attach(ProviderContainer& container) {
    watch(activeTourProvider, [this](const std::optional<TourKind>& kind) {
        // Any other tour, or none, leaves the mode off. The sample rows are filled in here too,
        // for an analysis tour that was not started through startTour.
        m_tourMode = kind == TourKind::analysis;
        if (m_tourMode && !m_tourRows) {
            m_tourRows = TourMocks::analysisHistory();
        }
        resubscribePendingCheck();
        recompute();
    });
    watch(userProvider, [this](const std::optional<UserInfo>& user) {
        m_hasUser = user.has_value();
        resubscribePendingCheck();
        recompute();
    });
    watch(analysisQueryProvider, [this](const AnalysisStateQuery& query) {
        m_query = query;
        resubscribePage();
        recompute();
    });
    watch(hasCompletedAnalysisProvider, [this](const AsyncValue<bool>& value) {
        // Feeds the progress dialog only, so the progress view is refreshed and recompute is not
        // needed.
        m_completedOnService = value.valueOrNone();
        updateProgress(m_agent);
    });
    watch(hasSchedulableAnalysisProvider, [this](const AsyncValue<bool>& value) {
        m_schedulable = value.valueOrNone();
        recompute();
    });
    watch(deviceSchedulesProvider, [this](const AsyncValue<QList<ScheduledAnalysisItem>>& value) {
        // A value that is still loading or has failed without an earlier one gives an empty list.
        m_schedules = scheduleRecords(value.valueOrNone().value_or(QList<ScheduledAnalysisItem>()));
        recompute();
    });
    watch(currentScheduleProvider,
          [this](const AsyncValue<std::optional<ScheduledAnalysisItem>>& value) {
              const auto& next = value.valueOrNone();
              // Two things can be absent here, the loaded value and the schedule inside it, and
              // both give an empty string.
              m_scheduleFrequency = next && *next ? toWireString((*next)->frequency) : QString();
              recompute();
          });
    watch(agentDashboardProvider,
          [this](const AgentDashboardState& state) { onAgentState(state); });
    // Made last, with what the first values asked for: a first load is never reloaded at once.
    m_reveal = new RevalidateOnReveal(container, m_revalidated, this);
    // setVisible may have run before this object existed, so the stored visibility is handed over
    // now.
    m_reveal->setVisible(m_visible);
}

// --- history ---------------------------------------------------------------------------------

void DashboardViewModel::resubscribePage() {
    ProviderContainer* c = container();
    if (!c) {
        return;
    }
    // A new query's page starts without a value: nothing of the old one may pass as its own.
    m_pageValue.reset();
    // The callback writes m_pageValue, so the reset above has to come before this call or it could
    // wipe the new page's first value.
    ProviderSubscription next = c->listen(
        analysisStatePageProvider(m_query),
        [this](const AsyncValue<AnalysisStatePage>& value) {
            m_pageValue = value;
            recompute();
        },
        true);
    // The old page goes after the new one is watched (the cache keeps it for a return).
    m_pageSubscription = std::move(next);
}

// Watches the pending modules only for a signed-in user outside the tour. It does not recompute by
// itself: callers do that afterwards, so a dropped watch also reaches the page.
void DashboardViewModel::resubscribePendingCheck() {
    ProviderContainer* c = container();
    const bool watched = !m_tourMode && m_hasUser;
    // Unchanged conditions keep the running subscription. With a user signed in, starting the tour
    // turns watched from true to false and drops it, and ending the tour subscribes afresh.
    if (!c || watched == m_pendingWatched) {
        return;
    }
    m_pendingWatched = watched;
    // Cleared on both paths, so an answer for the previous user or from before the tour is not
    // shown as the current one.
    m_pendingModules.reset();
    m_pendingLoading = false;
    if (!watched) {
        m_pendingSubscription = ProviderSubscription();
        return;
    }
    m_pendingSubscription = c->listen(
        hasPendingModulesProvider,
        [this](const AsyncValue<bool>& value) {
            m_pendingLoading = value.isLoading();
            m_pendingModules = value.valueOrNone();
            recompute();
        },
        true);
}

// Rebuilds everything derived from the stored provider values, in dependency order: the remembered
// page and the pending check feed the view, and the view feeds paging, rows and the reload list.
// It emits changed on every call, even if the result is the same.
void DashboardViewModel::recompute() {
    const std::optional<AnalysisStatePage> current =
        m_pageValue ? m_pageValue->valueOrNone() : std::nullopt;
    // Has to precede the view, which takes the remembered page as input to keep old rows while a
    // new query loads.
    m_remembered.remember(current, m_query);
    m_pendingCheck = pendingModulesCheck(m_tourMode, m_hasUser, m_pendingLoading, m_pendingModules);

    AnalysisHistoryInput input;
    input.tourMode = m_tourMode;
    input.query = m_query;
    input.current = current;
    // No value at all, as right after resubscribePage's reset, counts as a first load and not as
    // an error.
    input.isFirstLoad = !m_pageValue || isFirstLoad(*m_pageValue);
    input.hasFirstLoadError = m_pageValue && hasFirstLoadError(*m_pageValue);
    input.remembered = m_remembered;
    input.pendingCheck = m_pendingCheck;
    m_view = analysisHistoryView(input);
    m_paging = historyPagingNumbers(m_tourMode, m_view.pageRecord, m_query);
    // The sample rows stay stored after a tour ends, so their presence alone is not enough and the
    // mode is checked as well.
    m_rows = scanRowsToVariant(m_tourMode && m_tourRows ? *m_tourRows : m_view.rows);

    // Starts empty each time: when the view asks for no revalidation, revealing the page again has
    // nothing to reload.
    m_revalidated.clear();
    if (m_view.revalidate) {
        m_revalidated = {&analysisStatePageProvider(m_query), &hasCompletedAnalysisProvider,
                         &hasSchedulableAnalysisProvider};
        if (m_view.revalidateQuestionnaires) {
            m_revalidated.push_back(&questionnairesProvider(false));
        }
    }
    // Null while attach is still delivering first values; the list collected by then is passed to
    // the constructor instead.
    if (m_reveal) {
        m_reveal->setProviders(m_revalidated);
    }
    emit changed();
}

// Derived from the query on each read and not stored, so it can't drift from the query the rows
// were asked for.
QVariant DashboardViewModel::sort() const {
    if (m_tourMode) {
        return {};
    }
    return scanResultSortToVariant(scanResultSortFromQuery(m_query));
}

QVariant DashboardViewModel::filters() const {
    if (m_tourMode) {
        return {};
    }
    return scanFiltersToVariant(scanFiltersFromQuery(m_query));
}

// Not known yet counts as not available, so scheduling stays off until the provider has answered
// true.
bool DashboardViewModel::schedulingAvailable() const {
    return m_tourMode || m_schedulable.value_or(false);
}

bool DashboardViewModel::canStartAnalysis() const {
    return m_tourMode || m_agent.canStartAnalysis();
}

QString DashboardViewModel::runButtonTourKey() const {
    return m_tourMode ? QStringLiteral("tour.analysis.run_button") : QString();
}

QString DashboardViewModel::scheduleButtonTourKey() const {
    return m_tourMode ? QStringLiteral("tour.analysis.schedule_button") : QString();
}

QString DashboardViewModel::resultsTableTourKey() const {
    return m_tourMode ? QStringLiteral("tour.analysis.results_table") : QString();
}

QString DashboardViewModel::tourAutoErrorRowId() const {
    return m_tourMode ? QStringLiteral("tour-auto-error") : QString();
}

bool DashboardViewModel::visible() const {
    return m_visible;
}

// Before attach has finished only m_visible is recorded, and attach passes it on when it creates
// m_reveal.
void DashboardViewModel::setVisible(bool visible) {
    if (visible == m_visible) {
        return;
    }
    m_visible = visible;
    if (m_reveal) {
        m_reveal->setVisible(visible);
    }
    emit visibleChanged();
}

// Nothing changes here directly. The provider's new query comes back through the watch in attach,
// which resubscribes the page and recomputes.
void DashboardViewModel::setPage(int page) {
    if (ProviderContainer* c = container(); c && !m_tourMode) {
        c->notifier(analysisQueryProvider).set(withPage(m_query, page));
    }
}

void DashboardViewModel::setPageSize(int pageSize) {
    // Zero and negative sizes are ignored, so the query keeps its previous size.
    if (ProviderContainer* c = container(); c && !m_tourMode && pageSize > 0) {
        c->notifier(analysisQueryProvider).set(withPageSize(m_query, pageSize));
    }
}

void DashboardViewModel::setSort(const QVariant& sort) {
    if (ProviderContainer* c = container(); c && !m_tourMode) {
        c->notifier(analysisQueryProvider)
            .set(withScanResultSort(m_query, scanResultSortFromVariant(sort)));
    }
}

void DashboardViewModel::setFilters(const QVariant& filters) {
    if (ProviderContainer* c = container(); c && !m_tourMode) {
        c->notifier(analysisQueryProvider)
            .set(withScanFilters(m_query, scanFiltersFromVariant(filters)));
    }
}

void DashboardViewModel::retryLoad() {
    if (ProviderContainer* c = container(); c && !m_tourMode) {
        // Only the current query's page is dropped; other cached pages stay, unlike in
        // onAnalysisFiled.
        c->invalidate(analysisStatePageProvider(m_query));
    }
}

// --- the analysis and its progress -----------------------------------------------------------

void DashboardViewModel::onAgentState(const AgentDashboardState& state) {
    // Read before m_agent is replaced, as the check at the end needs the old answer.
    const bool couldStart = canStartAnalysis();
    m_agent = state;
    const ScanStatus status = state.scannerState.status;
    const QString filedId = state.lastAnalysis ? state.lastAnalysis->analysisId : QString();
    if (!m_agentSeen) {
        // What happened before the page was shown opens nothing.
        m_agentSeen = true;
        m_lastStatus = status;
        m_lastFiledId = filedId;
    } else {
        // The first state only sets the baseline. If it carries a filed id "a1", later states with
        // "a1" do nothing, and "a2" starts the follow-up.
        if (status != m_lastStatus) {
            m_lastStatus = status;
            switch (progressDialogAction(status, m_progressOpen)) {
            case ProgressDialogAction::open:
                openProgressDialog();
                break;
            case ProgressDialogAction::close:
                if (m_progressEntry) {
                    // Closing ends the wait in watchProgressDialog, which then clears
                    // m_progressOpen and m_progressEntry.
                    m_progressEntry->close();
                }
                break;
            case ProgressDialogAction::none:
                break;
            }
        }
        if (!filedId.isEmpty() && filedId != m_lastFiledId) {
            // Recorded before the follow-up starts, so a state arriving during it does not start a
            // second one for the same id.
            m_lastFiledId = filedId;
            detach(onAnalysisFiled(state.lastAnalysis->status));
        }
    }
    // Comes after the dialog handling, so a dialog opened just above already gets its first
    // announcement from this state.
    updateProgress(state);
    if (couldStart != canStartAnalysis()) {
        emit changed();
    }
}

std::optional<double> DashboardViewModel::currentProgress() const {
    const auto& progress = m_agent.scannerState.progress;
    return progress ? std::optional<double>(progress->percent) : std::nullopt;
}

// Expects m_agent to hold the same state already, because currentProgress reads the member and not
// the argument.
void DashboardViewModel::updateProgress(const AgentDashboardState& state) {
    const ScanStatus status = state.scannerState.status;
    const std::optional<double> progress = currentProgress();
    const ScanProgressView view = scanProgressView(
        status, progress,
        hasCompletedAnalysisForDialog(m_completedOnService, state.sessionHasCompletedAnalysis()));
    // Compared before the assignment below, which would make both sides equal.
    const bool viewChanged = !(view == m_progress);
    m_progress = view;
    // Announcements don't depend on viewChanged, and the announcer is not fed while the dialog is
    // closed.
    if (m_progressOpen) {
        if (const auto said = m_announcer.update(status, progress)) {
            const bool title = said->kind == ScanProgressAnnouncer::Announcement::Kind::title;
            emit progressAnnounced(title ? QStringLiteral("title") : QStringLiteral("percentage"),
                                   titleName(said->title), said->percentage);
        }
    }
    if (viewChanged) {
        emit progressChanged();
    }
}

QString DashboardViewModel::scanStatus() const {
    return toWireString(m_agent.scannerState.status);
}

QString DashboardViewModel::progressTitle() const {
    return titleName(m_progress.title);
}

QString DashboardViewModel::progressButton() const {
    return m_progress.button == ScanProgressButton::cancel ? QStringLiteral("cancel")
                                                           : QStringLiteral("accept");
}

void DashboardViewModel::openProgressDialog() {
    m_progressOpen = true;
    // A fresh announcer, so what was said in an earlier dialog does not hold back announcements in
    // this one.
    m_announcer = ScanProgressAnnouncer();
    auto entry = makeDialogEntry<DialogEntry>();
    // Set before the watch starts, which recognises its own dialog by this pointer. The QPointer
    // does not own the entry; the coroutine's shared pointer keeps it alive.
    m_progressEntry = entry.get();
    detach(watchProgressDialog(std::move(entry)));
}

QCoro::Task<> DashboardViewModel::watchProgressDialog(std::shared_ptr<DialogEntry> entry) {
    const QPointer<DashboardViewModel> self(this);
    // The host closes the entry when the page goes, which ends this wait.
    auto showing = m_dialogs->show(QStringLiteral("scan_progress"), entry);
    co_await std::move(showing);
    // An older dialog's wait can end after a newer dialog has opened. The pointer then names the
    // newer entry, and the open state is left alone.
    if (self && m_progressEntry == entry.get()) {
        m_progressOpen = false;
        m_progressEntry = nullptr;
    }
}

void DashboardViewModel::startAnalysis() {
    detach(runStartFlow());
}

// Each step can end the flow quietly: no container, an invalid session, a declined confirmation or
// no roots. Only a run that passes them all replaces m_lastRoots.
QCoro::Task<> DashboardViewModel::runStartFlow() {
    const QPointer<DashboardViewModel> self(this);
    ProviderContainer* c = container();
    if (!c) {
        co_return;
    }
    const AnalysisSessionCheck check = c->read(analysisSessionCheckProvider);
    auto checking = check(*c);
    const bool valid = co_await std::move(checking);
    if (!self || !valid) {
        co_return;
    }
    auto entry = makeDialogEntry<DialogEntry>();
    auto asking = m_dialogs->show(QStringLiteral("full_analysis_confirm"), entry);
    const QVariant accepted = co_await std::move(asking);
    if (!self || !accepted.toBool()) {
        co_return;
    }
    // The platform's directory-access step always grants on the desktop.
    const QStringList roots = c->read(fullAnalysisRootsProvider);
    if (roots.isEmpty()) {
        co_return;
    }
    // Stored before the run, so that "Retry analysis" can use the roots while this flow is still
    // waiting.
    m_lastRoots = roots;
    auto running = runAndReport(roots);
    co_await std::move(running);
}

// Shared by the confirmed start and the retry. Takes the roots by value, so the coroutine has its
// own copy whatever happens to m_lastRoots meanwhile.
QCoro::Task<> DashboardViewModel::runAndReport(QStringList roots) {
    const QPointer<DashboardViewModel> self(this);
    ProviderContainer* c = container();
    if (!c) {
        co_return;
    }
    auto running = c->notifier(agentDashboardProvider).runAnalysis(std::move(roots));
    const AnalysisStartOutcome outcome = co_await std::move(running);
    // Of the outcomes, only this one is reported here; the run itself shows through the agent
    // states.
    if (self && outcome == AnalysisStartOutcome::busyElsewhere) {
        m_dialogs->showBanner(tr("A scheduled analysis is already running in the background. "
                                 "You can start another one when it finishes."),
                              true);
    }
}

void DashboardViewModel::cancelScan() {
    if (ProviderContainer* c = container()) {
        // Only passes the request on; status changes come back through onAgentState.
        detach(c->notifier(agentDashboardProvider).cancelScan());
    }
}

void DashboardViewModel::retryAnalysis() {
    // Goes straight to the run, without the session check and confirmation of runStartFlow.
    detach(runAndReport(m_lastRoots));
}

// Refreshes what a filed analysis may have changed, then, if there is still no completed one,
// offers to try again.
QCoro::Task<> DashboardViewModel::onAnalysisFiled(ScanStatus status) {
    const QPointer<DashboardViewModel> self(this);
    ProviderContainer* c = container();
    if (!c) {
        co_return;
    }
    // Named without a query, so it covers the pages of all queries: a new analysis can shift rows
    // on any of them.
    c->invalidate(analysisStatePageProvider);
    c->invalidate(hasCompletedAnalysisProvider);
    c->invalidate(hasAnyAnalysisProvider);
    c->invalidate(hasSchedulableAnalysisProvider);
    if (analysisFiledNext(status, m_agent.sessionHasCompletedAnalysis()) ==
        AnalysisFiledNext::done) {
        co_return;
    }
    std::optional<bool> onService;
    try {
        // Read after the invalidation above, so the answer takes the newly filed analysis into
        // account.
        auto reading = c->future(hasCompletedAnalysisProvider);
        onService = co_await std::move(reading);
    } catch (const std::exception&) {
        // Unknown counts as "no completed analysis".
    }
    // The open flag is passed in so that a second analysis filed while the dialog is showing does
    // not stack another one.
    if (!self || !offerNoValidAnalysis(onService, m_noValidOpen)) {
        co_return;
    }
    // Set before the wait and cleared on each way out where the view model still exists; left set,
    // it would count as an open dialog for later analyses.
    m_noValidOpen = true;
    QVariant retry;
    try {
        auto entry = makeDialogEntry<DialogEntry>();
        auto asking = m_dialogs->show(QStringLiteral("no_valid_analysis"), entry);
        retry = co_await std::move(asking);
    } catch (...) {
        if (self) {
            m_noValidOpen = false;
        }
        // Passed on to detach, which logs it.
        throw;
    }
    if (!self) {
        co_return;
    }
    m_noValidOpen = false;
    if (!retry.toBool()) {
        co_return;
    }
    // Waits retryDelay, 250 ms, before asking again. The awaiter is a local of this coroutine, so
    // its pending call lasts through the suspension.
    TimerAwaiter pause{c->read(timerSourceProvider), retryDelay, nullptr};
    co_await std::move(pause);
    if (!self) {
        co_return;
    }
    // The whole start flow runs again, so the retry checks the session and asks for confirmation
    // once more.
    auto starting = runStartFlow();
    co_await std::move(starting);
}

// --- schedules and the tour ------------------------------------------------------------------

void DashboardViewModel::applySchedules(const QVariantList& choices) {
    detach(runApplySchedules(choices));
}

QCoro::Task<> DashboardViewModel::runApplySchedules(QVariantList choices) {
    const QPointer<DashboardViewModel> self(this);
    ProviderContainer* c = container();
    if (!c) {
        co_return;
    }
    auto applying = ostrel::applySchedules(*c, scheduleChoicesFromVariant(choices));
    const ScheduleApplyFeedback feedback = co_await std::move(applying);
    // An empty message means there is nothing to show, and the previous feedback's action stays in
    // place.
    if (!self || feedback.message.isEmpty()) {
        co_return;
    }
    // Stored before the signal, so a handler that runs the action at once gets the one belonging
    // to this message.
    m_feedbackAction = feedback.action;
    emit scheduleFeedback(feedback.message, feedback.error, int(feedback.duration.count()),
                          feedback.actionLabel);
}

void DashboardViewModel::runFeedbackAction() {
    // Works on a copy: the action may lead to new feedback that replaces m_feedbackAction while it
    // is still running. An empty action does nothing.
    if (const auto action = m_feedbackAction) {
        action();
    }
}

void DashboardViewModel::startTour() {
    ProviderContainer* c = container();
    if (!c || c->read(activeTourProvider)) {
        return;
    }
    // The rows are renewed before the tour is activated, because activation triggers the watch in
    // attach, whose recompute reads them.
    m_tourRows = TourMocks::analysisHistory();
    c->notifier(tourSeenProvider).markSeen(TourKind::analysis);
    c->notifier(activeTourProvider).set(TourKind::analysis);
}
