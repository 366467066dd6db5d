/*
 * Turns a scan status and an optional progress value into what the progress dialog does, draws and
 * announces. The free functions hold no state, while ScanProgressAnnouncer remembers the last
 * status and the last announced step. The view and the announcer both clamp the progress first and
 * then share titleFor and percentageFor, so shown and spoken values follow the same rules.
 */
#include "ostrel_core/dashboard/scan_progress.h"

#include <algorithm>
#include <cmath>

namespace ostrel {

// Meant for status changes: called again while scanning after the user closed the dialog, it would
// answer open once more.
ProgressDialogAction progressDialogAction(ScanStatus status, bool dialogOpen) {
    if (status == ScanStatus::scanning && !dialogOpen) {
        return ProgressDialogAction::open;
    }
    if (status == ScanStatus::cancelled && dialogOpen) {
        return ProgressDialogAction::close;
    }
    return ProgressDialogAction::none;
}

bool hasCompletedAnalysisForDialog(std::optional<bool> onService, bool inSession) {
    return inSession || onService.value_or(false);
}

namespace {

// NaN counts as no progress at all.
std::optional<double> clampedProgress(std::optional<double> progress) {
    // NaN has to go before the clamp, which would pass it through because its comparisons are
    // false, and lround has no defined result for it.
    if (!progress || std::isnan(*progress)) {
        return std::nullopt;
    }
    return std::clamp(*progress, 0.0, 100.0);
}

ScanProgressTitle titleFor(ScanStatus status) {
    switch (status) {
    case ScanStatus::scanning:
        return ScanProgressTitle::running;
    case ScanStatus::error:
        return ScanProgressTitle::failed;
    case ScanStatus::idle:
    case ScanStatus::validating:
    case ScanStatus::completed:
    case ScanStatus::cancelled:
        break;
    }
    return ScanProgressTitle::completed;
}

// Expects clamped progress. Scanning at 45.5 gives 46; outside scanning a known progress of 12
// gives 100, even after an error.
int percentageFor(ScanStatus status, std::optional<double> progress) {
    if (status == ScanStatus::scanning && progress) {
        return int(std::lround(*progress));
    }
    if (progress) {
        return 100;
    }
    return status == ScanStatus::completed ? 100 : 0;
}

} // namespace

ScanProgressView scanProgressView(ScanStatus status, std::optional<double> progress,
                                  bool hasCompletedAnalysis) {
    progress = clampedProgress(progress);
    ScanProgressView view;
    view.title = titleFor(status);
    view.failed = status == ScanStatus::error;
    view.percentage = percentageFor(status, progress);
    const bool scanning = status == ScanStatus::scanning;
    // Scanning at 99.6 shows 100 percent with the bar at 0.996. With no progress, the bar stays
    // unset unless the status is completed.
    if (scanning && progress) {
        view.barValue = *progress / 100.0;
    } else if (!scanning && (progress || status == ScanStatus::completed)) {
        view.barValue = 1.0;
    }
    view.barComplete = status == ScanStatus::completed;
    if (scanning && hasCompletedAnalysis) {
        view.button = ScanProgressButton::cancel;
    } else {
        // A user's first analysis cannot be cancelled.
        view.button = ScanProgressButton::accept;
        view.buttonEnabled = !scanning;
    }
    return view;
}

std::optional<ScanProgressAnnouncer::Announcement>
ScanProgressAnnouncer::update(ScanStatus status, std::optional<double> progress) {
    // m_status starts empty and so differs from any status, which makes the first update count as
    // a change.
    const bool changed = m_status != status;
    m_status = status;
    if (changed && status != ScanStatus::scanning) {
        m_step.reset(); // the next scanning period counts afresh
        return Announcement{Announcement::Kind::title, titleFor(status), 0};
    }
    if (status != ScanStatus::scanning) {
        return std::nullopt;
    }
    const int percentage = percentageFor(status, clampedProgress(progress));
    const int step = percentage / 10;
    // An empty m_step matches no step, so a scanning period announces its first percentage even at
    // 0. Later 31 to 39 stays silent in step 3, while 40, or a drop to 29, is announced.
    if (m_step == step) {
        return std::nullopt;
    }
    m_step = step;
    return Announcement{Announcement::Kind::percentage, ScanProgressTitle::running, percentage};
}

} // namespace ostrel
