#pragma once

// The analysis history on the service as providers: the API for the current session, the list
// query, pages of the history (polled while the service is still validating an analysis) and
// the facts the dashboard derives from it.

#include "ostrel_app/core/providers/provider.h"
#include "ostrel_app/features/analysis/analysis_state_api.h"
#include "ostrel_core/agent/analysis_state.h"

#include <QLoggingCategory>

#include <chrono>
#include <memory>
#include <optional>

Q_DECLARE_LOGGING_CATEGORY(lcAnalysis)

// Who analyses run for: the signed-in user's id and access token. Never logged.
struct AnalysisSession {
    QString accessToken;
    QString userId;

    bool operator==(const AnalysisSession&) const = default;
};

// None while signed out. Follows the session's access token and user id.
extern const Provider<std::optional<AnalysisSession>> analysisSessionProvider;

// Rebuilt when the session's access token changes.
extern const Provider<std::shared_ptr<ostrel::AnalysisStateApi>> analysisStateApiProvider;

// The history list's query: page 1 of 10, no sort, no filters until the page changes it; back to
// that whenever another user signs in.
class AnalysisQueryNotifier : public StateNotifier<ostrel::AnalysisStateQuery> {
    Q_OBJECT
public:
    AnalysisQueryNotifier()
        : StateNotifier<ostrel::AnalysisStateQuery>(ostrel::AnalysisStateQuery()) {}

    void set(ostrel::AnalysisStateQuery query) { setState(std::move(query)); }
};

extern const NotifierProvider<AnalysisQueryNotifier> analysisQueryProvider;

// One page of the history, screen-cached, reloaded every 30 s while listened to and while the
// service reports validating analyses.
extern const FutureProviderFamily<ostrel::AnalysisStatePage, ostrel::AnalysisStateQuery>
    analysisStatePageProvider;
// Whether the service has any analysis / a finalized one / one that can be scheduled
// (finalized or validating).
extern const FutureProvider<bool> hasAnyAnalysisProvider;
extern const FutureProvider<bool> hasCompletedAnalysisProvider;
extern const FutureProvider<bool> hasSchedulableAnalysisProvider;
