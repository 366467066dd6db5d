#pragma once

#include "ostrel_app/core/cache/revalidate_on_reveal.h"
#include "ostrel_app/core/providers/async_value.h"
#include "ostrel_app/core/providers/view_model.h"
#include "ostrel_app/features/auth/auth_dialogs.h"
#include "ostrel_core/rewards/rewards_page.h"

#include <QSet>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

// What the rewards page shows: the open tab, each tab's content (the service's or, while the
// rewards tour runs, the tour's sample data) and the redeem flow. Only the open tab's list is
// watched and revalidated on reveal, as only that tab is drawn.
class RewardsViewModel : public ViewModel {
    Q_OBJECT
    QML_ELEMENT
    // "raffles" or "redeemable".
    Q_PROPERTY(QString tab READ tab NOTIFY tabChanged)
    // Changes on every switch: the page keys the tab content on it so its entrance replays.
    Q_PROPERTY(int tabSwitches READ tabSwitches NOTIFY tabChanged)
    Q_PROPERTY(bool touring READ touring NOTIFY tourChanged)
    // "raffles", "won", "lost" or "redeemable".
    Q_PROPERTY(QString tourStage READ tourStage NOTIFY tourChanged)

    // "loading", "error", "empty" or "data".
    Q_PROPERTY(QString rafflesStatus READ rafflesStatus NOTIFY rafflesChanged)
    // Raffle cards ({id, name, description, imageUrl, won}): those grouped with the result
    // banner, then the others.
    Q_PROPERTY(QVariantList groupedRaffles READ groupedRaffles NOTIFY rafflesChanged)
    Q_PROPERTY(QVariantList otherRaffles READ otherRaffles NOTIFY rafflesChanged)
    // "won", "lost" or "pending".
    Q_PROPERTY(QString outcome READ outcome NOTIFY rafflesChanged)
    Q_PROPERTY(QString wonPrizeName READ wonPrizeName NOTIFY rafflesChanged)
    // {name, completed} per wave.
    Q_PROPERTY(QVariantList participationWaves READ participationWaves NOTIFY rafflesChanged)

    Q_PROPERTY(QString redeemablesStatus READ redeemablesStatus NOTIFY redeemablesChanged)
    // {id, name, description, price, imageUrl} per item.
    Q_PROPERTY(QVariantList redeemables READ redeemables NOTIFY redeemablesChanged)
    Q_PROPERTY(QString totalBalance READ totalBalance NOTIFY redeemablesChanged)
    // {id, name, amount, completed} per wave.
    Q_PROPERTY(QVariantList waveBalances READ waveBalances NOTIFY redeemablesChanged)
    // Ids of the items whose redemption runs now.
    Q_PROPERTY(QStringList redeemingIds READ redeemingIds NOTIFY redeemingChanged)

    Q_PROPERTY(QmlDialogHost* dialogs READ dialogs CONSTANT)

public:
    explicit RewardsViewModel(QObject* parent = nullptr);
    ~RewardsViewModel() override;

    QString tab() const;
    int tabSwitches() const { return m_state.tabSwitches; }
    bool touring() const { return m_touring; }
    QString tourStage() const;
    QString rafflesStatus() const { return m_rafflesStatus; }
    QVariantList groupedRaffles() const { return m_groupedRaffles; }
    QVariantList otherRaffles() const { return m_otherRaffles; }
    QString outcome() const { return m_outcome; }
    QString wonPrizeName() const { return m_wonPrizeName; }
    QVariantList participationWaves() const { return m_participationWaves; }
    QString redeemablesStatus() const { return m_redeemablesStatus; }
    QVariantList redeemables() const { return m_redeemableCards; }
    QString totalBalance() const { return m_totalBalance; }
    QVariantList waveBalances() const { return m_waveBalances; }
    QStringList redeemingIds() const { return QStringList(m_redeeming.begin(), m_redeeming.end()); }
    QmlDialogHost* dialogs() const { return m_dialogs.get(); }

    // "raffles" or "redeemable"; the open tab changes nothing.
    Q_INVOKABLE void selectTab(const QString& name);
    Q_INVOKABLE void retryRaffles();
    Q_INVOKABLE void retryRedeemables();
    Q_INVOKABLE void redeem(const QString& id);
    // The page's visibility (a hidden shell tab, a page pushed over it).
    Q_INVOKABLE void setShown(bool shown);
    // The header's "Guide": asks for the rewards tour unless a tour runs.
    Q_INVOKABLE void requestTour();
    // The tour's stage changes ("raffles", "won", "lost", "redeemable").
    Q_INVOKABLE void setTourStage(const QString& stage);

signals:
    void tabChanged();
    void tourChanged();
    void rafflesChanged();
    void redeemablesChanged();
    void redeemingChanged();
    // The page asks the tour runner to start the rewards tour.
    void tourRequested();

protected:
    void attach(ProviderContainer& container) override;

private:
    void setState(const ostrel::rewards::RewardsPageState& next);
    // Watches the open tab's list (none while the tour shows its samples) and revalidates it.
    void followOpenTab();
    void showRaffles(const AsyncValue<QList<ostrel::rewards::Giveaway>>& value);
    void showRedeemables(const AsyncValue<ostrel::rewards::RedeemablesSummary>& value);
    void applyRaffles(const QString& status, const QList<ostrel::rewards::Giveaway>& giveaways);
    void applyRedeemables(const QString& status,
                          const ostrel::rewards::RedeemablesSummary& summary);
    void considerAutoTour();
    void setRedeeming(const QString& id, bool running);
    QCoro::Task<> runRedeem(ostrel::rewards::Redeemable item, double balance);

    std::shared_ptr<QmlDialogHost> m_dialogs;
    std::unique_ptr<RevalidateOnReveal> m_revalidation;
    ProviderSubscription m_openTabList;
    ostrel::rewards::RewardsPageState m_state;
    bool m_touring = false;
    bool m_shownOnce = false;
    bool m_tourActive = false;
    bool m_tourSeen = false;
    bool m_offerPending = false;

    std::optional<QList<ostrel::rewards::Giveaway>> m_giveaways;
    QString m_rafflesStatus = QStringLiteral("loading");
    QVariantList m_groupedRaffles;
    QVariantList m_otherRaffles;
    QString m_outcome = QStringLiteral("pending");
    QString m_wonPrizeName;
    QVariantList m_participationWaves;

    std::optional<ostrel::rewards::RedeemablesSummary> m_summary;
    QString m_redeemablesStatus = QStringLiteral("loading");
    QVariantList m_redeemableCards;
    QString m_totalBalance;
    QVariantList m_waveBalances;
    QSet<QString> m_redeeming;
};
