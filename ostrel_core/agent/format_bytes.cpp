/*
 * Formats a byte count by deriving its binary unit from the number's bit length.
 */
#include "ostrel_core/agent/format_bytes.h"

#include <bit>
#include <cmath>

namespace ostrel {

QString formatBytes(qint64 bytes) {
    if (bytes == 0) {
        return QStringLiteral("0 B");
    }
    static const char* const units[] = {"B", "KB", "MB", "GB", "TB"};
    int unit = 0;
    if (bytes > 0) {
        const int bitLength = std::bit_width(static_cast<quint64>(bytes));
        // 1536 is 11 bits long, so (11 - 1) / 10 = 1 picks KB; the bound keeps larger sizes at TB.
        unit = qBound(0, (bitLength - 1) / 10, 4);
    }
    const double value = static_cast<double>(bytes) / std::ldexp(1.0, 10 * unit);
    return QString::number(value, 'f', 2) + QLatin1Char(' ') + QLatin1String(units[unit]);
}

} // namespace ostrel
