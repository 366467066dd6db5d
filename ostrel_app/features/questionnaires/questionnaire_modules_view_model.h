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

// What the module list of one wave shows: its modules from the service, or the tour's samples
// while the questionnaire tour runs or when the route's wave id is not a number (the tour opens
// "/questionnaires/digital-habits"); the wave's title, progress and the raffle entries.
class QuestionnaireModulesViewModel : public ViewModel {
    Q_OBJECT
    QML_ELEMENT
    // The route parameter.
    Q_PROPERTY(QString questionnaireId READ questionnaireId WRITE setQuestionnaireId NOTIFY
                   questionnaireIdChanged)
    // Module cards in list order: {id, title, answered, total, state, accessEnabled,
    // modifiedWarning}; state as moduleCardStateName.
    Q_PROPERTY(QVariantList modules READ modules NOTIFY modulesChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY modulesChanged)
    Q_PROPERTY(bool loadFailed READ loadFailed NOTIFY modulesChanged)
    Q_PROPERTY(int waveDone READ waveDone NOTIFY modulesChanged)
    Q_PROPERTY(int waveTotal READ waveTotal NOTIFY modulesChanged)
    Q_PROPERTY(bool waveComplete READ waveComplete NOTIFY modulesChanged)
    // The wave's title; none known when waveTitleKnown is false (the page shows a default).
    Q_PROPERTY(QString waveTitle READ waveTitle NOTIFY waveChanged)
    Q_PROPERTY(bool waveTitleKnown READ waveTitleKnown NOTIFY waveChanged)
    Q_PROPERTY(int participations READ participations NOTIFY waveChanged)
    Q_PROPERTY(bool touring READ touring NOTIFY tourChanged)
    // Module id → tour key (empty outside the tour).
    Q_PROPERTY(QVariantMap cardTourKeys READ cardTourKeys NOTIFY tourChanged)

public:
    explicit QuestionnaireModulesViewModel(QObject* parent = nullptr);
    ~QuestionnaireModulesViewModel() override;

    QString questionnaireId() const { return m_questionnaireId; }
    void setQuestionnaireId(const QString& id);
    QVariantList modules() const { return m_moduleCards; }
    bool loading() const { return m_loading; }
    bool loadFailed() const { return m_loadFailed; }
    int waveDone() const { return m_done; }
    int waveTotal() const { return m_total; }
    bool waveComplete() const { return m_total > 0 && m_done == m_total; }
    QString waveTitle() const { return m_title.value_or(QString()); }
    bool waveTitleKnown() const { return m_title.has_value(); }
    int participations() const { return m_participations; }
    bool touring() const { return m_touring; }
    QVariantMap cardTourKeys() const;

    Q_INVOKABLE void retry();
    // The page's visibility (a hidden shell tab, a page pushed over it).
    Q_INVOKABLE void setShown(bool shown);
    // Where opening a module leads.
    Q_INVOKABLE QString moduleLocation(const QString& moduleId) const;

signals:
    void questionnaireIdChanged();
    void modulesChanged();
    void waveChanged();
    void tourChanged();

protected:
    void attach(ProviderContainer& container) override;

private:
    // Watches the wave's modules and the wave lists, or shows the samples.
    void follow();
    void showModules(const AsyncValue<QList<ostrel::survey::QuestionnaireModuleSummary>>& value);
    void apply(const QList<ostrel::survey::QuestionnaireModuleSummary>& modules, bool loading,
               bool failed);
    void updateWave();
    void setWave(std::optional<QString> title, int participations);

    std::unique_ptr<RevalidateOnReveal> m_revalidation;
    ProviderSubscription m_modules;
    ProviderSubscription m_allWaves;
    ProviderSubscription m_currentWaves;
    QString m_questionnaireId;
    bool m_touring = false;

    std::optional<ostrel::survey::SurveyWaves> m_all;
    std::optional<ostrel::survey::SurveyWaves> m_current;

    QVariantList m_moduleCards;
    bool m_loading = true;
    bool m_loadFailed = false;
    int m_done = 0;
    int m_total = 0;
    std::optional<QString> m_title;
    int m_participations = 0;
};
