#pragma once

// What the dashboard's run flow reads besides the analysis state: the session check before a
// run and the roots of a whole-device analysis.

#include "ostrel_app/core/providers/provider.h"

#include <QCoro/QCoroTask>
#include <QLoggingCategory>
#include <QStringList>

#include <functional>

Q_DECLARE_LOGGING_CATEGORY(lcDashboard)

// True when the session may start an analysis (signed in with a valid or refreshed token).
using AnalysisSessionCheck = std::function<QCoro::Task<bool>(ProviderContainer&)>;
// The session manager's ensureValidSession().
extern const Provider<AnalysisSessionCheck> analysisSessionCheckProvider;

// The roots a whole-device analysis covers: "/". Tests narrow it to a fixture folder; the
// flow the user sees stays the whole-device one.
extern const Provider<QStringList> fullAnalysisRootsProvider;
