/*
 * Sends the schedule requests through the shared ApiClient and turns the JSON replies into
 * ScheduledAnalysisItem values. Each coroutine copies the client pointer into its own frame and
 * reads no member after its await, so a request can finish after the api object is gone.
 * Parameters are taken by value for the same reason. Ids and device names are percent-encoded
 * before they enter a path or query.
 */
#include "ostrel_app/features/scheduled_analysis/scheduled_analysis_api.h"

#include "ostrel_app/core/api_client.h"

#include <nlohmann/json.hpp>

#include <QRegularExpression>
#include <QTimeZone>
#include <QUrl>

#include <utility>

namespace ostrel {

namespace {

// Lenient: a reply that is not an array gives an empty list and entries that are not objects are
// dropped, so a caller cannot tell a malformed list from an empty one.
QList<ScheduledAnalysisItem> itemsOf(const Json& reply) {
    QList<ScheduledAnalysisItem> items;
    if (reply.is_array()) {
        for (const Json& entry : reply) {
            if (entry.is_object()) {
                items.append(ScheduledAnalysisItem::fromJson(entry));
            }
        }
    }
    return items;
}

// Strict, unlike itemsOf: a single schedule has no useful empty form. The throw happens inside the
// calling coroutine, so it reaches whoever awaits that task.
ScheduledAnalysisItem itemOf(const Json& reply, const char* operation) {
    if (!reply.is_object()) {
        throw ScheduledAnalysisFormatError(std::string(operation) +
                                           " answered without a schedule object");
    }
    return ScheduledAnalysisItem::fromJson(reply);
}

// A query component: a space travels as "+".
QString queryValue(const QString& value) {
    // A literal plus is encoded first, so it cannot be confused with a space: "a b+c" becomes
    // "a%20b%2Bc" and then "a+b%2Bc".
    return QString::fromLatin1(QUrl::toPercentEncoding(value))
        .replace(QLatin1String("%20"), QLatin1String("+"));
}

// Ids come from the service; encoded so that none can leave its path segment ("/", "?", "..").
QString pathSegment(const QString& id) {
    return QString::fromLatin1(QUrl::toPercentEncoding(id));
}

} // namespace

std::optional<QString> usableTimeZoneId(const QString& id) {
    // Built once and reused. "UTC" and "Europe/Madrid" match; "+01:00", "Europe/" and an empty
    // text do not.
    static const QRegularExpression pattern(
        QStringLiteral("^[A-Za-z][A-Za-z0-9_+-]*(/[A-Za-z0-9_+-]+)*$"));
    const QString trimmed = id.trimmed();
    if (trimmed == QLatin1String("Etc/Unknown") || !pattern.match(trimmed).hasMatch()) {
        return std::nullopt;
    }
    return trimmed;
}

std::optional<QString> localTimeZone() {
    try {
        return usableTimeZoneId(QString::fromUtf8(QTimeZone::systemTimeZoneId()));
    } catch (...) {
        return std::nullopt;
    }
}

ScheduledAnalysisApi::ScheduledAnalysisApi(std::shared_ptr<ApiClient> client,
                                           TimeZoneReader timeZone)
    : m_client(std::move(client))
    , m_timeZone(std::move(timeZone)) {}

QCoro::Task<QList<ScheduledAnalysisItem>> ScheduledAnalysisApi::list() {
    const auto client = m_client; // the api may be rebuilt while the request runs
    const Json reply = co_await client->get(QStringLiteral("/scheduled-analysis"));
    co_return itemsOf(reply);
}

QCoro::Task<QList<ScheduledAnalysisItem>> ScheduledAnalysisApi::pending(QString deviceId) {
    const auto client = m_client;
    const Json reply = co_await client->get(
        QStringLiteral("/scheduled-analysis/pending?deviceId=") + queryValue(deviceId));
    co_return itemsOf(reply);
}

QCoro::Task<ScheduledAnalysisItem> ScheduledAnalysisApi::create(QString deviceId,
                                                                ScheduleChoice choice) {
    const auto client = m_client;
    Json body = Json::object();
    body["deviceId"] = deviceId.toStdString();
    body["frequency"] = toWireString(choice.frequency).toStdString();
    // No chosen time means 09:00, the same fallback timeAsTimeOfDay uses. The format pads both
    // parts, so 7:05 is sent as "07:05".
    body["timeOfDay"] =
        choice.time.value_or(QTime(9, 0)).toString(QStringLiteral("HH:mm")).toStdString();
    // Without a weekday the key is left out, not sent as null.
    if (choice.weekday) {
        body["weekday"] = *choice.weekday;
    }
    std::optional<QString> zone;
    try {
        zone = m_timeZone ? m_timeZone() : std::nullopt;
    } catch (...) {
        // A zone that cannot be read is left out; the service then uses its own.
    }
    // The zone goes out as the reader gave it. The usableTimeZoneId filter sits in localTimeZone,
    // so another reader has to do its own filtering.
    if (zone) {
        body["timezone"] = zone->toStdString();
    }
    const Json reply = co_await client->post(QStringLiteral("/scheduled-analysis"), body);
    co_return itemOf(reply, "POST /scheduled-analysis");
}

QCoro::Task<> ScheduledAnalysisApi::remove(QString id) {
    const auto client = m_client;
    co_await client->del(QStringLiteral("/scheduled-analysis/") + pathSegment(id));
}

QCoro::Task<ScheduledAnalysisItem> ScheduledAnalysisApi::markExecuted(QString deviceId,
                                                                      QString id) {
    const auto client = m_client;
    const Json body = Json::object();
    // Both values are filled in by one arg() call. With chained calls, an id such as "a/b",
    // encoded as "a%2Fb", would have its "%2" taken for the second placeholder.
    const Json reply =
        co_await client->post(QStringLiteral("/scheduled-analysis/%1/executed?deviceId=%2")
                                  .arg(pathSegment(id), queryValue(deviceId)),
                              body);
    co_return itemOf(reply, "POST /scheduled-analysis/:id/executed");
}

} // namespace ostrel
