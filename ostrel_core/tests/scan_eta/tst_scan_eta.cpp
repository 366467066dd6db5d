// The estimator's worked numbers, priors blending and the stored form.

#include "ostrel_core/scan_eta/scan_priors_store.h"
#include "ostrel_core/scan_eta/scan_run_estimator.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <nlohmann/json.hpp>

using namespace ostrel;
using namespace std::chrono;
using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;
using Phase = ScanRunPhase;

namespace {

// Leaving out the unit costs gives priors that know phase durations only.
ScanRunPriors priors(ScanRunPriors::Durations d, ScanRunPriors::UnitCosts c = {}) {
    return ScanRunPriors(std::move(d), std::move(c));
}

// A started run, as the controller leaves it at the beginning of every analysis.
ScanRunEstimator startedRun() {
    ScanRunEstimator e;
    e.reset();
    e.beginPhase(Phase::startup, 0us);
    return e;
}

} // namespace

// Times are handed in as offsets from the start of the run, so no test has to wait. Phases are
// begun, planned, reported and completed on the estimator, update then moves its elapsed time and
// returns the phase, the percent and the remaining time. What a run measured can be merged into
// the stored priors and saved for the next one.
class TestScanEta : public QObject {
    Q_OBJECT

private slots:
    void defaults() {
        const auto& d = ScanRunPriors::defaults();
        microseconds total{0};
        for (const auto& [phase, duration] : d.durations()) {
            total += duration;
        }
        // Other expected values build on this sum, such as 2.0 / 491 in the next test, so changing
        // a default means reworking them.
        QCOMPARE(total, 491s);
        QCOMPARE(d.order(), QList<Phase>({Phase::startup, Phase::collect, Phase::discover,
                                          Phase::hash, Phase::yara, Phase::clamav,
                                          Phase::embeddedDomains, Phase::finalize, Phase::bundle}));
        QCOMPARE(d.costPerUnit(Phase::hash), qint64(43752));
        // A phase can have a duration without a unit cost; planned units then have no cost to be
        // turned into time with.
        QCOMPARE(d.costPerUnit(Phase::discover), std::nullopt);
    }

    void noEstimateBeforeThreeSeconds() {
        auto e = startedRun();
        const auto p = e.update(2s);
        // Under 3 s only the remaining time is withheld; the percent is already worked out from
        // the priors.
        QCOMPARE(p.remaining, std::nullopt);
        QCOMPARE(p.phase, Phase::startup);
        QVERIFY(qAbs(p.percent - 2.0 / 491 * 100) < 1e-9); // about 0.41 %
    }

    void estimateWithDefaults() {
        auto e = startedRun();
        // startup is overdue, so it counts a quarter of its age (2.5 s); the other phases
        // their priors (490.5 s).
        const auto p = e.update(10s);
        // Startup's prior is 491 - 490.5 = 0.5 s, long passed at 10 s, so 10 * 0.25 = 2.5 s is
        // added to 490.5 s. The percent is elapsed over elapsed plus remaining, 10 / 503.
        QCOMPARE(p.remaining, microseconds(493s));
        QVERIFY(qAbs(p.percent - 10.0 / 503 * 100) < 1e-9);
    }

    void beginClosesEarlierPhases() {
        auto e = startedRun();
        e.beginPhase(Phase::discover, 10s);
        e.beginPhase(Phase::hash, 60s);
        // Beginning a phase ends the open ones before it at that same moment. Startup was already
        // closed at 10 s, so its end must not move to 60 s.
        QCOMPARE(e.phaseRun(Phase::discover)->end, microseconds(60s));
        QCOMPARE(e.phaseRun(Phase::startup)->end, microseconds(10s)); // closed by discover
        QCOMPARE(e.phaseRun(Phase::collect), std::nullopt); // never seen, nothing to close
        QCOMPARE(e.phaseRun(Phase::hash)->start, microseconds(60s));
        QCOMPARE(e.currentPhase(), Phase::hash);

        // Reopening keeps the first start and clears the end.
        e.beginPhase(Phase::discover, 70s);
        QCOMPARE(e.phaseRun(Phase::discover)->start, microseconds(10s));
        QCOMPARE(e.phaseRun(Phase::discover)->end, std::nullopt);
    }

