#pragma once

// Shared by the fuzz targets: the first byte picks the reader, the rest is the reply it reads.
// Seeds start with a digit ('0' picks the first reader).

#include <QDateTime>
#include <QString>

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

namespace ostrel::fuzz {

struct Input {
    unsigned selector = 0;
    std::string_view body;
};

inline std::optional<Input> split(const uint8_t* data, size_t size, unsigned readers) {
    if (size == 0) {
        return std::nullopt;
    }
    return Input{static_cast<uint8_t>(data[0] - '0') % readers,
                 std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1)};
}

// What the clients hand the readers: a parsed reply; unparsable replies never reach them.
inline std::optional<nlohmann::ordered_json> parseJson(std::string_view body) {
    auto value = nlohmann::ordered_json::parse(body.begin(), body.end(), nullptr,
                                               /*allow_exceptions=*/false);
    if (value.is_discarded()) {
        return std::nullopt;
    }
    return value;
}

inline QString text(std::string_view body) {
    return QString::fromUtf8(body.data(), static_cast<qsizetype>(body.size()));
}

// A fixed clock so that runs repeat.
inline QDateTime fixedNow() {
    return QDateTime(QDate(2026, 5, 4), QTime(10, 0), Qt::UTC);
}

// A broken invariant: abort so that libFuzzer keeps the input.
inline void check(bool holds) {
    if (!holds) {
        std::abort();
    }
}

} // namespace ostrel::fuzz
