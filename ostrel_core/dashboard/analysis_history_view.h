#pragma once

// The dashboard's digest of the history page it watches: which rows to show while a new page
// loads, whether that is a first load or a refresh after a filter change, and the paging
// numbers.

#include "ostrel_core/agent/analysis_state.h"
#include "ostrel_core/dashboard/scan_query.h"

#include <QList>

#include <optional>

namespace ostrel {

// The last page received and the query that produced it, so that paging and sorting keep the old
// rows on screen until the new page arrives.
struct RememberedHistoryPage {
    std::optional<AnalysisStatePage> page;
    std::optional<AnalysisStateQuery> query;

    // Run on every rebuild before the digest: a page value replaces the memory.
    void remember(const std::optional<AnalysisStatePage>& current,
                  const AnalysisStateQuery& currentQuery);
};

// The survey check that blocks analyses: watched only outside the tour with a signed-in user.
struct PendingModulesCheck {
    bool watched = false;
    bool stillLoading = false; // loading and no value yet
    bool showNotice = false;   // settled and modules are pending

    bool operator==(const PendingModulesCheck&) const = default;
};
PendingModulesCheck pendingModulesCheck(bool tourMode, bool hasUser, bool loading,
                                        std::optional<bool> hasPendingModules);

struct AnalysisHistoryInput {
    bool tourMode = false;
    AnalysisStateQuery query;
    // The page provider of `query`, as the screen cache reports it.
    std::optional<AnalysisStatePage> current;
    bool isFirstLoad = false;
    bool hasFirstLoadError = false;
    RememberedHistoryPage remembered;
    PendingModulesCheck pendingCheck;
};

struct AnalysisHistoryView {
    QList<AgentAnalysisResult> rows;
    std::optional<AnalysisStatePage> pageRecord; // paging numbers come from here
    bool loading = false;                        // the full "Loading analyses…" state
    bool refreshing = false; // filters changed and their first page has not arrived
    bool loadError = false;
    // What revealing the screen revalidates: the page of the query, the completed and
    // schedulable checks, and the questionnaires when `revalidateQuestionnaires`. Nothing in the
    // tour.
    bool revalidate = false;
    bool revalidateQuestionnaires = false;
};

AnalysisHistoryView analysisHistoryView(const AnalysisHistoryInput& input);

struct HistoryPagingNumbers {
    int page = 1;
    int totalPages = 1;
    int pageSize = 10;
    int total = 0;

    bool operator==(const HistoryPagingNumbers&) const = default;
};
// The tour shows a fixed 200-row history; otherwise the page record, else the query.
HistoryPagingNumbers historyPagingNumbers(bool tourMode,
                                          const std::optional<AnalysisStatePage>& record,
                                          const AnalysisStateQuery& query);

enum class DashboardBody {
    surveyPending,
    loadError,
    emptyNotice, // nothing recorded yet: the first-analysis notice
    history,     // the history card: spinner while loading, else the list
};

struct DashboardBodyInput {
    bool showSurveyPending = false;
    bool loading = false;
    bool refreshing = false;
    bool loadError = false;
    bool hasRows = false;
    bool filtersSet = false;
    int total = 0;
};

struct DashboardBodyView {
    DashboardBody body = DashboardBody::history;
    bool spinner = false;    // inside the history card
    bool pagination = false; // under the table
    bool fillHeight = false; // the table body is a message

    bool operator==(const DashboardBodyView&) const = default;
};
DashboardBodyView dashboardBody(const DashboardBodyInput& input);

} // namespace ostrel
