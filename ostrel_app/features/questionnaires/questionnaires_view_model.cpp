/*
 * Feeds a list page with wave cards and an entry count, and decides when to ask for the
 * questionnaire tour. follow() subscribes to the list matching the filter and to the full list, or
 * applies samples while the tour runs; results pass through showList() and showEntries(). m_kept
 * carries the last received list across a filter change. The automatic tour depends on flags kept
 * by the watchers in attach() and on m_shownOnce from setShown(). A tour is only requested by
 * signal; the switch to samples happens when activeTourProvider reports it.
 */
#include "ostrel_app/features/questionnaires/questionnaires_view_model.h"

#include "ostrel_app/features/biometrics/biometric_login_service.h"
#include "ostrel_app/features/questionnaires/survey_providers.h"
#include "ostrel_app/features/settings/locale_notifier.h"
#include "ostrel_app/features/tour/tour_mocks.h"
#include "ostrel_app/features/tour/tour_state.h"
#include "ostrel_core/survey/survey_lists.h"

#include <QTimer>

#include <algorithm>
#include <limits>

using namespace ostrel::survey;

namespace {

// The participations the tour's samples show.
constexpr int kTourParticipations = 2;

// apply() compares these maps to detect a change, so a wave property left out here could change
// without wavesChanged being emitted.
QVariantMap waveCard(const QuestionnaireSummary& wave) {
    return {{"id", wave.id},
            {"title", wave.title},
            {"startDate", wave.startDate},
            {"endDate", wave.endDate},
            {"answered", wave.answered},
            {"total", wave.total},
            {"status", questionnaireStatusName(wave.status())},
            {"openable", waveOpenable(wave)},
            {"rewardEarned", waveRewardEarned(wave)},
            {"modifiedWarning", waveShowsModifiedWarning(wave)}};
}

} // namespace

QuestionnairesViewModel::QuestionnairesViewModel(QObject* parent)
    : ViewModel(parent) {}

QuestionnairesViewModel::~QuestionnairesViewModel() = default;

QVariantMap QuestionnairesViewModel::cardTourKeys() const {
    if (!m_touring) {
        return {};
    }
    return {{"digital-habits", "tour.questionnaire.pending_card"},
            {"data-protection", "tour.questionnaire.expired_card"},
            {"cybersecurity", "tour.questionnaire.completed_card"}};
}

QString QuestionnairesViewModel::toggleTourKey() const {
    return m_touring ? QStringLiteral("tour.questionnaire.hide_expired_toggle") : QString();
}

QString QuestionnairesViewModel::participationsTourKey() const {
    return m_touring ? QStringLiteral("tour.questionnaire.participations_card") : QString();
}

void QuestionnairesViewModel::attach(ProviderContainer& container) {
    // Created before the watchers, because a tour or language change makes them call follow(),
    // which uses it.
    m_revalidation = std::make_unique<RevalidateOnReveal>(
        container, std::vector<const ProviderBase*>{}, nullptr);
    watch(tourSeenProvider, [this](const std::set<TourKind>& seen) {
        m_tourSeen = seen.count(TourKind::questionnaires) > 0;
    });
    watch(biometricOfferProvider, [this](const std::optional<StoredCredential>& offer) {
        // Only the step from an offer to none counts; a provider that reports no offer from the
        // start triggers nothing here. The member is updated first because considerAutoTour()
        // reads it.
        const bool wasPending = m_offerPending;
        m_offerPending = offer.has_value();
        if (wasPending && !m_offerPending) {
            considerAutoTour();
        }
    });
    watch(activeTourProvider, [this](const std::optional<TourKind>& active) {
        // True for whichever tour runs and blocks new requests, while m_touring stands for this
        // tour alone and selects the samples. It is set before the early return so that other
        // tours are noted too.
        m_tourActive = active.has_value();
        const bool touring = active == TourKind::questionnaires;
        if (touring == m_touring) {
            return;
        }
        m_touring = touring;
        // The member is set directly, as setHideExpired() would also apply the samples that
        // follow() is about to apply below.
        if (touring && m_hideExpired) {
            // The tour points at the expired card.
            m_hideExpired = false;
            emit hideExpiredChanged();
        }
        emit tourChanged();
        follow();
    });
    // The samples' titles follow the language.
    watch(appLanguageCodeProvider, [this](const QString&) {
        if (m_touring) {
            follow();
        }
    });
    follow();
}

