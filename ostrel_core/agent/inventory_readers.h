#pragma once

// Readers of the application inventory and the security posture. They differ from the agent
// readers in small ways (null gives "" rather than absent, text booleans are exact) and the
// agent relies on those differences, so they are kept apart.

#include "ostrel_core/agent/json_readers.h"

#include <QList>

#include <utility>

namespace ostrel::inventory {

using json::Json;

QString str(const Json& value);
std::optional<QString> strOrNull(const Json& value);
qint64 toInt(const Json& value);
std::optional<qint64> intOrNull(const Json& value);
bool toBool(const Json& value);
std::optional<bool> boolOrNull(const Json& value);
// Throws AgentDecodeError naming `field` for text that is not a number.
std::optional<double> doubleValueOrNull(const Json& value, const char* field);
QStringList stringList(const Json& value);
QList<qint64> intList(const Json& value);
// Object entries of an array; everything else is skipped.
QList<Json> readList(const Json& value);
// An object as is; anything else gives an empty object.
Json readMap(const Json& value);
// Any array: each entry's text form ("null" for null).
QStringList readListString(const Json& value);
// Any array: entries through intOrNull, absent ones dropped.
QList<qint64> readListInt(const Json& value);
// An object: keys and values as text, null values as "".
QList<std::pair<QString, QString>> readStringMap(const Json& value);

// Shorthands for `reader(member(object, key))`.
QString str(const Json& object, const char* key);
std::optional<QString> strOrNull(const Json& object, const char* key);
qint64 toInt(const Json& object, const char* key);
std::optional<qint64> intOrNull(const Json& object, const char* key);
bool toBool(const Json& object, const char* key);
std::optional<bool> boolOrNull(const Json& object, const char* key);
std::optional<double> doubleOrNull(const Json& object, const char* key);
QStringList stringList(const Json& object, const char* key);
Json readMap(const Json& object, const char* key);

} // namespace ostrel::inventory
