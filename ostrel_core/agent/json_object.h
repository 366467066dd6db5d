#pragma once

#include <QStringList>
#include <QVariantMap>

#include <nlohmann/json_fwd.hpp>

#include <memory>

namespace ostrel {

// A read-only JSON object owned by a record. Copies share the one frozen value, so records
// stay cheap to copy and nobody can change what another record holds.
class JsonObject {
public:
    JsonObject();
    // Anything that is not an object gives an empty object.
    explicit JsonObject(const nlohmann::ordered_json& value);

    const nlohmann::ordered_json& json() const;
    bool isEmpty() const;
    qsizetype size() const;
    bool contains(const QString& key) const;
    QStringList keys() const;
    QVariantMap toVariantMap() const;

    friend bool operator==(const JsonObject& a, const JsonObject& b);

private:
    std::shared_ptr<const nlohmann::ordered_json> m_value;
};

} // namespace ostrel
