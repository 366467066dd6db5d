/*
 * Turns a status name into display text through a table, with a capitalised name as the fallback.
 */
#include "ostrel_ui/src/utils/localized_status.h"

#include <QCoreApplication>

namespace ostrel::ui {

namespace {
struct StatusText {
    const char* name;
    const char* text;
};

// The macro only marks the texts for lupdate; translation happens at lookup, so the label follows
// the language active at that time.
constexpr StatusText kStatuses[] = {
    {"idle", QT_TRANSLATE_NOOP("Status", "Idle")},
    {"scanning", QT_TRANSLATE_NOOP("Status", "In progress")},
    {"validating", QT_TRANSLATE_NOOP("Status", "Validating")},
    {"completed", QT_TRANSLATE_NOOP("Status", "Completed")},
    {"error", QT_TRANSLATE_NOOP("Status", "Error")},
    {"cancelled", QT_TRANSLATE_NOOP("Status", "Cancelled")},
    {"unavailable", QT_TRANSLATE_NOOP("Status", "Unavailable")},
    {"starting", QT_TRANSLATE_NOOP("Status", "Starting")},
    {"initializing", QT_TRANSLATE_NOOP("Status", "Preparing rules…")},
    {"stopped", QT_TRANSLATE_NOOP("Status", "Stopped")},
};
} // namespace

QString localizedStatusLabel(const QString& status) {
    // Without a dot lastIndexOf gives -1 and the whole text is kept. In "ScanStatus.scanning" the
    // dot is at 10, so the name starts at 11.
    const QString name = status.mid(status.lastIndexOf(QLatin1Char('.')) + 1);
    if (name.isEmpty()) {
        return {};
    }
    for (const auto& entry : kStatuses) {
        if (name == QLatin1String(entry.name)) {
            return QCoreApplication::translate("Status", entry.text);
        }
    }
    return name.left(1).toUpper() + name.mid(1);
}

} // namespace ostrel::ui
