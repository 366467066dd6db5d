/*
 * Reads fields, texts, numbers, lists and booleans out of JSON whose types may vary. field() and
 * firstField() find a value and return a pointer, which the other readers take, with nullptr
 * meaning absent, so calls can be nested without checks between them. The pointers refer into the
 * caller's JSON and own nothing, so that JSON must outlive them unchanged.
 */
#include "ostrel_core/survey/lenient_json.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

namespace ostrel::lenient {

const Json* field(const Json& object, std::string_view key) {
    if (!object.is_object()) {
        return nullptr;
    }
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) {
        return nullptr;
    }
    return &*it;
}

const Json* firstField(const Json& object, std::initializer_list<std::string_view> keys) {
    for (const auto key : keys) {
        if (const Json* value = field(object, key)) {
            return value;
        }
    }
    return nullptr;
}

std::optional<QString> textOf(const Json* value) {
    if (value == nullptr || value->is_null()) {
        return std::nullopt;
    }
    // A string gives its bare content; dump() below would put quotes around it.
    if (value->is_string()) {
        return QString::fromStdString(value->get_ref<const std::string&>());
    }
    // Numbers, booleans and containers: their JSON spelling is their text form. Invalid UTF-8
    // cannot reach here (the parser rejects it), but replace rather than throw all the same.
    return QString::fromStdString(value->dump(-1, ' ', false, Json::error_handler_t::replace));
}

QString textOrEmpty(const Json* value) {
    return textOf(value).value_or(QString());
}

std::optional<qint64> asInt(const Json* value) {
    if (value == nullptr) {
        return std::nullopt;
    }
    // The library counts unsigned values as integers too, and its parser stores non-negative ones
    // as unsigned. They are left to the next branch, which checks that they fit into qint64.
    if (value->is_number_integer() && !value->is_number_unsigned()) {
        return value->get<qint64>();
    }
    if (value->is_number_unsigned()) {
        const auto raw = value->get<quint64>();
        if (raw > quint64(std::numeric_limits<qint64>::max())) {
            return std::nullopt;
        }
        return qint64(raw);
    }
    // The string "42" gives 42, while the number 12.0 becomes "12.0", which toLongLong() rejects.
    const auto text = textOf(value);
    if (!text) {
        return std::nullopt;
    }
    bool ok = false;
    const qint64 parsed = text->toLongLong(&ok, 10);
    if (!ok) {
        return std::nullopt;
    }
    return parsed;
}

std::optional<double> asNum(const Json* value) {
    if (value == nullptr) {
        return std::nullopt;
    }
    double number = 0;
    if (value->is_number()) {
        number = value->get<double>();
    } else if (value->is_string()) {
        QString text = QString::fromStdString(value->get_ref<const std::string&>());
        // "1,5" reads as 1.5, but "1,234.50" becomes "1.234.50" and gives none.
        text.replace(QLatin1Char(','), QLatin1Char('.'));
        bool ok = false;
        number = text.toDouble(&ok);
        if (!ok) {
            return std::nullopt;
        }
    } else {
        return std::nullopt;
    }
    if (!std::isfinite(number)) {
        return std::nullopt;
    }
    return number;
}

std::vector<const Json*> asList(const Json* value) {
    std::vector<const Json*> out;
    if (value == nullptr || !value->is_array()) {
        return out;
    }
    out.reserve(value->size());
    for (const auto& element : *value) {
        // Skipped elements close up: [{}, 3, {}] gives two pointers, so a position in the result
        // may differ from that in the array.
        if (element.is_object()) {
            out.push_back(&element);
        }
    }
    return out;
}

// The string "true" and the number 1 both give false; nothing is converted.
bool isTrue(const Json* value) {
    return value != nullptr && value->is_boolean() && value->get<bool>();
}

std::optional<bool> asBool(const Json* value) {
    if (value == nullptr || !value->is_boolean()) {
        return std::nullopt;
    }
    return value->get<bool>();
}

} // namespace ostrel::lenient
