/*
 * Turns loosely typed JSON values into Qt values, falling back to a default where the type is
 * wrong. A caller picks a field with member and hands the result to one of the as... readers; a
 * failed lookup yields a shared null, so lookups can be chained without checks in between. Text
 * goes through textForm, and both date readers end in one parser that also keeps microseconds. The
 * references from member and asList point into their argument or at a static value, so the
 * argument must outlive their use.
 */
#include "ostrel_core/agent/json_readers.h"

#include <QRegularExpression>
#include <QTimeZone>

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

namespace ostrel::json {

namespace {

// One static null serves each failed lookup, so member can return a reference that does not
// dangle.
const Json& nullJson() {
    static const Json null;
    return null;
}

// The upper limit rounds to 2^63 as a double, so >= catches exactly the values too large for the
// cast, which would be undefined for them. Fractions drop toward zero: -2.7 gives -2.
qint64 truncateToInt(double value) {
    // NaN compares false with both limits and would otherwise reach the cast.
    if (std::isnan(value)) {
        return 0;
    }
    // Values outside the range saturate instead of overflowing.
    if (value >= 9223372036854775807.0) {
        return std::numeric_limits<qint64>::max();
    }
    if (value <= -9223372036854775808.0) {
        return std::numeric_limits<qint64>::min();
    }
    return static_cast<qint64>(std::trunc(value));
}

std::optional<qint64> numberToInt(const Json& value) {
    // The library counts unsigned numbers as integers too, so they are kept out here and capped
    // below instead of wrapping to a negative value.
    if (value.is_number_integer() && !value.is_number_unsigned()) {
        return value.get<qint64>();
    }
    if (value.is_number_unsigned()) {
        const auto u = value.get<quint64>();
        return u > quint64(std::numeric_limits<qint64>::max()) ? std::numeric_limits<qint64>::max()
                                                               : qint64(u);
    }
    if (value.is_number_float()) {
        return truncateToInt(value.get<double>());
    }
    return std::nullopt;
}

std::optional<qint64> parseIntText(const QString& text) {
    bool ok = false;
    // Whole numbers only: the text "12.5" gives none, while the JSON number 12.5 reads as 12.
    const qint64 parsed = text.trimmed().toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(parsed) : std::nullopt;
}

} // namespace

const Json& member(const Json& object, const char* key) {
    if (!object.is_object()) {
        return nullJson();
    }
    const auto it = object.find(key);
    return it == object.end() ? nullJson() : *it;
}

bool hasMember(const Json& object, const char* key) {
    // Also true for a key that holds null, which member cannot tell from a missing key.
    return object.is_object() && object.contains(key);
}

QString textForm(const Json& value) {
    if (value.is_string()) {
        return QString::fromStdString(value.get_ref<const std::string&>());
    }
    // The replace handler swaps invalid UTF-8 for a replacement character; the default handler
    // would throw.
    return QString::fromStdString(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

std::optional<QDateTime> parseIsoDateTime(const QString& text) {
    const auto precise = parsePreciseIsoDateTime(text);
    return precise ? std::optional<QDateTime>(precise->time) : std::nullopt;
}

std::optional<PreciseDateTime> parsePreciseIsoDateTime(const QString& text) {
    // Groups 1 to 3 are the date, 4 to 6 the time, 7 the fraction and 8 the zone. A fraction needs
    // seconds before it.
    static const QRegularExpression pattern(QStringLiteral(
        R"(^(\d{4})-(\d{2})-(\d{2})(?:[Tt ](\d{2}):(\d{2})(?::(\d{2})(?:[.,](\d+))?)?)?)"
        R"(\s*([Zz]|[+-]\d{2}(?::?\d{2})?)?$)"));
    const auto match = pattern.match(text.trimmed());
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(),
                     match.captured(3).toInt());
    int msec = 0;
    int micros = 0;
    if (const QString fraction = match.captured(7); !fraction.isEmpty()) {
        // Padding gives short fractions their decimal weight: "5" becomes "500000", so 500 ms and
        // 0 µs, and "1234567" gives 123 ms and 456 µs.
        const QString digits = fraction + QStringLiteral("00000");
        msec = digits.left(3).toInt();
        micros = digits.mid(3, 3).toInt();
    }
    // Groups that did not match are empty and read as 0, so a date alone means midnight.
    const QTime time(match.captured(4).toInt(), match.captured(5).toInt(),
                     match.captured(6).toInt(), msec);
    if (!date.isValid() || !time.isValid()) {
        return std::nullopt;
    }
    const QString zone = match.captured(8);
    if (zone.isEmpty()) {
        return PreciseDateTime{QDateTime(date, time), micros};
    }
    if (zone.compare(QLatin1String("z"), Qt::CaseInsensitive) == 0) {
        return PreciseDateTime{QDateTime(date, time, Qt::UTC), micros};
    }
    // Without sign and colon, "+05:30" is "0530": 5 hours and 30 minutes, or 19800 seconds. 10:00
    // at that offset is stored as 04:30 UTC.
    QString digits = zone.mid(1);
    digits.remove(QLatin1Char(':'));
    const int hours = digits.left(2).toInt();
    const int minutes = digits.size() > 2 ? digits.mid(2, 2).toInt() : 0;
    if (hours > 23 || minutes > 59) {
        return std::nullopt;
    }
    const int offset = (zone.startsWith(QLatin1Char('-')) ? -1 : 1) * (hours * 3600 + minutes * 60);
    return PreciseDateTime{QDateTime(date, time, Qt::OffsetFromUTC, offset).toUTC(), micros};
}

Json asMap(const Json& value) {
    return value.is_object() ? value : Json::object();
}

std::optional<QString> asString(const Json& value) {
    // Tested before textForm, which would turn null into the word "null".
    if (value.is_null()) {
        return std::nullopt;
    }
    return textForm(value);
}

qint64 asInt(const Json& value) {
    return asNullableInt(value).value_or(0);
}

std::optional<qint64> asNullableInt(const Json& value) {
    if (value.is_number()) {
        return numberToInt(value);
    }
    if (value.is_string()) {
        return parseIntText(textForm(value));
    }
    // Booleans, lists, objects and null have no integer reading, so asInt gives 0 for them.
    return std::nullopt;
}

bool asBool(const Json& value) {
    if (value.is_boolean()) {
        return value.get<bool>();
    }
    if (value.is_string()) {
        // The word true in any letter case is the one text that counts; "1" as text is false
        // although the number 1 is true.
        return textForm(value).toLower() == QLatin1String("true");
    }
    if (value.is_number_float()) {
        // Compared as a double because a conversion to integer would turn 0.5 into 0, and so
        // false.
        return value.get<double>() != 0.0;
    }
    if (value.is_number()) {
        return value.get<qint64>() != 0;
    }
    return false;
}

std::optional<QDateTime> asDateTime(const Json& value) {
    const auto text = asString(value);
    if (!text || text->isEmpty()) {
        return std::nullopt;
    }
    // A number is parsed in its text form, so 1700000000 does not fit the date pattern and gives
    // none.
    return parseIsoDateTime(*text);
}

std::optional<PreciseDateTime> asPreciseDateTime(const Json& value) {
    const auto text = asString(value);
    if (!text || text->isEmpty()) {
        return std::nullopt;
    }
    return parsePreciseIsoDateTime(*text);
}

const Json& asList(const Json& value) {
    static const Json empty = Json::array();
    return value.is_array() ? value : empty;
}

QStringList asStringList(const Json& value) {
    QStringList out;
    for (const auto& entry : asList(value)) {
        // Null entries are dropped, so positions in the result may not match those in the array.
        if (auto text = asString(entry)) {
            out.append(*text);
        }
    }
    return out;
}

} // namespace ostrel::json
