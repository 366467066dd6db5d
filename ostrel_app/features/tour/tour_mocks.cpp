#include "ostrel_app/features/tour/tour_mocks.h"

namespace TourMocks {

using ostrel::AgentAnalysisResult;
using ostrel::AnalysisPeriodicity;
using ostrel::AnalysisType;
using ostrel::ScanStatus;

QList<AgentAnalysisResult> analysisHistory(const QDateTime& now) {
    struct Sample {
        const char* id;
        qint64 minutesAgo;
        ScanStatus status;
        AnalysisType type;
        AnalysisPeriodicity periodicity;
    };
    constexpr qint64 day = 24 * 60;
    static const Sample samples[] = {
        {"tour-auto-scanning-daily", 3, ScanStatus::scanning, AnalysisType::automatic,
         AnalysisPeriodicity::daily},
        {"tour-auto-error", day, ScanStatus::error, AnalysisType::automatic,
         AnalysisPeriodicity::daily},
        {"tour-auto-error-monthly", 3 * day, ScanStatus::error, AnalysisType::automatic,
         AnalysisPeriodicity::monthly},
        {"tour-auto-validating-monthly", 8 * day, ScanStatus::validating, AnalysisType::automatic,
         AnalysisPeriodicity::monthly},
        {"tour-auto-validating-weekly", 14 * day, ScanStatus::validating, AnalysisType::automatic,
         AnalysisPeriodicity::weekly},
        {"tour-auto-error-weekly", 20 * day, ScanStatus::error, AnalysisType::automatic,
         AnalysisPeriodicity::weekly},
        {"tour-manual-completed-1", 25 * day, ScanStatus::completed, AnalysisType::manual,
         AnalysisPeriodicity::none},
        {"tour-manual-completed-2", 30 * day, ScanStatus::completed, AnalysisType::manual,
         AnalysisPeriodicity::none},
        {"tour-manual-completed-3", 35 * day, ScanStatus::completed, AnalysisType::manual,
         AnalysisPeriodicity::none},
        {"tour-manual-completed-4", 40 * day, ScanStatus::completed, AnalysisType::manual,
         AnalysisPeriodicity::none},
    };
    constexpr std::chrono::milliseconds lasting = std::chrono::seconds(252);

    QList<AgentAnalysisResult> rows;
    for (const Sample& sample : samples) {
        AgentAnalysisResult row;
        row.analysisId = QString::fromLatin1(sample.id);
        row.status = sample.status;
        row.startedAt = now.addSecs(-sample.minutesAgo * 60);
        row.duration = lasting;
        if (sample.status != ScanStatus::scanning) {
            row.completedAt = row.startedAt.addMSecs(lasting.count());
        }
        row.analysisType = sample.type;
        row.periodicity = sample.periodicity;
        rows.append(row);
    }
    return rows;
}

} // namespace TourMocks