void QuestionnairesViewModel::follow() {
    ProviderContainer* c = container();
    if (!c) {
        return;
    }
    // Closing both first keeps a late reply for the old filter from overwriting the samples or the
    // newly chosen list.
    m_list.close();
    m_entries.close();
    if (m_touring) {
        m_revalidation->setProviders({});
        apply(TourMocks::questionnaireWaves(), false, false);
        setParticipations(kTourParticipations);
        return;
    }
    // With the filter off both calls pass true. With it on, the cards come from the list for
    // false, while the entries still come from the one for true.
    const auto& listed = questionnairesProvider(!m_hideExpired);
    const auto& all = questionnairesProvider(true);
    m_revalidation->setProviders({&listed, &all});
    m_list = c->listen(
        listed, [this](const AsyncValue<SurveyWaves>& value) { showList(value); }, true);
    m_entries = c->listen(
        all, [this](const AsyncValue<SurveyWaves>& value) { showEntries(value); }, true);
}

void QuestionnairesViewModel::showList(const AsyncValue<SurveyWaves>& value) {
    // A state without a value leaves m_kept alone, so once a list has arrived, later loading or
    // errors no longer show. Samples go straight to apply() and do not end up in m_kept.
    if (value.hasValue()) {
        m_kept = value.value().waves;
    }
    if (m_kept) {
        apply(*m_kept, false, false);
        return;
    }
    // An error counts as failed only when no request is running, so a retry after a failure shows
    // loading instead.
    apply({}, value.isLoading(), !value.isLoading() && value.hasError());
}

void QuestionnairesViewModel::showEntries(const AsyncValue<SurveyWaves>& value) {
    // Unlike the cards, the count is not kept: it falls back to 0 whenever there is no value. A
    // negative count also shows as 0.
    setParticipations(value.hasValue() ? int(std::clamp<qint64>(value.value().entries, 0,
                                                                std::numeric_limits<int>::max()))
                                       : 0);
}

void QuestionnairesViewModel::apply(const QList<QuestionnaireSummary>& waves, bool loading,
                                    bool failed) {
    // The screen gets the waves it shows: the filter is applied here, not in QML.
    QVariantList cards;
    // Filtering here also covers a kept list that was loaded with expired waves, so hiding them
    // takes effect before the other list arrives.
    for (const QuestionnaireSummary& wave : visibleWaves(waves, m_hideExpired)) {
        cards.append(waveCard(wave));
    }
    if (cards == m_waveCards && loading == m_loading && failed == m_loadFailed) {
        return;
    }
    m_waveCards = cards;
    m_loading = loading;
    m_loadFailed = failed;
    emit wavesChanged();
}

void QuestionnairesViewModel::setParticipations(int count) {
    if (count != m_participations) {
        m_participations = count;
        emit participationsChanged();
    }
}

void QuestionnairesViewModel::setHideExpired(bool hide) {
    if (hide == m_hideExpired) {
        return;
    }
    m_hideExpired = hide;
    emit hideExpiredChanged();
    // No subscriptions are open while touring, so the samples only need filtering again.
    if (m_touring) {
        apply(TourMocks::questionnaireWaves(), false, false);
        return;
    }
    // The kept list is shown (filtered anew) until the other list arrives.
    follow();
}

void QuestionnairesViewModel::retry() {
    ProviderContainer* c = container();
    if (!c || m_touring) {
        return;
    }
    // Invalidates what follow() listens to. With the filter off that is the full list alone, so
    // the second call is needed only when it is on.
    c->invalidate(questionnairesProvider(!m_hideExpired));
    if (m_hideExpired) {
        c->invalidate(questionnairesProvider(true));
    }
}

void QuestionnairesViewModel::setShown(bool shown) {
    if (m_revalidation) {
        m_revalidation->setVisible(shown);
    }
    // The flag is not cleared again, so only the first showing queues the check. Passing this as
    // the timer's context drops the call if the object is destroyed before it runs.
    if (shown && !m_shownOnce) {
        m_shownOnce = true;
        // After the page's first frame.
        QTimer::singleShot(0, this, [this] { considerAutoTour(); });
    }
}

// Reached from the timer and from the end of an offer, and reads the flags anew each time.
// m_shownOnce keeps an offer that ends before the page was shown from starting the tour.
void QuestionnairesViewModel::considerAutoTour() {
    // The first visit starts the tour by itself, unless another tour or the biometric offer
    // is on screen; a finished offer lets it start then.
    if (container() && m_shownOnce && !m_tourActive && !m_offerPending && !m_tourSeen) {
        askForTour();
    }
}

// Unlike the automatic path this ignores m_tourSeen and a pending offer, so the tour can be asked
// for again.
void QuestionnairesViewModel::requestTour() {
    if (!m_tourActive) {
        askForTour();
    }
}

void QuestionnairesViewModel::askForTour() {
    // The tour points at the expired card: the filter goes off first.
    setHideExpired(false);
    emit tourRequested();
}

QString QuestionnairesViewModel::waveLocation(const QString& waveId) const {
    return QStringLiteral("/questionnaires/") + waveId;
}
