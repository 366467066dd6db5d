/*
 * Feeds the rewards page from the service's lists or the tour's samples, and starts redemptions.
 * Once attached, it follows the tour, the biometric offer and the language, and followOpenTab
 * picks the source for the open tab. Values then pass through a show method, which derives the
 * status, to an apply method, which builds the strings and maps for QML and emits one signal;
 * samples go straight to the apply methods. Changing the state does not move the subscription, so
 * code that changes the tab or stage calls setState first and followOpenTab after it.
 */
#include "ostrel_app/features/rewards/rewards_view_model.h"

#include "ostrel_app/core/cache/screen_cache.h"
#include "ostrel_app/features/biometrics/biometric_login_service.h"
#include "ostrel_app/features/rewards/redeem_flow.h"
#include "ostrel_app/features/rewards/rewards_providers.h"
#include "ostrel_app/features/settings/locale_notifier.h"
#include "ostrel_app/features/tour/tour_state.h"
#include "ostrel_core/rewards/rewards_logging.h"

#include <QCoreApplication>
#include <QQmlEngine>
#include <QTimer>
#include <QUrl>

using namespace ostrel::rewards;

namespace {

// Translated anew on each call, so a language change shows up in the samples. The %1 is left
// unfilled here and handed on with the text.
RewardsTourTexts tourTexts() {
    return {QCoreApplication::translate("RewardsTour", "Prize title"),
            QCoreApplication::translate("RewardsTour", "Questionnaire %1"),
            QCoreApplication::translate("RewardsTour", "Redeemable item name")};
}

// Only web images: an address from the service must not make the page read a local file or
// start another scheme handler.
QString webImage(const std::optional<QString>& url) {
    if (!url) {
        return {};
    }
    const QUrl parsed(url->trimmed());
    const QString scheme = parsed.scheme().toLower();
    const bool web = parsed.isValid() && !parsed.host().isEmpty() &&
                     (scheme == QLatin1String("https") || scheme == QLatin1String("http"));
    return web ? parsed.toString() : QString();
}

QVariantMap raffleCard(const Giveaway& giveaway, const std::optional<Giveaway>& won) {
    return {{"id", giveaway.id},
            {"name", giveaway.name},
            {"description", giveaway.description},
            {"imageUrl", webImage(giveaway.imageUrl)},
            {"won", won && won->id == giveaway.id}};
}

// A value wins over the loading and error states, so content that is still held during a reload or
// after a failure stays on screen. "loading" and "error" appear only when there is nothing to
// show.
template <typename T> QString statusOf(const AsyncValue<T>& value, bool empty) {
    if (value.hasValue()) {
        return empty ? QStringLiteral("empty") : QStringLiteral("data");
    }
    return value.isLoading() ? QStringLiteral("loading") : QStringLiteral("error");
}

} // namespace

RewardsViewModel::RewardsViewModel(QObject* parent)
    : ViewModel(parent)
    , m_dialogs(makePageDialogHost()) {}

// A running redeem flow shares ownership of the host, so the host can outlive this object and has
// to be detached explicitly.
RewardsViewModel::~RewardsViewModel() {
    m_dialogs->detach();
}

QString RewardsViewModel::tab() const {
    return rewardsTabName(m_state.tab);
}

QString RewardsViewModel::tourStage() const {
    return rewardsTourStageName(m_state.stage);
}

