#pragma once

// The analysis progress dialog: when it opens and closes, what it shows for a status and a
// progress, and what it tells a screen reader.

#include "ostrel_core/agent/agent_enums.h"

#include <optional>

namespace ostrel {

// On a scan-status change: a new scan opens the dialog, a cancelled one closes it; any other
// status keeps it as it is so the outcome stays readable until the user closes it.
enum class ProgressDialogAction { none, open, close };
ProgressDialogAction progressDialogAction(ScanStatus status, bool dialogOpen);

// A completed analysis on the service (nullopt while unknown) or in this app session.
bool hasCompletedAnalysisForDialog(std::optional<bool> onService, bool inSession);

enum class ScanProgressTitle { running, completed, failed };

// The dialog's single button outside the failure view.
enum class ScanProgressButton {
    cancel, // scanning, a completed analysis exists: cancels the run
    accept, // scanning and first analysis (disabled), or finished (closes)
};

struct ScanProgressView {
    // The failure view: "Cancel" and "Retry analysis", a close button, tapping outside closes.
    // Otherwise no close button, tapping outside does nothing, and `button` is the only action.
    bool failed = false;
    ScanProgressTitle title = ScanProgressTitle::running;
    int percentage = 0;             // 0..100
    std::optional<double> barValue; // 0..1; none is an indeterminate bar
    bool barComplete = false;       // the completed colour
    ScanProgressButton button = ScanProgressButton::accept;
    bool buttonEnabled = true;

    bool operator==(const ScanProgressView&) const = default;
};

// `progress` is the percentage 0..100 the controller publishes (out-of-range values are clamped).
ScanProgressView scanProgressView(ScanStatus status, std::optional<double> progress,
                                  bool hasCompletedAnalysis);

// Screen-reader announcements, fed every update of the dialog: a status change announces the
// new title, except a change to scanning, which like every scanning update announces the
// percentage when its tens digit moved since the last one announced.
class ScanProgressAnnouncer {
public:
    struct Announcement {
        enum class Kind { title, percentage } kind = Kind::title;
        ScanProgressTitle title = ScanProgressTitle::running;
        int percentage = 0;

        bool operator==(const Announcement&) const = default;
    };

    std::optional<Announcement> update(ScanStatus status, std::optional<double> progress);

private:
    std::optional<ScanStatus> m_status;
    std::optional<int> m_step; // percentage / 10 last announced in this scanning period
};

} // namespace ostrel
