#pragma once

// Tolerant readers for the agent's JSON. None of them throws: a missing or mistyped value gives
// the reader's default, numbers sent as text are accepted.

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <stdexcept>

namespace ostrel {

// The only decoding failure: a real-number field holding text that is not a number. It fails the
// decoding of the whole analysis answer.
class AgentDecodeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace json {

using Json = nlohmann::ordered_json;

// The member `key` of `object`, or null when `object` is not an object or lacks the key.
const Json& member(const Json& object, const char* key);
bool hasMember(const Json& object, const char* key);

// Text form of any value: text as is, null as "null", everything else as compact JSON.
QString textForm(const Json& value);

// ISO-8601 date, or date and time with optional fraction and zone ("Z", "+02", "+02:00",
// "+0200"); without a zone the time is local. QDateTime stops at milliseconds.
std::optional<QDateTime> parseIsoDateTime(const QString& text);

// A time and the microseconds below its millisecond (0..999), which QDateTime cannot hold.
struct PreciseDateTime {
    QDateTime time;
    int micros = 0;

    bool operator==(const PreciseDateTime&) const = default;
};
// parseIsoDateTime keeping the fraction's 4th to 6th digits (later ones are dropped).
std::optional<PreciseDateTime> parsePreciseIsoDateTime(const QString& text);

Json asMap(const Json& value);
std::optional<QString> asString(const Json& value);
qint64 asInt(const Json& value);
std::optional<qint64> asNullableInt(const Json& value);
bool asBool(const Json& value);
std::optional<QDateTime> asDateTime(const Json& value);
std::optional<PreciseDateTime> asPreciseDateTime(const Json& value);
// The array itself, or an empty array.
const Json& asList(const Json& value);
QStringList asStringList(const Json& value);

} // namespace json
} // namespace ostrel
