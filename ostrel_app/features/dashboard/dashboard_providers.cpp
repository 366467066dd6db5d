/*
 * Builds the keep-alive providers that the dashboard's start flow reads before a run: the session
 * check and the roots to analyse.
 */
#include "ostrel_app/features/dashboard/dashboard_providers.h"

#include "ostrel_app/features/auth/auth_providers.h"
#include "ostrel_core/dashboard/analysis_run.h"

Q_LOGGING_CATEGORY(lcDashboard, "ostrel.dashboard")

const Provider<AnalysisSessionCheck> analysisSessionCheckProvider(
    QStringLiteral("analysisSessionCheckProvider"),
    [](Ref) -> AnalysisSessionCheck {
        return [](ProviderContainer& container) {
            return container.notifier(authProvider).ensureValidSession();
        };
    },
    Lifetime::KeepAlive);

const Provider<QStringList> fullAnalysisRootsProvider(
    QStringLiteral("fullAnalysisRootsProvider"),
    [](Ref) {
        // A missing result becomes an empty list, which ends the start flow before any run.
        return ostrel::analysisRoots(ostrel::AnalysisMode::fullPc, std::nullopt)
            .value_or(QStringList());
    },
    Lifetime::KeepAlive);