    void phaseOutsideOrder() {
        auto e = startedRun();
        e.beginPhase(Phase::wholeRun, 5s);
        QCOMPARE(e.elapsed(), microseconds(5s));
        // The default order has no place for wholeRun, so beginning it only moves the elapsed
        // time. It opens no run and leaves startup current and open.
        QCOMPARE(e.phaseRun(Phase::wholeRun), std::nullopt);
        QCOMPARE(e.currentPhase(), Phase::startup);
        QCOMPARE(e.phaseRun(Phase::startup)->end, std::nullopt);

        // Completing needs no place in the order.
        e.completePhase(Phase::wholeRun, 7s);
        // A phase completed without having begun gets the same moment as start and end, so its
        // duration is zero.
        QCOMPARE(e.phaseRun(Phase::wholeRun)->start, microseconds(7s));
        QCOMPARE(e.phaseRun(Phase::wholeRun)->end, microseconds(7s));
    }

    void completeAndElapsed() {
        auto e = startedRun();
        e.beginPhase(Phase::collect, 4s);
        e.completePhase(Phase::collect, 3s); // an earlier time does not move elapsed back
        QCOMPARE(e.elapsed(), microseconds(4s));
        QCOMPARE(e.phaseRun(Phase::collect)->end, microseconds(3s));
        // Completing the current phase does not fall back to an earlier one; there is no current
        // phase until the next begin.
        QCOMPARE(e.currentPhase(), std::nullopt);
        e.completePhase(Phase::discover); // no time: the estimator's own
        QCOMPARE(e.phaseRun(Phase::discover)->start, microseconds(4s));
    }

    void smoothing_data() {
        QTest::addColumn<int>("firstSeconds");
        QTest::addColumn<int>("secondSeconds");
        QTest::addColumn<microseconds>("expected");
        // Each new estimate moves only part of the way from the last one: 100 + 0.4 * (60 - 100) =
        // 84, and 100 + 0.25 * (200 - 100) = 125. Rises are followed more slowly than falls.
        QTest::newRow("falling follows at 0.4") << 100 << 60 << microseconds(84s);
        QTest::newRow("rising follows at 0.25") << 100 << 200 << microseconds(125s);
        QTest::newRow("unchanged") << 100 << 100 << microseconds(100s);
    }
    void smoothing() {
        QFETCH(int, firstSeconds);
        QFETCH(int, secondSeconds);
        ScanRunEstimator e;
        // With one phase not yet begun, the raw estimate is exactly its prior.
        e.adoptPriors(priors({{Phase::collect, seconds(firstSeconds)}}));
        // There is no earlier estimate to smooth from, so the raw value is returned. 3 s is also
        // the first moment at which an estimate is given.
        QCOMPARE(e.update(3s).remaining, microseconds(seconds(firstSeconds)));
        e.adoptPriors(priors({{Phase::collect, seconds(secondSeconds)}}));
        // The elapsed time is the same as before, so the new prior alone causes the change.
        QTEST(*e.update(3s).remaining, "expected");
    }

    void rateOfTheCurrentPhase() {
        ScanRunEstimator e;
        e.adoptPriors(priors({{Phase::hash, 100s}}, {{Phase::hash, 100000}}));
        e.beginPhase(Phase::hash, 10s);
        // No progress yet: the prior less the time spent.
        QCOMPARE(e.update(20s).remaining, microseconds(90s));
        // The report carries no time of its own and counts as made at the elapsed 20 s of the last
        // update, 10 s after hashing began. A caller must therefore update first, or the rate
        // would come out wrong.
        e.reportUnits(Phase::hash, 50, 100);
        // 50 MiB in 10 s at 0.1 s/MiB expected: this machine is twice as slow.
        QCOMPARE(e.speedFactor(), 2.0);
        // Raw: 50 MiB left at 5 MiB/s less the 2 s since the report = 8 s; smoothed from 90 s.
        const auto p = e.update(22s);
        // 90 + 0.4 * (8 - 90) = 57.2 s, and the percent uses this smoothed value: 22 / (22 +
        // 57.2).
        QCOMPARE(p.remaining, microseconds(57200ms));
        QVERIFY(qAbs(p.percent - 22.0 / 79.2 * 100) < 1e-9);
    }

    void plannedUnitsUseTheUnitCost() {
        auto e = startedRun();
        // Startup must be closed here, or its open run would add to the sum below.
        e.completePhase(Phase::startup, 1s);
        // Units may be planned before the phase begins. The 1.65 s they give take the place of
        // yara's prior of 33 s.
        e.planUnits(Phase::yara, 1000);     // 1000 files at 1650 us
        e.planUnits(Phase::hash, -1);       // ignored
        e.reportUnits(Phase::clamav, 1, 2); // no run yet: ignored
        QCOMPARE(e.phaseRun(Phase::hash), std::nullopt);
        QCOMPARE(e.phaseRun(Phase::clamav), std::nullopt);
        // collect 2.5 + discover 40 + hash 240 + yara 1.65 + clamav 5 + embedded 160
        // + finalize 1 + bundle 9
        QCOMPARE(e.update(3s).remaining, microseconds(459150ms));
    }

