/*
 * Supplies the sample analyses, questionnaire waves and modules for the guided tours. Analysis
 * times are counted back from a given moment, so the rows keep the same age whenever the tour
 * runs, while the wave dates are fixed strings. Wave and module titles go through the translation
 * catalogue at each call, so a list built before a language switch keeps its old titles until it
 * is asked for again. The wave ids double as the keys that the module list is chosen by.
 */
#include "ostrel_app/features/tour/tour_mocks.h"

#include <QCoreApplication>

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
    // Ages are in minutes: one day is 1440, so 3 * day is 4320.
    constexpr qint64 day = 24 * 60;
    // The rows are returned in this order and nothing sorts them, so a new sample has to be placed
    // by its age to keep the newest first.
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
        // Minutes become seconds, and the minus sign goes back in time: the "tour-auto-error" row
        // starts 1440 * 60 = 86400 s before now.
        row.startedAt = now.addSecs(-sample.minutesAgo * 60);
        row.duration = lasting;
        // The scanning row started 180 s ago and has a duration of 252 s, so an end computed for
        // it would lie 72 s in the future. It keeps the duration but gets no end time.
        if (sample.status != ScanStatus::scanning) {
            row.completedAt = row.startedAt.addMSecs(lasting.count());
        }
        row.analysisType = sample.type;
        row.periodicity = sample.periodicity;
        rows.append(row);
    }
    return rows;
}

// The three waves differ by their flags: neither expired nor completed is set on the pending one,
// and each of the others sets just one of the two. The dates are day first and are given as text,
// so nothing here compares them with today.
QList<ostrel::survey::QuestionnaireSummary> questionnaireWaves() {
    using ostrel::survey::QuestionnaireSummary;
    QuestionnaireSummary pending;
    pending.id = QStringLiteral("digital-habits");
    pending.title = QCoreApplication::translate("TourMocks", "Digital habits");
    pending.startDate = QStringLiteral("01/06/2026");
    pending.endDate = QStringLiteral("31/12/2026");
    pending.answered = 12;
    pending.total = 25;
    pending.hasModifiedQuestions = true;

    QuestionnaireSummary expired;
    expired.id = QStringLiteral("data-protection");
    expired.title = QCoreApplication::translate("TourMocks", "Data protection");
    expired.startDate = QStringLiteral("01/09/2025");
    expired.endDate = QStringLiteral("31/12/2025");
    expired.answered = 8;
    expired.total = 25;
    expired.expired = true;

    QuestionnaireSummary completed;
    completed.id = QStringLiteral("cybersecurity");
    completed.title = QCoreApplication::translate("TourMocks", "Cybersecurity");
    completed.startDate = QStringLiteral("01/01/2026");
    completed.endDate = QStringLiteral("31/05/2026");
    completed.answered = 25;
    completed.total = 25;
    completed.completed = true;

    return {pending, expired, completed};
}

QList<ostrel::survey::QuestionnaireModuleSummary> questionnaireModules(const QString& waveKey) {
    using ostrel::survey::QuestionnaireModuleSummary;
    // Starts each module as complete, with 25 of 25 answered; the exception is made on the
    // returned copy.
    const auto module = [](const char* id, const QString& title) {
        QuestionnaireModuleSummary sample;
        sample.id = QString::fromLatin1(id);
        sample.title = title;
        sample.answeredQuestions = 25;
        sample.totalQuestions = 25;
        sample.completed = true;
        return sample;
    };
    QuestionnaireModuleSummary first =
        module("account-security", QCoreApplication::translate("TourMocks", "Account security"));
    // The counts repeat the 12 of 25 shown for this wave in the questionnaire list. With another
    // key, even an empty or unknown one, the first module stays complete like the rest.
    if (waveKey == QLatin1String("digital-habits")) {
        first.answeredQuestions = 12;
        first.completed = false;
        first.hasModifiedQuestions = true;
    }
    return {
        first, module("safe-browsing", QCoreApplication::translate("TourMocks", "Safe browsing")),
        module("privacy", QCoreApplication::translate("TourMocks", "Privacy and data")),
        module("device-protection", QCoreApplication::translate("TourMocks", "Device protection"))};
}

} // namespace TourMocks
