#pragma once

#include <QString>

// Texts with plural forms that logic outside the UI reports too (the schedule feedback banner).
namespace ostrel::ui {

// "2 recurring analyses scheduled · 1 cancelled" in the active language (plural rules by %n).
QString scheduleFeedbackScheduledAndCancelled(int scheduled, int cancelled);

// What applying the schedule dialog's choice reports: "No recurring analyses", "{n} recurring
// analyses scheduled" (with " · {r} cancelled" when some were cancelled) or "Recurring
// analyses cancelled", each in its singular or plural form.
QString scheduleFeedback(int scheduled, int cancelled);

} // namespace ostrel::ui