    void speedFactor_data() {
        QTest::addColumn<double>("plannedMiB");
        QTest::addColumn<microseconds>("took");
        QTest::addColumn<double>("expected");
        // 10 MiB at 43752 us/MiB is 437.52 ms by the priors.
        QTest::newRow("as predicted") << 10.0 << microseconds(437520) << 1.0;
        QTest::newRow("twice as slow") << 10.0 << microseconds(875040) << 2.0;
        // The raw factor is 4375200 / 437520 = 10, and the upper bound cuts it to 8. In the next
        // row 1000 / 437520 is about 0.002 and is raised to 0.25.
        QTest::newRow("ten times slower clamps to 8") << 10.0 << microseconds(4375200) << 8.0;
        QTest::newRow("far faster clamps to 0.25") << 10.0 << microseconds(1000) << 0.25;
        // Without units nothing says how long the phase should have taken, so even a long run
        // leaves the factor at 1.
        QTest::newRow("no plan, no factor") << 0.0 << microseconds(4375200) << 1.0;
    }
    void speedFactor() {
        QFETCH(double, plannedMiB);
        QFETCH(microseconds, took);
        auto e = startedRun();
        e.beginPhase(Phase::hash, 1s);
        if (plannedMiB > 0) {
            e.planUnits(Phase::hash, plannedMiB);
        }
        // Measured from the begin at 1 s, so the phase lasts exactly the time given in the row.
        e.completePhase(Phase::hash, 1s + took);
        QTEST(e.speedFactor(), "expected");
    }

    void openPhaseCountsAfterFivePercent() {
        auto e = startedRun();
        e.beginPhase(Phase::hash, 10s);
        // Moves the estimator's time on before the report, which is stamped with it.
        e.update(20s);
        e.reportUnits(Phase::hash, 4, 100); // 4 % is too early to judge
        // Judged already, 4 units in 10 s would look about 57 times too slow and distort the
        // estimates of other phases.
        QCOMPARE(e.speedFactor(), 1.0);
        e.update(30s);
        e.reportUnits(Phase::hash, 10, 100); // 10 MiB in 20 s against 437.52 ms expected
        // 20 s against 0.43752 s is a factor of about 46, which is cut to the upper bound of 8.
        QCOMPARE(e.speedFactor(), 8.0);
    }

    void remainingIsCapped() {
        auto e = startedRun();
        e.planUnits(Phase::hash, 1e6); // 43752 s of hashing
        // A million units at 43752 us give 43752 s, and the cap is 14400 s, or four hours.
        QCOMPARE(e.update(5s).remaining, microseconds(14400s));
    }

    void percentNeverFalls() {
        auto e = startedRun();
        e.beginPhase(Phase::bundle, 400s);
        const double before = e.update(400s).percent;
        // Holds only if the phases skipped on the way to bundle no longer count: 400 of about 409
        // s is near 98 %. With their priors still included it would be about 45 %.
        QVERIFY(before > 90);
        e.planUnits(Phase::hash, 1e6);
        e.beginPhase(Phase::hash, 401s); // reopening makes the estimate jump
        const auto after = e.update(401s);
        // The jump shows even though a rise is followed at only 0.25.
        QVERIFY(*after.remaining > 1000s);
        // Computed afresh, 401 s against more than 1000 s left would be under 30 %, so the highest
        // percent shown so far has to be remembered.
        QCOMPARE(after.percent, before);
        QCOMPARE(e.percent(), before);
    }

    void percentStaysBelowHundred() {
        ScanRunEstimator e;
        e.adoptPriors(priors({{Phase::startup, 1s}}));
        QCOMPARE(e.update(2s).percent, 99.0); // 200 % of the plan
        e.completePhase(Phase::startup, 2s);
        QCOMPARE(e.update(5s).percent, 99.0); // nothing left: 100 %, shown as 99
    }

    void resetAndAdopt() {
        auto e = startedRun();
        e.adoptPriors(ScanRunPriors()); // no durations: ignored
        QCOMPARE(e.priors(), ScanRunPriors::defaults());
        e.adoptPriors(priors({{Phase::hash, 1s}}));
        // The order holds just the phases that have a duration in the adopted priors.
        QCOMPARE(e.priors().order(), QList<Phase>({Phase::hash}));
        QCOMPARE(e.phaseRun(Phase::startup)->start, microseconds(0)); // runs survive adoption
        e.update(10s);
        e.reset();
        // A reset brings back the default priors, so stored ones have to be adopted after it, not
        // before.
        QCOMPARE(e.priors(), ScanRunPriors::defaults());
        QCOMPARE(e.phaseRun(Phase::startup), std::nullopt);
        QCOMPARE(e.elapsed(), microseconds(0));
        QCOMPARE(e.percent(), 0.0);
        QCOMPARE(e.currentPhase(), std::nullopt);
        // The smoothing memory is gone too: the first estimate is taken as it is.
        e.adoptPriors(priors({{Phase::collect, 50s}}));
        QCOMPARE(e.update(3s).remaining, microseconds(50s));
    }

