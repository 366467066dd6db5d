#pragma once

// What the questionnaire pages watch. The api follows the session (its token) and the app
// language; the lists are kept per screen (core/cache/screen_cache.h), the open module is not.

#include "ostrel_app/core/providers/provider.h"
#include "ostrel_app/features/questionnaires/survey_api.h"

#include <compare>
#include <memory>

namespace ostrel::survey {

// The module of moduleDetailProvider: module id first, then its wave.
struct ModuleDetailKey {
    qint64 moduleId = 0;
    qint64 waveId = 0;
    auto operator<=>(const ModuleDetailKey&) const = default;
};

} // namespace ostrel::survey

// Rebuilt when the session's token or the app language changes.
extern const Provider<std::shared_ptr<ostrel::SurveyApi>> surveyApiProvider;

// The waves, keyed by showExpired.
extern const FutureProviderFamily<ostrel::survey::SurveyWaves, bool> questionnairesProvider;

// The modules of one wave, keyed by wave id.
extern const FutureProviderFamily<QList<ostrel::survey::QuestionnaireModuleSummary>, qint64>
    moduleSummariesProvider;

// One module's questions; dropped as soon as its screen closes.
extern const FutureProviderFamily<ostrel::survey::SurveyModuleDetail,
                                  ostrel::survey::ModuleDetailKey>
    moduleDetailProvider;

// The dashboard's pending-survey notice: true while no current wave is completed.
extern const FutureProvider<bool> hasPendingModulesProvider;

// After one answer was stored: the module cards of its wave show the new progress.
void refreshAfterAnswer(ProviderContainer& container, qint64 waveId);
// After a module was completed: its wave's modules and both wave lists reload, and the rewards
// lists reload when they are kept (completing a module can earn rewards).
void refreshAfterModuleCompleted(ProviderContainer& container, qint64 waveId);
