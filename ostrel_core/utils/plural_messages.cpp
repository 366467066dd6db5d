/*
 * Builds the feedback line for scheduled and cancelled recurring analyses, passing each count to
 * translate() so that the translation can pick the plural form. Counts above zero decide the text:
 * (3, 0) names only the scheduled ones, (3, 2) joins both parts, (0, 2) reports just the
 * cancellation.
 */
#include "ostrel_core/utils/plural_messages.h"

#include <QCoreApplication>

namespace ostrel::ui {

namespace {

QString scheduledText(int scheduled) {
    return QCoreApplication::translate("ScheduleFeedback", "%n recurring analyses scheduled",
                                       nullptr, scheduled);
}

} // namespace

// Two separate translations, because one translate() call takes a single count.
QString scheduleFeedbackScheduledAndCancelled(int scheduled, int cancelled) {
    return scheduledText(scheduled) + QStringLiteral(" · ") +
           QCoreApplication::translate("ScheduleFeedback", "%n cancelled", nullptr, cancelled);
}

QString scheduleFeedback(int scheduled, int cancelled) {
    if (scheduled > 0) {
        return cancelled > 0 ? scheduleFeedbackScheduledAndCancelled(scheduled, cancelled)
                             : scheduledText(scheduled);
    }
    if (cancelled > 0) {
        // No count in the text; the number still picks the singular or the plural.
        return QCoreApplication::translate("ScheduleFeedback", "Recurring analyses cancelled",
                                           nullptr, cancelled);
    }
    return QCoreApplication::translate("ScheduleFeedback", "No recurring analyses");
}

} // namespace ostrel::ui