void RewardsViewModel::attach(ProviderContainer& container) {
    // Created before the watches because followOpenTab, which their callbacks can reach, uses it
    // without a null check.
    m_revalidation = std::make_unique<RevalidateOnReveal>(
        container, std::vector<const ProviderBase*>{}, nullptr);
    watch(tourSeenProvider, [this](const std::set<TourKind>& seen) {
        m_tourSeen = seen.count(TourKind::rewards) > 0;
    });
    watch(biometricOfferProvider, [this](const std::optional<StoredCredential>& offer) {
        const bool wasPending = m_offerPending;
        m_offerPending = offer.has_value();
        // Only the change from pending to finished matters. An offer that was never there does not
        // try to start the tour from here.
        if (wasPending && !m_offerPending) {
            considerAutoTour();
        }
    });
    watch(activeTourProvider, [this](const std::optional<TourKind>& active) {
        m_tourActive = active.has_value();
        const bool touring = active == TourKind::rewards;
        // A different tour starting or ending updates m_tourActive above but leaves this page's
        // content alone.
        if (touring == m_touring) {
            return;
        }
        m_touring = touring;
        if (touring) {
            setState(m_state.startingTour());
        }
        // The touring flag is not part of m_state, so setState cannot announce it. At the start of
        // a tour the signal may therefore be emitted twice, which only makes the page read the
        // same values again.
        emit tourChanged();
        followOpenTab();
    });
    // The samples' texts follow the language.
    watch(appLanguageCodeProvider, [this](const QString&) {
        if (m_touring) {
            followOpenTab();
        }
    });
    followOpenTab();
}

void RewardsViewModel::setState(const RewardsPageState& next) {
    if (next == m_state) {
        return;
    }
    const bool tabMoved = next.tab != m_state.tab || next.tabSwitches != m_state.tabSwitches;
    const bool stageMoved = next.stage != m_state.stage;
    // Stored before the signals go out, so that a handler reading the properties already sees the
    // new state.
    m_state = next;
    if (tabMoved) {
        emit tabChanged();
    }
    if (stageMoved) {
        emit tourChanged();
    }
}

void RewardsViewModel::followOpenTab() {
    ProviderContainer* c = container();
    if (!c) {
        return;
    }
    // Closed before either source is chosen: if it stayed open, a late reply from the service
    // would replace the tour's samples or update a tab that is no longer followed.
    m_openTabList.close();
    if (m_touring) {
        m_revalidation->setProviders({});
        const RewardsTourTexts texts = tourTexts();
        // Both tabs get their samples whichever one is open, so a change of tab during the tour
        // finds its content ready.
        applyRaffles(QStringLiteral("data"), tourGiveaways(m_state.stage, texts));
        applyRedeemables(QStringLiteral("data"), tourRedeemables(texts));
        return;
    }
    if (m_state.tab == RewardsTab::raffles) {
        m_revalidation->setProviders({&userGiveawaysProvider});
        m_openTabList = c->listen(
            userGiveawaysProvider,
            [this](const AsyncValue<QList<Giveaway>>& value) { showRaffles(value); }, true);
    } else {
        m_revalidation->setProviders({&userRedeemablesProvider});
        m_openTabList = c->listen(
            userRedeemablesProvider,
            [this](const AsyncValue<RedeemablesSummary>& value) { showRedeemables(value); }, true);
    }
}

// Without a value the list is empty, so the cards are cleared while the status says "loading" or
// "error".
void RewardsViewModel::showRaffles(const AsyncValue<QList<Giveaway>>& value) {
    const QList<Giveaway> giveaways = value.hasValue() ? value.value() : QList<Giveaway>();
    applyRaffles(statusOf(value, giveaways.isEmpty()), giveaways);
}

void RewardsViewModel::showRedeemables(const AsyncValue<RedeemablesSummary>& value) {
    const RedeemablesSummary summary = value.hasValue() ? value.value() : RedeemablesSummary();
    applyRedeemables(statusOf(value, summary.redeemables.isEmpty()), summary);
}

