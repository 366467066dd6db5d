#pragma once

#include <QString>

namespace ostrel {

// Sizes in binary units with two decimals: 0 -> "0 B", 1536 -> "1.50 KB", 2^50 -> "1024.00 TB".
QString formatBytes(qint64 bytes);

} // namespace ostrel
