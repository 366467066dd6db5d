/*
 * Wraps a JSON object behind a shared pointer to const data and offers Qt-style access to it. Both
 * constructors leave m_value pointing at a JSON object, falling back to one shared empty object,
 * so the accessors dereference it without a check. A conversion to QVariantMap walks the whole
 * tree recursively.
 */
#include "ostrel_core/agent/json_object.h"

#include "ostrel_core/agent/json_readers.h"

#include <nlohmann/json.hpp>

namespace ostrel {

namespace {

// Created on first use, which the language makes thread-safe, and then shared, so empty instances
// need no allocation of their own.
const std::shared_ptr<const nlohmann::ordered_json>& emptyObject() {
    static const auto empty =
        std::make_shared<const nlohmann::ordered_json>(nlohmann::ordered_json::object());
    return empty;
}

QVariant toVariant(const nlohmann::ordered_json& value) {
    switch (value.type()) {
    case nlohmann::ordered_json::value_t::object: {
        // QVariantMap sorts by key, so the original member order is lost here; keys() still
        // reports it.
        QVariantMap map;
        for (const auto& [key, entry] : value.items()) {
            map.insert(QString::fromStdString(key), toVariant(entry));
        }
        return map;
    }
    case nlohmann::ordered_json::value_t::array: {
        QVariantList list;
        for (const auto& entry : value) {
            list.append(toVariant(entry));
        }
        return list;
    }
    case nlohmann::ordered_json::value_t::string:
        return json::textForm(value);
    case nlohmann::ordered_json::value_t::boolean:
        return value.get<bool>();
    case nlohmann::ordered_json::value_t::number_integer:
        return QVariant::fromValue(value.get<qint64>());
    // Kept apart from signed integers because a value such as 2^63 does not fit in qint64.
    case nlohmann::ordered_json::value_t::number_unsigned:
        return QVariant::fromValue(value.get<quint64>());
    case nlohmann::ordered_json::value_t::number_float:
        return value.get<double>();
    // Null, among others, becomes an invalid QVariant.
    default:
        return {};
    }
}

} // namespace

JsonObject::JsonObject()
    : m_value(emptyObject()) {}

// Copies the value, so later changes to the caller's JSON do not show here. Anything but an
// object, an array for instance, becomes the empty object.
JsonObject::JsonObject(const nlohmann::ordered_json& value)
    : m_value(value.is_object() ? std::make_shared<const nlohmann::ordered_json>(value)
                                : emptyObject()) {}

const nlohmann::ordered_json& JsonObject::json() const {
    return *m_value;
}

bool JsonObject::isEmpty() const {
    return m_value->empty();
}

qsizetype JsonObject::size() const {
    return qsizetype(m_value->size());
}

bool JsonObject::contains(const QString& key) const {
    return m_value->contains(key.toStdString());
}

QStringList JsonObject::keys() const {
    QStringList out;
    for (const auto& [key, entry] : m_value->items()) {
        out.append(QString::fromStdString(key));
    }
    return out;
}

QVariantMap JsonObject::toVariantMap() const {
    return toVariant(*m_value).toMap();
}

bool operator==(const JsonObject& a, const JsonObject& b) {
    // Shared data is equal without a deep comparison. Otherwise member order counts, since
    // ordered_json stores members as a sequence: the same pairs in another order are unequal.
    return a.m_value == b.m_value || *a.m_value == *b.m_value;
}

} // namespace ostrel