void RewardsViewModel::applyRaffles(const QString& status, const QList<Giveaway>& giveaways) {
    // m_giveaways is an optional that starts out empty, so the first call gets through even with
    // an empty list and the initial "loading" status. Later calls with equal data stop here and do
    // not make the page rebuild its cards.
    if (status == m_rafflesStatus && m_giveaways == giveaways) {
        return;
    }
    m_rafflesStatus = status;
    m_giveaways = giveaways;
    const RaffleOutcome result = raffleOutcome(giveaways);
    const std::optional<Giveaway> won = wonGiveaway(result);
    m_outcome = won                                          ? QStringLiteral("won")
                : std::holds_alternative<RaffleLost>(result) ? QStringLiteral("lost")
                                                             : QStringLiteral("pending");
    m_wonPrizeName = won ? won->name : QString();
    // The split is a count from the front of the list: with 5 giveaways and grouped equal to 2,
    // indexes 0 and 1 go to the first list and 2 to 4 to the second. The order within each list is
    // kept.
    const RaffleGridSplit split =
        raffleGridSplit(int(giveaways.size()), m_outcome != QLatin1String("pending"));
    m_groupedRaffles.clear();
    m_otherRaffles.clear();
    for (int i = 0; i < giveaways.size(); ++i) {
        (i < split.grouped ? m_groupedRaffles : m_otherRaffles)
            .append(raffleCard(giveaways.at(i), won));
    }
    m_participationWaves.clear();
    for (const GiveawayWave& wave : ostrel::rewards::participationWaves(giveaways)) {
        m_participationWaves.append(
            QVariantMap{{"name", wave.name}, {"completed", wave.isCompleted}});
    }
    emit rafflesChanged();
}

void RewardsViewModel::applyRedeemables(const QString& status, const RedeemablesSummary& summary) {
    if (status == m_redeemablesStatus && m_summary == summary) {
        return;
    }
    m_redeemablesStatus = status;
    // The raw summary is kept beside the formatted cards because redeem needs the numeric cost and
    // balance, and the flow looks up its item here.
    m_summary = summary;
    m_redeemableCards.clear();
    for (const Redeemable& item : summary.redeemables) {
        m_redeemableCards.append(QVariantMap{{"id", item.id},
                                             {"name", item.name},
                                             {"description", item.description},
                                             {"price", formatEuros(item.cost)},
                                             {"imageUrl", webImage(item.imageUrl)}});
    }
    m_totalBalance = formatEuros(summary.totalBalance);
    m_waveBalances.clear();
    for (const RedeemableWaveBalance& wave : summary.waveBalances) {
        m_waveBalances.append(QVariantMap{{"id", wave.id},
                                          {"name", wave.name},
                                          {"amount", formatEuros(wave.reward)},
                                          {"completed", wave.isCompleted}});
    }
    emit redeemablesChanged();
}

void RewardsViewModel::selectTab(const QString& name) {
    const std::optional<RewardsTab> next = rewardsTabByName(name);
    // Choosing the open tab again must not count as a switch, since a changed switch count ends a
    // running redeem flow.
    if (!next || *next == m_state.tab) {
        return;
    }
    setState(m_state.withTab(*next));
    followOpenTab();
}

// Nothing is applied here: the new value arrives through the subscription that followOpenTab
// opened.
void RewardsViewModel::retryRaffles() {
    if (ProviderContainer* c = container()) {
        c->invalidate(userGiveawaysProvider);
    }
}

void RewardsViewModel::retryRedeemables() {
    if (ProviderContainer* c = container()) {
        c->invalidate(userRedeemablesProvider);
    }
}

void RewardsViewModel::setShown(bool shown) {
    // The page may report its visibility before attach has created the object.
    if (m_revalidation) {
        m_revalidation->setVisible(shown);
    }
    if (shown && !m_shownOnce) {
        m_shownOnce = true;
        // After the page's first frame.
        QTimer::singleShot(0, this, [this] { considerAutoTour(); });
    }
}

// Runs after the first reveal and again when a biometric offer ends, checking every condition
// afresh each time. m_shownOnce keeps an offer that ends before the page was ever shown from
// starting the tour.
void RewardsViewModel::considerAutoTour() {
    // The first visit starts the tour by itself, unless another tour or the biometric offer
    // is on screen; a finished offer lets it start then.
    if (container() && m_shownOnce && !m_tourActive && !m_offerPending && !m_tourSeen) {
        emit tourRequested();
    }
}

void RewardsViewModel::requestTour() {
    // Unlike the automatic start, this ignores m_tourSeen, so the guide can be replayed.
    if (!m_tourActive) {
        emit tourRequested();
    }
}

