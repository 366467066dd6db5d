/*
 * Checks the rules behind the rewards page without any user interface: tab and tour state, whether
 * a balance covers a cost, the split of the raffle grid, and the sample data shown in the tour.
 * The page state is a value whose methods return a changed copy, so the tests chain calls and keep
 * the result. Tour giveaways go through the same outcome and wave merging functions as real ones,
 * which keeps the samples consistent with what the page would derive from a reply.
 */
#include "ostrel_core/rewards/rewards_page.h"

#include <QTest>

using namespace ostrel::rewards;

// Lets the enum travel inside a QVariant, which is how test columns store and fetch their values.
Q_DECLARE_METATYPE(RewardsTab)
Q_DECLARE_METATYPE(RewardsTourStage)

namespace {
// The %1 stands for the wave's number, so the fourth wave is expected as "Questionnaire 4".
const RewardsTourTexts kTexts{QStringLiteral("Prize title"), QStringLiteral("Questionnaire %1"),
                              QStringLiteral("Redeemable item name")};

QString results(const QList<Giveaway>& giveaways) {
    QStringList out;
    for (const Giveaway& g : giveaways) {
        // The first test asks whether a value is present and only the second reads it. Reading an
        // empty optional would be undefined behaviour.
        out << (!g.hasWon   ? QStringLiteral("-")
                : *g.hasWon ? QStringLiteral("won")
                            : QStringLiteral("lost"));
    }
    return out.join(QLatin1Char(' '));
}
} // namespace

class TstRewardsPageRules : public QObject {
    Q_OBJECT

private slots:
    // Choosing the open tab is no switch; every real change counts one (the content replays).
    void tabSwitchesCountOnlyChanges() {
        RewardsPageState state;
        // The default state is already on raffles, so the whole state, counter included, must come
        // back equal.
        QCOMPARE(state.withTab(RewardsTab::raffles), state);
        state = state.withTab(RewardsTab::redeemable);
        QCOMPARE(state.tab, RewardsTab::redeemable);
        QCOMPARE(state.tabSwitches, 1);
        // The first call repeats the open tab and adds nothing, the second changes it, so the
        // counter goes from 1 to 2.
        state = state.withTab(RewardsTab::redeemable).withTab(RewardsTab::raffles);
        QCOMPARE(state.tab, RewardsTab::raffles);
        QCOMPARE(state.tabSwitches, 2);
    }

    void tourStageOpensItsTab_data() {
        QTest::addColumn<RewardsTab>("from");
        QTest::addColumn<RewardsTourStage>("stage");
        QTest::addColumn<RewardsTab>("tab");
        QTest::addColumn<int>("switches");

        QTest::newRow("redeemable from raffles")
            << RewardsTab::raffles << RewardsTourStage::redeemable << RewardsTab::redeemable << 1;
        // The stages won and lost both show the raffles tab, so coming from redeemable costs one
        // switch and staying on raffles costs none.
        QTest::newRow("won from redeemable")
            << RewardsTab::redeemable << RewardsTourStage::won << RewardsTab::raffles << 1;
        QTest::newRow("lost on raffles")
            << RewardsTab::raffles << RewardsTourStage::lost << RewardsTab::raffles << 0;
    }
    void tourStageOpensItsTab() {
        QFETCH(RewardsTab, from);
        QFETCH(RewardsTourStage, stage);
        QFETCH(RewardsTab, tab);
        QFETCH(int, switches);
        RewardsPageState start;
        // The tab is set directly instead of through withTab, so that the counter still starts at
        // 0.
        start.tab = from;
        const RewardsPageState next = start.withTourStage(stage);
        QCOMPARE(next.tab, tab);
        QCOMPARE(next.stage, stage);
        QCOMPARE(next.tabSwitches, switches);
    }

    void startingTheTourResetsTabAndStage() {
        RewardsPageState state;
        // Moves both the tab and the stage away from their first values, so the reset has
        // something to undo.
        state = state.withTourStage(RewardsTourStage::redeemable).startingTour();
        QCOMPARE(state.tab, RewardsTab::raffles);
        QCOMPARE(state.stage, RewardsTourStage::raffles);
    }

    void balanceCovers_data() {
        QTest::addColumn<double>("balance");
        QTest::addColumn<double>("cost");
        QTest::addColumn<bool>("covers");

        QTest::newRow("equal") << 5.0 << 5.0 << true;
        QTest::newRow("half a euro short") << 5.0 << 5.5 << false;
        // The tolerance for rounding noise must stay below one cent, or this item would count as
        // affordable.
        QTest::newRow("one cent short") << 2.99 << 3.0 << false;
        QTest::newRow("free item, no balance") << 0.0 << 0.0 << true;
        // 0.1 + 0.2 is 0.30000000000000004: still covers an item of 0.3.
        QTest::newRow("binary fractions") << 0.1 + 0.2 << 0.3 << true;
        // Here the balance is the smaller number by a tiny binary error, so a plain >= would
        // wrongly refuse it.
        QTest::newRow("binary fractions the other way") << 0.3 << 0.1 + 0.2 << true;
    }
    void balanceCovers() {
        QFETCH(double, balance);
        QFETCH(double, cost);
        QFETCH(bool, covers);
        // The slot has the same name as the function under test and hides it, so the call must be
        // qualified.
        QCOMPARE(ostrel::rewards::balanceCovers(balance, cost), covers);
    }

