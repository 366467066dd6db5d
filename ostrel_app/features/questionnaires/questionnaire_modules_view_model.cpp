/*
 * Turns provider values for one wave into the cards, progress, title and entry count that a page
 * binds to. A new questionnaire id, a flip of the tour state and a language change while samples
 * are shown all lead to follow(), which drops the old subscriptions before it opens new ones or
 * shows samples. Module values then run through showModules() into apply(), wave lists through
 * updateWave() into setWave(). Both end points compare with what is stored and emit only on a
 * difference. follow() relies on attach() having created m_revalidation.
 */
#include "ostrel_app/features/questionnaires/questionnaire_modules_view_model.h"

#include "ostrel_app/core/cache/screen_cache.h"
#include "ostrel_app/features/questionnaires/survey_providers.h"
#include "ostrel_app/features/settings/locale_notifier.h"
#include "ostrel_app/features/tour/tour_mocks.h"
#include "ostrel_app/features/tour/tour_state.h"
#include "ostrel_core/survey/survey_lists.h"

#include <algorithm>
#include <limits>

using namespace ostrel::survey;

namespace {

// The participations the samples show.
constexpr int kSampleParticipations = 2;

// Clamps before the cast, since a qint64 outside the range of int would change its value: -3
// becomes 0 and 5000000000 becomes 2147483647.
int toInt(qint64 value) {
    return int(std::clamp<qint64>(value, 0, std::numeric_limits<int>::max()));
}

// Gives nullopt both when the list is absent and when it holds no wave with this id, so
// updateWave() can fall back to its second list in either case. A wave with an empty title still
// counts as found.
std::optional<QString> titleOf(const std::optional<SurveyWaves>& waves, const QString& id) {
    if (!waves) {
        return std::nullopt;
    }
    for (const QuestionnaireSummary& wave : waves->waves) {
        if (wave.id == id) {
            return wave.title;
        }
    }
    return std::nullopt;
}

} // namespace

QuestionnaireModulesViewModel::QuestionnaireModulesViewModel(QObject* parent)
    : ViewModel(parent) {}

QuestionnaireModulesViewModel::~QuestionnaireModulesViewModel() = default;

void QuestionnaireModulesViewModel::setQuestionnaireId(const QString& id) {
    if (id == m_questionnaireId) {
        return;
    }
    // follow() reads the member, so the new id is stored first. Without a container follow()
    // returns at once, and the call at the end of attach() picks the id up.
    m_questionnaireId = id;
    emit questionnaireIdChanged();
    follow();
}

QVariantMap QuestionnaireModulesViewModel::cardTourKeys() const {
    if (!m_touring) {
        return {};
    }
    return {{"account-security", "tour.questionnaire.module_card"}};
}

void QuestionnaireModulesViewModel::attach(ProviderContainer& container) {
    // Must exist before the first follow(), which hands it the providers to use. The watchers
    // below can call follow() too.
    m_revalidation = std::make_unique<RevalidateOnReveal>(
        container, std::vector<const ProviderBase*>{}, nullptr);
    watch(activeTourProvider, [this](const std::optional<TourKind>& active) {
        const bool touring = active == TourKind::questionnaires;
        // Another tour starting or ending leaves this flag as it was, and then the subscriptions
        // stay untouched.
        if (touring == m_touring) {
            return;
        }
        m_touring = touring;
        emit tourChanged();
        follow();
    });
    // The samples' titles follow the language.
    watch(appLanguageCodeProvider, [this](const QString&) {
        // Samples are also on show for an id that is no wave number, so this is the same test as
        // in follow().
        if (m_touring || !waveIdFromRoute(m_questionnaireId)) {
            follow();
        }
    });
    follow();
}

