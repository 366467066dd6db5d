/*
 * Derives the dashboard's history display from plain values; the only state is the remembered
 * page, which the caller keeps. The result of pendingModulesCheck is an input of
 * analysisHistoryView, which merges it with the current and remembered pages. Separately,
 * dashboardBody reduces loading, error and row flags to one body.
 */
#include "ostrel_core/dashboard/analysis_history_view.h"

namespace ostrel {

void RememberedHistoryPage::remember(const std::optional<AnalysisStatePage>& current,
                                     const AnalysisStateQuery& currentQuery) {
    // While no page is present the old pair stays. Page and query change together, so the filters
    // compared later belong to the remembered rows.
    if (current) {
        page = current;
        query = currentQuery;
    }
}

PendingModulesCheck pendingModulesCheck(bool tourMode, bool hasUser, bool loading,
                                        std::optional<bool> hasPendingModules) {
    PendingModulesCheck check;
    check.watched = !tourMode && hasUser;
    if (!check.watched) {
        return check;
    }
    // A value already known counts as settled even during a reload, so the notice does not
    // flicker.
    check.stillLoading = loading && !hasPendingModules;
    check.showNotice = !check.stillLoading && hasPendingModules.value_or(false);
    return check;
}

AnalysisHistoryView analysisHistoryView(const AnalysisHistoryInput& input) {
    const bool firstLoad = !input.tourMode && input.isFirstLoad;
    const RememberedHistoryPage& remembered = input.remembered;

    std::optional<AnalysisStatePage> reuse;
    // Old rows stand in only under the same filters; after a filter change they would not match,
    // and refreshing is set instead.
    if (firstLoad && remembered.page && remembered.query &&
        remembered.query->hasSameFilters(input.query)) {
        reuse = remembered.page;
    }

    AnalysisHistoryView view;
    if (input.current) {
        view.rows = input.current->asAnalysisResults();
    } else if (reuse) {
        view.rows = reuse->asAnalysisResults();
    }
    // Falls back to the remembered page even when its rows are not reused, so the paging numbers
    // hold still during a refresh.
    view.pageRecord = input.current ? input.current : remembered.page;
    view.loading = input.pendingCheck.stillLoading || (firstLoad && !remembered.page);
    view.refreshing = firstLoad && remembered.page && !reuse;
    view.loadError = !input.tourMode && input.hasFirstLoadError;
    view.revalidate = !input.tourMode;
    view.revalidateQuestionnaires = !input.tourMode && input.pendingCheck.watched;
    return view;
}

HistoryPagingNumbers historyPagingNumbers(bool tourMode,
                                          const std::optional<AnalysisStatePage>& record,
                                          const AnalysisStateQuery& query) {
    if (tourMode) {
        return {1, 20, 10, 200};
    }
    if (record) {
        return {record->page, record->totalPages, record->pageSize, record->total};
    }
    return {query.page(), 1, query.pageSize(), 0};
}

DashboardBodyView dashboardBody(const DashboardBodyInput& input) {
    DashboardBodyView view;
    // The order sets precedence: a pending survey hides a load error, and an error hides the empty
    // notice.
    if (input.showSurveyPending) {
        view.body = DashboardBody::surveyPending;
    } else if (input.loadError && !input.loading) {
        view.body = DashboardBody::loadError;
    } else if (!input.loading && !input.refreshing && !input.loadError && !input.hasRows &&
               !input.filtersSet) {
        view.body = DashboardBody::emptyNotice;
    } else {
        // A refresh without rows lands here too, because an empty list proves nothing until the
        // new page arrives.
        view.body = DashboardBody::history;
        view.spinner = input.loading;
        view.pagination = !input.loading && input.total > 0;
        view.fillHeight = !input.hasRows && !input.loading;
    }
    return view;
}

} // namespace ostrel
