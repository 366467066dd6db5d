#pragma once

// Forgiving readers for JSON from the service: a missing, null or mistyped value never fails,
// the caller picks the default. Values are passed as pointers so that "absent" needs no sentinel.

#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <initializer_list>
#include <optional>
#include <string_view>
#include <vector>

namespace ostrel::lenient {

using Json = nlohmann::ordered_json;

// The value under key, or nullptr when the key is absent, holds null, or object is no object.
const Json* field(const Json& object, std::string_view key);
// The first of keys that holds a non-null value (older aliases follow the current key).
const Json* firstField(const Json& object, std::initializer_list<std::string_view> keys);

// The value's ordinary text form (12 gives "12", true gives "true"); none for absent or null.
std::optional<QString> textOf(const Json* value);
QString textOrEmpty(const Json* value);

// An integer as is; anything else through its text form as a decimal integer; none otherwise
// (12.5, "abc", true and absent all give none).
std::optional<qint64> asInt(const Json* value);
// A number as is; a string as a decimal number once every "," became "."; none otherwise.
// Non-finite results count as unreadable so that no amount ever shows as "nan" or "inf".
std::optional<double> asNum(const Json* value);
// The object elements of an array; any other value gives an empty list.
std::vector<const Json*> asList(const Json* value);

bool isTrue(const Json* value);
// The value when it is a boolean, otherwise none.
std::optional<bool> asBool(const Json* value);

} // namespace ostrel::lenient
