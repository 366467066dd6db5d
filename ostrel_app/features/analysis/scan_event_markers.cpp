/*
 * Translates the agent's console text into steps for the scan run estimator. scanMarkerSteps
 * searches the text for known markers and returns a list of begin, complete, plan and report
 * steps; applyScanMarkerSteps then replays that list on an estimator in order. The split keeps the
 * parsing free of estimator state: the same text and elapsed time give the same steps. Text
 * without a known marker gives an empty list, which changes nothing.
 */
#include "ostrel_app/features/analysis/scan_event_markers.h"

#include "ostrel_core/scan_eta/scan_run_estimator.h"

#include <QHash>
#include <QRegularExpression>

namespace ostrel {

namespace {

using Kind = ScanMarkerStep::Kind;
using Numbers = QHash<QString, double>;

// Hash work is counted in MiB, both when it is planned and when it is reported, so the two stay
// comparable.
constexpr double kMiB = 1048576.0;

// `name=integer` pairs as written; a later name overrides an earlier one.
Numbers numbersIn(const QString& text) {
    // The value is a whole number with an optional minus sign; from size=1.5 the match takes 1.
    static const QRegularExpression pattern(QStringLiteral("(\\w+)=(-?\\d+)"));
    Numbers numbers;
    auto it = pattern.globalMatch(text);
    while (it.hasNext()) {
        const auto match = it.next();
        bool ok = false;
        const double value = match.captured(2).toDouble(&ok);
        if (ok) {
            numbers.insert(match.captured(1), value);
        }
    }
    return numbers;
}

// A report carries no elapsed time; units holds the amount processed.
ScanMarkerStep report(ScanRunPhase phase, double processed, double total) {
    return {Kind::report, phase, std::nullopt, processed, total};
}

// The unit report of a progress marker, when it carries the numbers it needs.
void reportPair(QList<ScanMarkerStep>& steps, const Numbers& numbers, ScanRunPhase phase,
                const QString& processed, const QString& total) {
    // With one number missing no step is added, since a share of the total could not be worked
    // out.
    if (numbers.contains(processed) && numbers.contains(total)) {
        steps.append(report(phase, numbers.value(processed), numbers.value(total)));
    }
}

struct PhaseMarker {
    const char* begin;
    const char* complete;
    ScanRunPhase phase;
};

} // namespace

QList<ScanMarkerStep> scanMarkerSteps(const QString& text,
                                      std::optional<std::chrono::microseconds> elapsed) {
    // Markers are matched in any letter case, but numbersIn gets the original text, so the number
    // names must be written exactly as looked up here.
    const QString lower = text.toLower();
    const auto has = [&lower](const char* marker) { return lower.contains(QLatin1String(marker)); };
    QList<ScanMarkerStep> steps;
    const auto begin = [&](ScanRunPhase phase) {
        steps.append({Kind::begin, phase, elapsed, 0, 0});
    };
    const auto complete = [&](ScanRunPhase phase) {
        steps.append({Kind::complete, phase, elapsed, 0, 0});
    };

    // Progress markers: the first one found is all the event says.
    if (has("file_hash.hash_progress")) {
        const Numbers n = numbersIn(text);
        // Bytes are preferred to file counts. For example, processed_bytes=5242880
        // total_bytes=10485760 reports 5 of 10. A missing byte number or a total below 1 falls
        // back to processed and total.
        if (n.contains(QStringLiteral("processed_bytes")) &&
            n.contains(QStringLiteral("total_bytes")) &&
            n.value(QStringLiteral("total_bytes")) >= 1) {
            steps.append(report(ScanRunPhase::hash,
                                n.value(QStringLiteral("processed_bytes")) / kMiB,
                                n.value(QStringLiteral("total_bytes")) / kMiB));
        } else {
            reportPair(steps, n, ScanRunPhase::hash, QStringLiteral("processed"),
                       QStringLiteral("total"));
        }
        return steps;
    }
    if (has("yara.match_progress")) {
        reportPair(steps, numbersIn(text), ScanRunPhase::yara, QStringLiteral("processed"),
                   QStringLiteral("total"));
        // Returns even when the numbers were missing, so a progress line is not searched for phase
        // markers.
        return steps;
    }
    if (has("clamav.scan_progress")) {
        reportPair(steps, numbersIn(text), ScanRunPhase::clamav, QStringLiteral("processed_files"),
                   QStringLiteral("total_files"));
        return steps;
    }
    if (has("embedded_domains.progress")) {
        reportPair(steps, numbersIn(text), ScanRunPhase::embeddedDomains,
                   QStringLiteral("processed"), QStringLiteral("total"));
        return steps;
    }

    // Phase markers: every one found applies, in this order.
    if (has("request.analysis start")) {
        begin(ScanRunPhase::startup);
    }
    if (has("analysis.collect_phase start")) {
        begin(ScanRunPhase::collect);
    }
    if (has("file_hash.discover start")) {
        begin(ScanRunPhase::discover);
    }
    if (has("file_hash.discover done")) {
        complete(ScanRunPhase::discover);
        const Numbers n = numbersIn(text);
        const auto candidates = n.find(QStringLiteral("candidates"));
        // Zero candidates is a valid plan, meaning no units for these phases. With candidates=200
        // each of the three is planned with 200 units.
        if (candidates != n.end() && *candidates >= 0) {
            for (const auto phase :
                 {ScanRunPhase::yara, ScanRunPhase::clamav, ScanRunPhase::embeddedDomains}) {
                steps.append({Kind::plan, phase, std::nullopt, *candidates, 0});
            }
        }
        const auto bytes = n.find(QStringLiteral("bytes"));
        // Unlike the candidates, zero bytes plans nothing for hashing. With bytes=52428800 the
        // plan is 50 units.
        if (bytes != n.end() && *bytes > 0) {
            steps.append({Kind::plan, ScanRunPhase::hash, std::nullopt, *bytes / kMiB, 0});
        }
    }
    static const PhaseMarker pairs[] = {
        {"file_hash.hash start", "file_hash.hash done", ScanRunPhase::hash},
        {"scan.yara start", "scan.yara done", ScanRunPhase::yara},
        {"scan.clamav start", "scan.clamav done", ScanRunPhase::clamav},
        {"scan.embedded_domains start", "scan.embedded_domains done",
         ScanRunPhase::embeddedDomains},
    };
    // Begin is tested before complete, so a text holding both markers opens the phase and then
    // closes it, wherever they stand in the text.
    for (const auto& marker : pairs) {
        if (has(marker.begin)) {
            begin(marker.phase);
        }
        if (has(marker.complete)) {
            complete(marker.phase);
        }
    }
    // Either marker is enough, and a text with both still adds a single begin.
    if (has("scan.enqueue_upload") || has("analysis.reverse_dns start")) {
        begin(ScanRunPhase::finalize);
    }
    // A plain substring test, so a longer marker ending in these words, such as "request.analysis
    // done", matches as well.
    if (has("analysis done")) {
        complete(ScanRunPhase::finalize);
    }
    if (has("request.bundle start") || has("uploading analysis results")) {
        begin(ScanRunPhase::bundle);
    }
    if (has("request.bundle done") || has("bundle uploaded to backend")) {
        complete(ScanRunPhase::bundle);
    }
    return steps;
}

// List order matters: the discover phase is completed before the plans that came with it are set,
// and a begin precedes the complete of the same phase.
void applyScanMarkerSteps(ScanRunEstimator& estimator, const QList<ScanMarkerStep>& steps) {
    for (const auto& step : steps) {
        switch (step.kind) {
        case Kind::begin:
            estimator.beginPhase(step.phase, step.elapsed);
            break;
        case Kind::complete:
            estimator.completePhase(step.phase, step.elapsed);
            break;
        case Kind::plan:
            // For a plan, units is the expected amount of work and total is unused.
            estimator.planUnits(step.phase, step.units);
            break;
        case Kind::report:
            estimator.reportUnits(step.phase, step.units, step.total);
            break;
        }
    }
}

} // namespace ostrel