void RewardsViewModel::setTourStage(const QString& stage) {
    const std::optional<RewardsTourStage> next = rewardsTourStageByName(stage);
    if (!next || !m_touring) {
        return;
    }
    const RewardsPageState state = m_state.withTourStage(*next);
    if (state == m_state) {
        return;
    }
    setState(state);
    // The sample giveaways depend on the stage, so they have to be built again after it moves.
    followOpenTab();
}

void RewardsViewModel::setRedeeming(const QString& id, bool running) {
    // Worked out before the insertion below, which would hide whether the id was new. Setting the
    // same state twice emits no second signal.
    const bool changed = running ? !m_redeeming.contains(id) : m_redeeming.remove(id);
    if (running) {
        m_redeeming.insert(id);
    }
    if (changed) {
        emit redeemingChanged();
    }
}

void RewardsViewModel::redeem(const QString& id) {
    if (!m_summary || m_redeeming.contains(id)) {
        return;
    }
    for (const Redeemable& item : m_summary->redeemables) {
        if (item.id == id) {
            // Runs detached, as QML does not wait for it. The values are parameters and not
            // captures because the lambda object dies with this statement, while the coroutine
            // keeps its own copies of parameters. Copying the item also lets m_summary be replaced
            // while a dialog is open.
            [](QPointer<RewardsViewModel> self, Redeemable chosen,
               double balance) -> QCoro::Task<> {
                try {
                    co_await self->runRedeem(std::move(chosen), balance);
                } catch (const std::exception& error) {
                    qCWarning(lcRewards).noquote()
                        << "[Rewards] redeem flow failed:" << typeid(error).name();
                }
            }(this, item, m_summary->totalBalance);
            return;
        }
    }
}

// The page can be destroyed during any wait, so whatever is needed later is copied into locals
// first, and this object is reached only through the guarded pointer. The shared host stays valid
// for the dialogs.
QCoro::Task<> RewardsViewModel::runRedeem(Redeemable item, double balance) {
    QPointer<RewardsViewModel> self(this);
    QPointer<ProviderContainer> where = container();
    const std::shared_ptr<QmlDialogHost> host = m_dialogs;
    const int switches = m_state.tabSwitches;
    const bool touring = m_touring;
    const QString id = item.id;

    // The card is on screen while the page is, the tab was not switched away and back, and the
    // list still holds it.
    auto stillShown = [self, host, switches, touring, id] {
        // The pointer is tested first because the other checks go through it. With a count of 3 at
        // the start, leaving the tab and returning makes it 5, so the flow ends although the same
        // tab is open. A summary without the id ends it too, such as the empty one applied while
        // the list has no value.
        if (!self || !host->isShown() || self->m_state.tabSwitches != switches ||
            self->m_touring != touring || !self->m_summary) {
            return false;
        }
        for (const Redeemable& listed : self->m_summary->redeemables) {
            if (listed.id == id) {
                return true;
            }
        }
        return false;
    };

    // Stays empty for the tour's samples, so they are neither sent to the service nor marked as
    // redeeming.
    RedeemAction action;
    if (!touring) {
        action = [self, where, id]() -> QCoro::Task<bool> {
            if (!self || !where) {
                co_return false;
            }
            self->setRedeeming(id, true);
            bool succeeded = false;
            try {
                // Inside the try so that a failure to get the api is also reported as false, and
                // the mark set above is still removed below.
                const auto api = where->read(redeemablesApiProvider);
                co_await api->redeem(id);
                succeeded = true;
            } catch (const std::exception& error) {
                qCWarning(lcRewards).noquote()
                    << "[Rewards] redeem failed:" << typeid(error).name();
            }
            // Checks only the container, not the page: the cached balance is out of date after a
            // redemption even if the page has gone meanwhile.
            if (succeeded && where) {
                refreshIfCached(*where, userRedeemablesProvider);
            }
            if (self) {
                self->setRedeeming(id, false);
            }
            co_return succeeded;
        };
    }
    RedeemRequest request{item.id, item.name, item.cost, balance};
    auto flow = runRedeemFlow(host, std::move(request), std::move(action), std::move(stillShown));
    // The outcome is dropped, as the dialogs have already told the user.
    co_await std::move(flow);
}
