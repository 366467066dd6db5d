/*
 * Decides which roots an analysis starts with and whether its filed result calls for a service
 * check and then a dialog.
 */
#include "ostrel_core/dashboard/analysis_run.h"

namespace ostrel {

std::optional<QStringList> analysisRoots(AnalysisMode mode,
                                         const std::optional<QString>& folderPath) {
    if (mode == AnalysisMode::fullPc) {
        return QStringList{QStringLiteral("/")};
    }
    // A missing path and one of blanks both end up empty, so neither starts a run.
    const QString folder = folderPath.value_or(QString()).trimmed();
    if (folder.isEmpty()) {
        return std::nullopt;
    }
    return QStringList{folder};
}

AnalysisFiledNext analysisFiledNext(ScanStatus resultStatus, bool sessionHasCompletedAnalysis) {
    if (resultStatus == ScanStatus::completed || resultStatus == ScanStatus::cancelled) {
        return AnalysisFiledNext::done;
    }
    // For the remaining statuses, a completed analysis in this session makes the service check
    // needless.
    if (sessionHasCompletedAnalysis) {
        return AnalysisFiledNext::done;
    }
    return AnalysisFiledNext::checkService;
}

bool offerNoValidAnalysis(std::optional<bool> serviceHasCompletedAnalysis, bool dialogOpen) {
    return !serviceHasCompletedAnalysis.value_or(false) && !dialogOpen;
}

} // namespace ostrel