    void measured() {
        auto e = startedRun();
        e.completePhase(Phase::startup, 2s);
        e.beginPhase(Phase::hash, 10s);
        e.planUnits(Phase::hash, 4);
        e.completePhase(Phase::hash, 13s);
        e.beginPhase(Phase::yara, 13s); // still open: not measured
        // Zero units cannot be divided by, so the phase is measured by duration but yields no unit
        // cost.
        e.planUnits(Phase::clamav, 0);
        e.completePhase(Phase::clamav, 14s); // zero duration, no cost
        const auto m = e.measured();
        QCOMPARE(m.durations(), (ScanRunPriors::Durations{
                                    {Phase::startup, 2s}, {Phase::hash, 3s}, {Phase::clamav, 0s}}));
        // 3 s over 4 planned units is 750000 us each. Startup has no entry because no units were
        // planned for it.
        QCOMPARE(m.perUnitUs(), (ScanRunPriors::UnitCosts{{Phase::hash, 750000}}));
    }

    void merge() {
        const auto stored = priors({{Phase::discover, 40s}, {Phase::hash, 100s}},
                                   {{Phase::hash, 1000}, {Phase::yara, 7}});
        const auto measured =
            priors({{Phase::discover, 20s}, {Phase::bundle, 3s}}, {{Phase::hash, 2000}});
        const auto merged = stored.mergedWith(measured);
        // The stored value weighs 0.35 and the measured one 0.65: 40 * 0.35 + 20 * 0.65 = 27 s. A
        // phase known to one side only, like hash or bundle here, is taken over unchanged.
        QCOMPARE(merged.durations(),
                 (ScanRunPriors::Durations{
                     {Phase::discover, 27s}, {Phase::hash, 100s}, {Phase::bundle, 3s}}));
        // Unit costs use the same weights: 350 + 1300 = 1650.
        QCOMPARE(merged.perUnitUs(),
                 (ScanRunPriors::UnitCosts{{Phase::hash, 1650}, {Phase::yara, 7}}));
        // Rounded to the microsecond.
        QCOMPARE(priors({{Phase::hash, 1us}})
                     .mergedWith(priors({{Phase::hash, 2us}}))
                     .duration(Phase::hash),
                 microseconds(2));
    }

    void encoding() {
        const auto p =
            priors({{Phase::hash, 1500999us}, {Phase::startup, 500ms}}, {{Phase::hash, 42}});
        // The text is compared exactly, so key order matters: startup comes before hash although
        // it was given after it. 1500999 us is written as 1500, so encoding cuts off the part
        // below a millisecond instead of rounding.
        QCOMPARE(
            p.toJson().dump(),
            std::string(R"({"phase_ms":{"startup":500,"hash":1500},"per_unit_us":{"hash":42}})"));
    }

