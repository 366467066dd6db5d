#pragma once

// The rules of the questionnaire and module lists: which waves are listed, which cards can be
// opened, what counts towards a wave's progress. Texts and colours belong to the screens.

#include "ostrel_core/survey/survey_summaries.h"

#include <QList>
#include <QString>

#include <optional>

namespace ostrel::survey {

// "pending", "completed", "expired" or "notApplicable" (how the screens name a wave's status).
QString questionnaireStatusName(QuestionnaireStatus status);

// The waves in list order, without the expired ones when `hideExpired` is set.
QList<QuestionnaireSummary> visibleWaves(const QList<QuestionnaireSummary>& waves,
                                         bool hideExpired);

// Only a pending wave can be opened; its reward counts as earned once it is completed; the
// warning about modified questions matters only while there is something left to answer.
bool waveOpenable(const QuestionnaireSummary& wave);
bool waveRewardEarned(const QuestionnaireSummary& wave);
bool waveShowsModifiedWarning(const QuestionnaireSummary& wave);

enum class ModuleCardState { pending, completed, excluded };

// Excluded wins over completed.
ModuleCardState moduleCardState(const QuestionnaireModuleSummary& module);
// "pending", "completed" or "excluded".
QString moduleCardStateName(ModuleCardState state);
bool moduleShowsModifiedWarning(const QuestionnaireModuleSummary& module);

// The first module in list order that is neither completed nor excluded, or -1.
int firstOpenModule(const QList<QuestionnaireModuleSummary>& modules);

// Per module, whether its access button is enabled: never when excluded; otherwise what the
// service says in `accessible`, and without a word from it only the first open module, so
// modules are answered in order and a completed one is not reopened.
QList<bool> moduleAccess(const QList<QuestionnaireModuleSummary>& modules);

struct WaveProgress {
    int done = 0;  // completed or excluded modules
    int total = 0; // all modules
    bool complete() const { return total > 0 && done == total; }
    bool operator==(const WaveProgress&) const = default;
};

WaveProgress waveProgress(const QList<QuestionnaireModuleSummary>& modules);

// The wave id of the module list's route parameter: an integer, or none (the page then shows
// its sample modules).
std::optional<qint64> waveIdFromRoute(const QString& parameter);

} // namespace ostrel::survey
