#pragma once

// Fixed sample data the pages show while their guided tour runs, so that every element the tour
// points at exists and looks the same for everybody.

#include "ostrel_core/agent/agent_contracts.h"
#include "ostrel_core/survey/survey_summaries.h"

#include <QDateTime>
#include <QList>

namespace TourMocks {

// Ten analyses started the given time before `now`, newest first: a running daily one, errors
// and validating ones of each automatic frequency, and four completed manual ones. Each lasts
// 252 s; the running one has no end yet. "tour-auto-error" is the row whose help tooltip the
// tour opens.
QList<ostrel::AgentAnalysisResult>
analysisHistory(const QDateTime& now = QDateTime::currentDateTime());

// The questionnaire list's three sample waves, in the UI language: a pending one with modified
// questions ("digital-habits"), an expired one ("data-protection") and a completed one
// ("cybersecurity").
QList<ostrel::survey::QuestionnaireSummary> questionnaireWaves();

// The module list's four sample modules for the wave of that route parameter: all complete,
// except "account-security" when the wave is "digital-habits" (half answered, with modified
// questions), so the tour has one module to open.
QList<ostrel::survey::QuestionnaireModuleSummary> questionnaireModules(const QString& waveKey);

} // namespace TourMocks