void QuestionnaireModulesViewModel::follow() {
    ProviderContainer* c = container();
    if (!c) {
        return;
    }
    // Everything from the previous wave or mode goes first. A listener left open could overwrite
    // the samples, and a list left in place could lend updateWave() an outdated title.
    m_modules.close();
    m_allWaves.close();
    m_currentWaves.close();
    m_all.reset();
    m_current.reset();

    const std::optional<qint64> waveId = waveIdFromRoute(m_questionnaireId);
    if (m_touring || !waveId) {
        // Samples, without contacting the service.
        m_revalidation->setProviders({});
        apply(TourMocks::questionnaireModules(m_questionnaireId), false, false);
        std::optional<QString> title;
        // An id that matches no sample wave leaves the title unset, and waveTitleKnown then reads
        // false.
        for (const QuestionnaireSummary& wave : TourMocks::questionnaireWaves()) {
            if (wave.id == m_questionnaireId) {
                title = wave.title;
            }
        }
        setWave(title, kSampleParticipations);
        return;
    }

    const auto& modules = moduleSummariesProvider(*waveId);
    m_revalidation->setProviders({&modules});
    m_modules = c->listen(
        modules,
        [this](const AsyncValue<QList<QuestionnaireModuleSummary>>& value) { showModules(value); },
        true);
    // The title and the entries come from the wave lists the list page below has loaded; the
    // list without expired waves is only read when it is there already.
    m_allWaves = c->listen(
        questionnairesProvider(true),
        [this](const AsyncValue<SurveyWaves>& value) {
            m_all = value.valueOrNone();
            updateWave();
        },
        true);
    if (c->exists(questionnairesProvider(false))) {
        m_currentWaves = c->listen(
            questionnairesProvider(false),
            [this](const AsyncValue<SurveyWaves>& value) {
                m_current = value.valueOrNone();
                updateWave();
            },
            true);
    }
    // Covers the case where neither listener has delivered a value: the title and count of the
    // previous wave or of the samples are then replaced by none and 0.
    updateWave();
}

void QuestionnaireModulesViewModel::showModules(
    const AsyncValue<QList<QuestionnaireModuleSummary>>& value) {
    apply(value.valueOrNone().value_or(QList<QuestionnaireModuleSummary>()), isFirstLoad(value),
          hasFirstLoadError(value));
}

void QuestionnaireModulesViewModel::apply(const QList<QuestionnaireModuleSummary>& modules,
                                          bool loading, bool failed) {
    // Access is worked out over the whole list and read back by position, so it must hold one
    // entry per module in the same order.
    const QList<bool> access = moduleAccess(modules);
    QVariantList cards;
    for (int i = 0; i < modules.size(); ++i) {
        const QuestionnaireModuleSummary& module = modules.at(i);
        cards.append(QVariantMap{{"id", module.id},
                                 {"title", module.title},
                                 {"answered", toInt(module.answeredQuestions)},
                                 {"total", toInt(module.totalQuestions)},
                                 {"state", moduleCardStateName(moduleCardState(module))},
                                 {"accessEnabled", access.at(i)},
                                 {"modifiedWarning", moduleShowsModifiedWarning(module)}});
    }
    const WaveProgress progress = waveProgress(modules);
    // These five values share one signal, so they are compared together and all stored before the
    // emit, because handlers read them through the getters.
    if (cards == m_moduleCards && loading == m_loading && failed == m_loadFailed &&
        progress.done == m_done && progress.total == m_total) {
        return;
    }
    m_moduleCards = cards;
    m_loading = loading;
    m_loadFailed = failed;
    m_done = progress.done;
    m_total = progress.total;
    emit modulesChanged();
}

void QuestionnaireModulesViewModel::updateWave() {
    // The list with expired waves has precedence; the other one only supplies a title missing
    // there. The count comes from m_all alone and is 0 while that list has no value.
    std::optional<QString> title = titleOf(m_all, m_questionnaireId);
    if (!title) {
        title = titleOf(m_current, m_questionnaireId);
    }
    setWave(title, m_all ? toInt(m_all->entries) : 0);
}

void QuestionnaireModulesViewModel::setWave(std::optional<QString> title, int participations) {
    // The optionals are compared, not the texts: going from no title to an empty one is a change,
    // as waveTitleKnown flips.
    if (title == m_title && participations == m_participations) {
        return;
    }
    m_title = std::move(title);
    m_participations = participations;
    emit waveChanged();
}

void QuestionnaireModulesViewModel::retry() {
    const std::optional<qint64> waveId = waveIdFromRoute(m_questionnaireId);
    // Samples have nothing to reload. Only the module list is invalidated; the wave lists stay as
    // they are.
    if (ProviderContainer* c = container(); c && waveId && !m_touring) {
        c->invalidate(moduleSummariesProvider(*waveId));
    }
}

void QuestionnaireModulesViewModel::setShown(bool shown) {
    if (m_revalidation) {
        m_revalidation->setVisible(shown);
    }
}

QString QuestionnaireModulesViewModel::moduleLocation(const QString& moduleId) const {
    // Wave "12" and module "5" give "/questionnaires/12/modules/5". The two-argument arg() fills
    // both places in one pass, so a "%2" inside the id is not replaced.
    return QStringLiteral("/questionnaires/%1/modules/%2").arg(m_questionnaireId, moduleId);
}
