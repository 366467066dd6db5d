/*
 * Cleans event attributes and writes envelopes as single lines of JSON. sanitizeAttributes limits
 * and redacts values by the kind that kindOf assigns, and what it puts out is always something
 * toJsonValue can encode. toJsonLine writes the common head, the optional ids and then the
 * attributes; if that fails, it writes a violation envelope instead. The remaining functions
 * supply an envelope's namespace, event id and timestamp. Nothing is shared between calls except
 * the constant redaction marker.
 */
#include "ostrel_core/telemetry/envelope.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QSequentialIterable>
#include <QUuid>

#include <nlohmann/json.hpp>

#include <cmath>
#include <stdexcept>

namespace ostrel {

namespace {

using Json = nlohmann::ordered_json;

// Limits for one event: attributes kept, elements kept per sequence, and UTF-16 units kept per
// string, ellipsis included.
constexpr qsizetype kMaxEntries = 32;
constexpr qsizetype kMaxSequence = 16;
constexpr qsizetype kMaxString = 160;

const QString& redactedMarker() {
    static const QString marker = QStringLiteral("<redacted:str>");
    return marker;
}

enum class Kind { Null, Bool, Integer, Real, String, Sequence, Other };

// Both the sanitizer and the encoder rely on this classification, so a type moved to another kind
// changes what is redacted as well as what is written. A null QString is still a valid variant and
// counts as String, not Null.
Kind kindOf(const QVariant& value) {
    if (!value.isValid()) {
        return Kind::Null;
    }
    switch (value.typeId()) {
    case QMetaType::Nullptr:
        return Kind::Null;
    case QMetaType::Bool:
        return Kind::Bool;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return Kind::Integer;
    case QMetaType::Double:
    case QMetaType::Float:
        return Kind::Real;
    case QMetaType::QString:
        return Kind::String;
    // Bytes, maps, dates and objects are never shown: they may carry anything.
    case QMetaType::QByteArray:
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash:
        return Kind::Other;
    case QMetaType::QStringList:
    case QMetaType::QVariantList:
        return Kind::Sequence;
    default:
        break;
    }
    // Catches typed containers such as QList<int>, which have no fixed type id to list above.
    if (QMetaType::canConvert(value.metaType(), QMetaType::fromType<QSequentialIterable>())) {
        return Kind::Sequence;
    }
    return Kind::Other;
}

// JSON has no form for NaN or infinity, so they become null here.
QVariant finiteOrNull(const QVariant& value) {
    return std::isfinite(value.toDouble()) ? value : QVariant();
}

// Trims first, then cuts: 160 units pass unchanged, while 200 become 159 plus the ellipsis, 160
// again. The result is one unit shorter when the cut would split a surrogate pair.
QString cutString(const QString& value) {
    QString text = value.trimmed();
    if (text.size() > kMaxString) {
        text.truncate(kMaxString - 1);
        // Never leave half of a surrogate pair behind.
        if (!text.isEmpty() && text.back().isHighSurrogate()) {
            text.chop(1);
        }
        text.append(QChar(0x2026));
    }
    return text;
}

// Recurses into sequences. A value of kind Other throws, at any depth, and toJsonLine turns that
// into its fallback envelope.
Json toJsonValue(const QVariant& value) {
    switch (kindOf(value)) {
    case Kind::Null:
        return nullptr;
    case Kind::Bool:
        return value.toBool();
    case Kind::Integer:
        // Unsigned 64-bit values take their own path because those above the signed maximum would
        // come out negative through toLongLong.
        if (value.typeId() == QMetaType::ULongLong || value.typeId() == QMetaType::ULong) {
            return value.toULongLong();
        }
        return value.toLongLong();
    case Kind::Real: {
        const double number = value.toDouble();
        return std::isfinite(number) ? Json(number) : Json(nullptr);
    }
    case Kind::String:
        return value.toString().toStdString();
    case Kind::Sequence: {
        Json array = Json::array();
        for (const QVariant& element : value.value<QSequentialIterable>()) {
            array.push_back(toJsonValue(element));
        }
        return array;
    }
    case Kind::Other:
        break;
    }
    throw std::invalid_argument("telemetry attribute value cannot be encoded");
}

// Name, namespace and level are parameters rather than read from the envelope, so the fallback can
// replace them while keeping the original seq, event_id and session. The ordered JSON type writes
// keys in the order they are set here.
Json envelopeHead(const TelemetryEnvelope& e, const QString& name, const QString& ns,
                  TelemetryLevel level) {
    Json json = Json::object();
    json["schema_version"] = TelemetryEnvelope::kSchemaVersion;
    json["ts"] = e.ts.toStdString();
    json["seq"] = e.seq;
    json["event_id"] = e.eventId.toStdString();
    json["name"] = name.toStdString();
    json["ns"] = ns.toStdString();
    json["level"] = levelName(level).toStdString();
    json["service"] = e.service.toStdString();
    json["agent_version"] = e.agentVersion.toStdString();
    json["env"] = e.env.toStdString();
    json["platform"] = e.platform.toStdString();
    json["session_id"] = e.sessionId.toStdString();
    return json;
}

// A missing value leaves its key out of the line instead of writing null.
void putOptional(Json& json, const char* key, const std::optional<QString>& value) {
    if (value) {
        json[key] = value->toStdString();
    }
}

} // namespace

// The object is built completely before anything is returned, so a failure halfway leaves no
// partial line. The catch covers both a value that cannot be encoded and an error while dumping.
QString TelemetryEnvelope::toJsonLine() const {
    try {
        Json json = envelopeHead(*this, name, ns, level);
        putOptional(json, "outcome", outcome);
        putOptional(json, "run_id", runId);
        putOptional(json, "trace_id", traceId);
        putOptional(json, "span_id", spanId);
        putOptional(json, "device_id", deviceId);
        putOptional(json, "user_id", userId);
        Json attrs = Json::object();
        for (const auto& [key, value] : attributes) {
            attrs[key.toStdString()] = toJsonValue(value);
        }
        json["attributes"] = std::move(attrs);
        // Without an indent, dump writes no line breaks, and those inside strings are escaped, so
        // the result stays on one line.
        return QString::fromStdString(json.dump());
    } catch (const std::exception&) {
        Json json = envelopeHead(*this, QString::fromLatin1(telemetry_events::kViolation),
                                 QStringLiteral("telemetry"), TelemetryLevel::Error);
        // Only the original event name is carried over; the attributes that may have caused the
        // failure are dropped.
        json["attributes"] = {{"kind", "unserializable"}, {"event", name.toStdString()}};
        // The replace handler substitutes invalid UTF-8 instead of throwing, which matters because
        // no further fallback follows.
        return QString::fromStdString(json.dump(-1, ' ', false, Json::error_handler_t::replace));
    }
}

// The namespace is the second dotted part: "app.http.request" gives "http", and a name without a
// dot gives "other".
QString namespaceOf(const QString& name) {
    const QStringList parts = name.split(QLatin1Char('.'));
    return parts.size() < 2 ? QStringLiteral("other") : parts.at(1);
}

// Builds a version 7 UUID: a millisecond timestamp in front, random bits behind. Ids from
// different milliseconds therefore sort by time as long as the clock does not go back; within one
// millisecond their order is random.
QString newEventId() {
    QByteArray bytes(16, Qt::Uninitialized);
    QRandomGenerator::system()->generate(bytes.begin(), bytes.end());
    const quint64 ms = static_cast<quint64>(QDateTime::currentMSecsSinceEpoch());
    // Writes the low 48 bits of the time over the first six random bytes, highest byte first: i =
    // 0 shifts by 40 and i = 5 by 0. Sorting depends on this byte order.
    for (int i = 0; i < 6; ++i) {
        bytes[i] = static_cast<char>((ms >> (8 * (5 - i))) & 0xFF);
    }
    // The masks keep the random low bits and overwrite only the version and variant bits, so this
    // must come after the random fill.
    bytes[6] = static_cast<char>(0x70 | (bytes[6] & 0x0F)); // version 7
    bytes[8] = static_cast<char>(0x80 | (bytes[8] & 0x3F)); // variant 10
    return QUuid::fromRfc4122(bytes).toString(QUuid::WithoutBraces);
}

QString rfc3339Now() {
    // The Z is a quoted literal, not computed from the time, so it is correct only because the
    // time is taken in UTC.
    return QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz'Z'"));
}

// Returns the cleaned list and the number of elements replaced by the marker. Elements past the
// sixteenth are dropped without being counted: 20 integers give 16 and a count of 0. The key's
// permission applies to the string elements as a whole.
std::pair<QVariantList, int> sanitizeSequence(const QVariant& values, const QString& key,
                                              const QSet<QString>& allowed) {
    QVariantList out;
    int redacted = 0;
    const bool keepStrings = allowed.contains(key);
    for (const QVariant& element : values.value<QSequentialIterable>()) {
        if (out.size() >= kMaxSequence) {
            break;
        }
        switch (kindOf(element)) {
        case Kind::Null:
            out.append(QVariant());
            break;
        case Kind::Bool:
        case Kind::Integer:
            out.append(element);
            break;
        case Kind::Real:
            out.append(finiteOrNull(element));
            break;
        case Kind::String:
            if (keepStrings) {
                out.append(cutString(element.toString()));
                break;
            }
            // A string under a key that is not allowed is handled like a nested sequence, which is
            // replaced as a whole and not searched.
            [[fallthrough]];
        case Kind::Sequence:
        case Kind::Other:
            out.append(redactedMarker());
            ++redacted;
            break;
        }
    }
    return {out, redacted};
}

// Processes attributes in order and counts what was replaced or dropped, so the caller can report
// the loss. Only strings depend on the allowed keys; numbers, booleans and nulls pass under any
// key.
SanitizedAttributes sanitizeAttributes(const TelemetryAttributes& attributes,
                                       const QSet<QString>& allowed) {
    SanitizedAttributes result;
    auto put = [&result](const QString& key, QVariant value) {
        for (auto& entry : result.attributes) {
            if (entry.first == key) {
                entry.second = std::move(value); // a repeated key keeps its first place
                return;
            }
        }
        result.attributes.append({key, std::move(value)});
    };
    for (const auto& [key, value] : attributes) {
        // The limit is tested before the key is looked at, so once 32 are stored even a repeated
        // key is dropped and counted. With 35 distinct keys, 32 are kept and the count grows by 3.
        if (result.attributes.size() >= kMaxEntries) {
            ++result.redacted;
            continue;
        }
        switch (kindOf(value)) {
        case Kind::Null:
            put(key, QVariant());
            break;
        case Kind::Bool:
        case Kind::Integer:
            put(key, value);
            break;
        case Kind::Real:
            put(key, finiteOrNull(value));
            break;
        case Kind::String:
            if (allowed.contains(key)) {
                put(key, cutString(value.toString()));
            } else {
                put(key, redactedMarker());
                ++result.redacted;
            }
            break;
        case Kind::Sequence: {
            auto [list, count] = sanitizeSequence(value, key, allowed);
            put(key, list);
            // Adds one for each replaced element, so a list with three redacted strings counts as
            // 3, not 1.
            result.redacted += count;
            break;
        }
        case Kind::Other:
            put(key, redactedMarker());
            ++result.redacted;
            break;
        }
    }
    return result;
}

} // namespace ostrel
