#pragma once

#include <QString>

namespace ostrel::ui {

// The display text for a message from the service: the known validation messages (compared
// trimmed and case-insensitively) get the local text, anything else is shown as received.
QString translateBackendMessage(const QString& message);

} // namespace ostrel::ui
