/*
 * Reads loosely typed JSON values as Qt types, coercing where it can and giving a default or an
 * absent value where it cannot. The one-argument readers do the work; the overloads at the end
 * look up a member and forward to them. Reading real numbers is the exception to the leniency,
 * since text that is not a number throws there.
 */
#include "ostrel_core/agent/inventory_readers.h"

#include <nlohmann/json.hpp>

namespace ostrel::inventory {

using json::member;
using json::textForm;

QString str(const Json& value) {
    return value.is_null() ? QString() : textForm(value);
}

// Empty text counts as absent, so a present result holds at least one character.
std::optional<QString> strOrNull(const Json& value) {
    if (value.is_null()) {
        return std::nullopt;
    }
    QString text = textForm(value);
    return text.isEmpty() ? std::nullopt : std::optional<QString>(std::move(text));
}

// Numbers go through asNullableInt and the rest through their text. " 42 " gives 42 and "010"
// gives 10, as the base is fixed at ten; "4.2", "0x10" and text beyond the 64-bit range give an
// absent value.
std::optional<qint64> intOrNull(const Json& value) {
    if (value.is_null()) {
        return std::nullopt;
    }
    if (value.is_number()) {
        return json::asNullableInt(value);
    }
    bool ok = false;
    const qint64 parsed = textForm(value).trimmed().toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(parsed) : std::nullopt;
}

qint64 toInt(const Json& value) {
    return intOrNull(value).value_or(0);
}

// Anything but a boolean or null is judged by its text, ignoring case but not spaces: "TRUE" is
// true, while "1" and " true" are false.
bool toBool(const Json& value) {
    if (value.is_boolean()) {
        return value.get<bool>();
    }
    if (value.is_null()) {
        return false;
    }
    return textForm(value).toLower() == QLatin1String("true");
}

// Stricter than toBool: a string that spells neither word, such as "yes", and a number are absent
// instead of false.
std::optional<bool> boolOrNull(const Json& value) {
    if (value.is_boolean()) {
        return value.get<bool>();
    }
    if (value.is_string()) {
        const QString lower = textForm(value).toLower();
        if (lower == QLatin1String("true")) {
            return true;
        }
        if (lower == QLatin1String("false")) {
            return false;
        }
    }
    return std::nullopt;
}

// Null is absent, but an empty string throws because it does not parse. Parsing follows the C
// locale, so "1.5" is accepted and "1,5" throws.
std::optional<double> doubleValueOrNull(const Json& value, const char* field) {
    if (value.is_null()) {
        return std::nullopt;
    }
    if (value.is_number()) {
        return value.get<double>();
    }
    bool ok = false;
    const double parsed = textForm(value).trimmed().toDouble(&ok);
    if (!ok) {
        throw AgentDecodeError(std::string("field '") + field +
                               "' holds text that is not a number");
    }
    return parsed;
}

// Drops nulls and empty texts, so the result may be shorter than the array; other entries are kept
// in text form.
QStringList stringList(const Json& value) {
    QStringList out;
    if (!value.is_array()) {
        return out;
    }
    for (const auto& entry : value) {
        if (entry.is_null()) {
            continue;
        }
        if (QString text = textForm(entry); !text.isEmpty()) {
            out.append(text);
        }
    }
    return out;
}

// Keeps every position, putting 0 where an entry has no integer: [1, "x", 3] gives 1, 0, 3,
// whereas readListInt gives 1, 3.
QList<qint64> intList(const Json& value) {
    QList<qint64> out;
    if (value.is_array()) {
        for (const auto& entry : value) {
            out.append(toInt(entry));
        }
    }
    return out;
}

QList<Json> readList(const Json& value) {
    QList<Json> out;
    if (value.is_array()) {
        for (const auto& entry : value) {
            if (entry.is_object()) {
                out.append(entry);
            }
        }
    }
    return out;
}

// Returns a copy, so the result does not depend on the lifetime of `value`.
Json readMap(const Json& value) {
    return value.is_object() ? value : Json::object();
}

// Drops nothing, unlike stringList, so indexes match those of the array.
QStringList readListString(const Json& value) {
    QStringList out;
    if (value.is_array()) {
        for (const auto& entry : value) {
            out.append(textForm(entry));
        }
    }
    return out;
}

QList<qint64> readListInt(const Json& value) {
    QList<qint64> out;
    if (value.is_array()) {
        for (const auto& entry : value) {
            if (auto number = intOrNull(entry)) {
                out.append(*number);
            }
        }
    }
    return out;
}

// A list of pairs keeps the order in which items() yields the entries, which a sorted map would
// lose.
QList<std::pair<QString, QString>> readStringMap(const Json& value) {
    QList<std::pair<QString, QString>> out;
    if (value.is_object()) {
        for (const auto& [key, entry] : value.items()) {
            out.append(
                {QString::fromStdString(key), entry.is_null() ? QString() : textForm(entry)});
        }
    }
    return out;
}

QString str(const Json& o, const char* k) {
    return str(member(o, k));
}
std::optional<QString> strOrNull(const Json& o, const char* k) {
    return strOrNull(member(o, k));
}
qint64 toInt(const Json& o, const char* k) {
    return toInt(member(o, k));
}
std::optional<qint64> intOrNull(const Json& o, const char* k) {
    return intOrNull(member(o, k));
}
bool toBool(const Json& o, const char* k) {
    return toBool(member(o, k));
}
std::optional<bool> boolOrNull(const Json& o, const char* k) {
    return boolOrNull(member(o, k));
}
// The key doubles as the field name in the error, as in "field 'batteryMah' holds text that is not
// a number".
std::optional<double> doubleOrNull(const Json& o, const char* k) {
    return doubleValueOrNull(member(o, k), k);
}
QStringList stringList(const Json& o, const char* k) {
    return stringList(member(o, k));
}
Json readMap(const Json& o, const char* k) {
    return readMap(member(o, k));
}

} // namespace ostrel::inventory
