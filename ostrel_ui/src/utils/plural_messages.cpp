/*
 * Joins two separately translated counts, because one translate call can choose a plural form for
 * one number only.
 */
#include "ostrel_ui/src/utils/plural_messages.h"

#include <QCoreApplication>

namespace ostrel::ui {

QString scheduleFeedbackScheduledAndCancelled(int scheduled, int cancelled) {
    return QCoreApplication::translate("ScheduleFeedback", "%n recurring analyses scheduled",
                                       nullptr, scheduled) +
           QStringLiteral(" · ") +
           QCoreApplication::translate("ScheduleFeedback", "%n cancelled", nullptr, cancelled);
}

} // namespace ostrel::ui
