#pragma once

#include <QString>

namespace ostrel::ui {

// "2 recurring analyses scheduled · 1 cancelled" in the active language (plural rules by %n).
QString scheduleFeedbackScheduledAndCancelled(int scheduled, int cancelled);

} // namespace ostrel::ui