    void raffleGridSplit_data() {
        QTest::addColumn<int>("giveaways");
        QTest::addColumn<bool>("banner");
        QTest::addColumn<int>("grouped");
        QTest::addColumn<int>("rest");

        QTest::newRow("no banner") << 3 << false << 0 << 3;
        // With a banner, up to two giveaways are grouped with it and the others go to the rest: 4
        // splits into 2 and 2, while 1 gives 1 and 0.
        QTest::newRow("banner, four") << 4 << true << 2 << 2;
        QTest::newRow("banner, two") << 2 << true << 2 << 0;
        QTest::newRow("banner, one") << 1 << true << 1 << 0;
    }
    void raffleGridSplit() {
        QFETCH(int, giveaways);
        QFETCH(bool, banner);
        QFETCH(int, grouped);
        QFETCH(int, rest);
        QCOMPARE(ostrel::rewards::raffleGridSplit(giveaways, banner),
                 (RaffleGridSplit{grouped, rest}));
    }

    void tourRaffles_data() {
        QTest::addColumn<RewardsTourStage>("stage");
        QTest::addColumn<QString>("results");
        QTest::addColumn<QString>("outcome");

        QTest::newRow("raffles") << RewardsTourStage::raffles << "- - - -"
                                 << "pending";
        QTest::newRow("won") << RewardsTourStage::won << "won lost lost lost"
                             << "won";
        QTest::newRow("lost") << RewardsTourStage::lost << "lost lost lost lost"
                              << "lost";
    }
    void tourRaffles() {
        QFETCH(RewardsTourStage, stage);
        QFETCH(QString, results);
        QFETCH(QString, outcome);
        const QList<Giveaway> giveaways = tourGiveaways(stage, kTexts);
        // The leading :: reaches the helper above, because the fetched local variable of the same
        // name hides it.
        QCOMPARE(::results(giveaways), results);
        const RaffleOutcome o = raffleOutcome(giveaways);
        QCOMPARE(std::holds_alternative<RaffleWon>(o)    ? "won"
                 : std::holds_alternative<RaffleLost>(o) ? "lost"
                                                         : "pending",
                 outcome);
        QCOMPARE(giveaways.first().name, QString("Prize title"));
        QCOMPARE(giveaways.first().description, QString("Lorem ipsum"));
        // The waves are merged by id over all four giveaways, and four distinct ones must remain,
        // the second completed and the third not.
        const QList<GiveawayWave> waves = participationWaves(giveaways);
        QCOMPARE(waves.size(), 4);
        QCOMPARE(waves.at(3).name, QString("Questionnaire 4"));
        QCOMPARE(waves.at(1).isCompleted, true);
        QCOMPARE(waves.at(2).isCompleted, false);
    }

    void tourRedeemables() {
        const RedeemablesSummary summary = ostrel::rewards::tourRedeemables(kTexts);
        QCOMPARE(summary.redeemables.size(), 6);
        QCOMPARE(summary.redeemables.last().cost, 5.0);
        QCOMPARE(summary.redeemables.last().name, QString("Redeemable item name"));
        // The total equals the reward of the one completed wave below, not the 42.5 that all five
        // add up to. It also exactly covers the last item's cost of 5.
        QCOMPARE(summary.totalBalance, 5.0);
        QStringList amounts;
        for (const RedeemableWaveBalance& wave : summary.waveBalances) {
            // A star marks a completed wave, so a single list checks amount, order and completion.
            amounts << formatEuros(wave.reward) + (wave.isCompleted ? "*" : "");
        }
        QCOMPARE(amounts, QStringList({"5€*", "5€", "7,5€", "12,5€", "12,5€"}));
        QCOMPARE(summary.waveBalances.at(4).name, QString("Questionnaire 5"));
    }

    void namesRoundTrip() {
        // The values are listed by hand, so a new enum value is not tested until it is added here.
        for (const auto tab : {RewardsTab::raffles, RewardsTab::redeemable}) {
            QCOMPARE(rewardsTabByName(rewardsTabName(tab)), std::optional<RewardsTab>(tab));
        }
        for (const auto stage : {RewardsTourStage::raffles, RewardsTourStage::won,
                                 RewardsTourStage::lost, RewardsTourStage::redeemable}) {
            QCOMPARE(rewardsTourStageByName(rewardsTourStageName(stage)),
                     std::optional<RewardsTourStage>(stage));
        }
        // Lookup is case-sensitive, and an unknown name gives an empty optional instead of some
        // default tab.
        QCOMPARE(rewardsTabByName("Raffles"), std::nullopt);
        QCOMPARE(rewardsTourStageByName(""), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(TstRewardsPageRules)
#include "tst_rewards_page_rules.moc"