    void decoding_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("present");
        QTest::addColumn<ScanRunPriors::Durations>("durations");
        QTest::addColumn<ScanRunPriors::UnitCosts>("costs");
        using D = ScanRunPriors::Durations;
        using C = ScanRunPriors::UnitCosts;
        // Each bad entry is dropped alone. Among the durations the negative one, the unknown name
        // and the text go, which leaves yara with 1000 ms. Among the costs 0, -1 and the unknown
        // name go, and 12.6 rounds to 13.
        QTest::newRow("bad entries skipped")
            << QByteArray(R"({"phase_ms":{"hash":-5,"yara":1000,"warp":10,"clamav":"9"},)"
                          R"("per_unit_us":{"yara":0,"hash":12.6,"clamav":-1,"x":3}})")
            << true << D{{Phase::yara, 1s}} << C{{Phase::hash, 13}};
        // The check for a positive cost has to follow the rounding: 0.3 becomes 0 and is dropped,
        // 0.5 becomes 1 and stays.
        QTest::newRow("cost rounding to zero skipped")
            << QByteArray(R"({"phase_ms":{"hash":5},"per_unit_us":{"hash":0.3,"yara":0.5}})")
            << true << D{{Phase::hash, 5ms}} << C{{Phase::yara, 1}};
        QTest::newRow("fractional ms rounded") << QByteArray(R"({"phase_ms":{"collect":2.5}})")
                                               << true << D{{Phase::collect, 3ms}} << C{};
        // A phase may well take no time, so zero is kept here, while a unit cost of zero is
        // dropped.
        QTest::newRow("zero is a duration")
            << QByteArray(R"({"phase_ms":{"bundle":0}})") << true << D{{Phase::bundle, 0ms}} << C{};
        // At least one valid duration is needed for a result. With present set to false the two
        // empty columns are not compared.
        QTest::newRow("costs alone are not priors")
            << QByteArray(R"({"phase_ms":{},"per_unit_us":{"hash":5}})") << false << D{} << C{};
        QTest::newRow("phase_ms not an object")
            << QByteArray(R"({"phase_ms":[1000],"per_unit_us":{"hash":5}})") << false << D{} << C{};
        // 1e300 ms fits no 64-bit count, and converting such a double to an integer is undefined,
        // so the range has to be checked first.
        QTest::newRow("absurd value skipped")
            << QByteArray(R"({"phase_ms":{"hash":1e300,"yara":1}})") << true
            << D{{Phase::yara, 1ms}} << C{};
    }
    void decoding() {
        QFETCH(QByteArray, json);
        QFETCH(bool, present);
        const auto decoded = ScanRunPriors::fromJson(Json::parse(json.toStdString()));
        QCOMPARE(decoded.has_value(), present);
        if (decoded) {
            QTEST(decoded->durations(), "durations");
            QTEST(decoded->perUnitUs(), "costs");
        }
    }

    void storeRoundTrip() {
        QTemporaryDir dir;
        // The ini file in a temporary directory keeps the test away from the user's own settings.
        // The directory is declared first so that it outlives the settings, which may still write
        // when destroyed.
        QSettings settings(dir.filePath("prefs.ini"), QSettings::IniFormat);
        ScanPriorsStore store(settings);
        QCOMPARE(store.load("full"), std::nullopt);

        // wholeRun has no default to blend with, so its 300 s are stored as measured.
        const auto learnt = ScanRunPriors::defaults().mergedWith(
            priors({{Phase::hash, 120s}, {Phase::wholeRun, 300s}}, {{Phase::hash, 20000}}));
        store.save(ScanPriorsStore::scopeFor({"/home/me"}), learnt);
        // Puts the change on disk before a second settings object reads the same file.
        settings.sync();
        QVERIFY(settings.contains("scan_run_priors_v1_custom"));
        QVERIFY(!settings.contains("scan_run_priors_v1_full"));

        // A second store over the same file sees what the first wrote.
        QSettings reopened(dir.filePath("prefs.ini"), QSettings::IniFormat);
        const auto loaded = ScanPriorsStore(reopened).load("custom");
        QVERIFY(loaded);
        // Equality needs durations of whole milliseconds, because the stored form cuts off
        // anything finer.
        QCOMPARE(*loaded, learnt);
        QCOMPARE(loaded->duration(Phase::hash), microseconds(162s)); // 240*0.35 + 120*0.65
        // 43752 * 0.35 + 20000 * 0.65 = 28313.2, rounded to a whole microsecond.
        QCOMPARE(loaded->costPerUnit(Phase::hash), qint64(28313));
        QCOMPARE(loaded->duration(Phase::wholeRun), microseconds(300s));
    }

    void storeRejects() {
        QTemporaryDir dir;
        QSettings settings(dir.filePath("prefs.ini"), QSettings::IniFormat);
        ScanPriorsStore store(settings);
        store.save("full", priors({}, {{Phase::hash, 5}})); // no duration: nothing written
        QVERIFY(!settings.contains("scan_run_priors_v1_full"));
        // Text that does not parse, JSON that is not an object, and an object naming only an
        // unknown phase must each load as nothing instead of throwing, so a damaged entry cannot
        // stop a scan from starting.
        for (const char* stored : {"", "not json", "[1,2]", R"({"phase_ms":{"x":1}})"}) {
            settings.setValue("scan_run_priors_v1_full", QString::fromUtf8(stored));
            QCOMPARE(store.load("full"), std::nullopt);
        }
    }

    void scopes() {
        // No chosen paths means a full scan. One path and several paths share the scope "custom",
        // so they also share one set of learnt priors.
        QCOMPARE(ScanPriorsStore::scopeFor({}), QString("full"));
        QCOMPARE(ScanPriorsStore::scopeFor({"/a", "/b"}), QString("custom"));
    }
};

QTEST_GUILESS_MAIN(TestScanEta)
#include "tst_scan_eta.moc"
