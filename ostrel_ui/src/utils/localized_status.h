#pragma once

#include <QString>

namespace ostrel::ui {

// Display text of a scan status or agent run state. Takes the name after the last "." so a
// full enum name ("ScanStatus.scanning") works too; unknown names get an upper-case first letter.
QString localizedStatusLabel(const QString& status);

} // namespace ostrel::ui
