#pragma once

#include "ostrel_app/core/cache/revalidate_on_reveal.h"
#include "ostrel_app/core/providers/async_value.h"
#include "ostrel_app/core/providers/view_model.h"
#include "ostrel_core/survey/survey_summaries.h"

#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

// What the questionnaire list shows: the waves of the service (or, while the questionnaire tour
// runs, its samples), filtered by "hide expired", and the raffle entries. The last list received
// stays on screen while another one loads, so flipping the filter never blanks the page.
class QuestionnairesViewModel : public ViewModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool hideExpired READ hideExpired NOTIFY hideExpiredChanged)
    // Wave cards in list order: {id, title, startDate, endDate, answered, total, status,
    // openable, rewardEarned, modifiedWarning}; status as questionnaireStatusName.
    Q_PROPERTY(QVariantList waves READ waves NOTIFY wavesChanged)
    // Only while the first request runs and no list is known.
    Q_PROPERTY(bool loading READ loading NOTIFY wavesChanged)
    // Only when the request failed and no list is known.
    Q_PROPERTY(bool loadFailed READ loadFailed NOTIFY wavesChanged)
    Q_PROPERTY(int participations READ participations NOTIFY participationsChanged)
    Q_PROPERTY(bool touring READ touring NOTIFY tourChanged)
    // The tour's keys ("" or empty outside the tour): wave id → key, the toggle's and the
    // participations card's.
    Q_PROPERTY(QVariantMap cardTourKeys READ cardTourKeys NOTIFY tourChanged)
    Q_PROPERTY(QString toggleTourKey READ toggleTourKey NOTIFY tourChanged)
    Q_PROPERTY(QString participationsTourKey READ participationsTourKey NOTIFY tourChanged)

public:
    explicit QuestionnairesViewModel(QObject* parent = nullptr);
    ~QuestionnairesViewModel() override;

    bool hideExpired() const { return m_hideExpired; }
    QVariantList waves() const { return m_waveCards; }
    bool loading() const { return m_loading; }
    bool loadFailed() const { return m_loadFailed; }
    int participations() const { return m_participations; }
    bool touring() const { return m_touring; }
    QVariantMap cardTourKeys() const;
    QString toggleTourKey() const;
    QString participationsTourKey() const;

    Q_INVOKABLE void setHideExpired(bool hide);
    Q_INVOKABLE void retry();
    // The page's visibility (a hidden shell tab, a page pushed over it).
    Q_INVOKABLE void setShown(bool shown);
    // The header's "Guide": asks for the questionnaire tour unless a tour runs.
    Q_INVOKABLE void requestTour();
    // Where opening a wave leads.
    Q_INVOKABLE QString waveLocation(const QString& waveId) const;

signals:
    void hideExpiredChanged();
    void wavesChanged();
    void participationsChanged();
    void tourChanged();
    // The page asks the tour runner to start the questionnaire tour.
    void tourRequested();

protected:
    void attach(ProviderContainer& container) override;

private:
    // Watches the list for the current filter and the entries (nothing while touring).
    void follow();
    void showList(const AsyncValue<ostrel::survey::SurveyWaves>& value);
    void showEntries(const AsyncValue<ostrel::survey::SurveyWaves>& value);
    void apply(const QList<ostrel::survey::QuestionnaireSummary>& waves, bool loading, bool failed);
    void setParticipations(int count);
    void considerAutoTour();
    void askForTour();

    std::unique_ptr<RevalidateOnReveal> m_revalidation;
    ProviderSubscription m_list;
    ProviderSubscription m_entries;
    bool m_hideExpired = false;
    // The last list received, whichever filter it was loaded for.
    std::optional<QList<ostrel::survey::QuestionnaireSummary>> m_kept;
    QVariantList m_waveCards;
    bool m_loading = true;
    bool m_loadFailed = false;
    int m_participations = 0;

    bool m_touring = false;
    bool m_shownOnce = false;
    bool m_tourActive = false;
    bool m_tourSeen = false;
    bool m_offerPending = false;
};
