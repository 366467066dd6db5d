#pragma once

// The service's schedule endpoints.

#include "ostrel_app/features/scheduled_analysis/scheduled_analysis_models.h"

#include <QCoro/QCoroTask>
#include <QList>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace ostrel {

class ApiClient;

// A create or markExecuted reply that is not a JSON object.
class ScheduledAnalysisFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

using TimeZoneReader = std::function<std::optional<QString>()>;

// The identifier as given when it looks like an IANA name (and is not "Etc/Unknown"), trimmed;
// otherwise none. Anything else could not be used by the service and is not sent.
std::optional<QString> usableTimeZoneId(const QString& id);
// The machine's IANA time zone, or none when the platform cannot name it.
std::optional<QString> localTimeZone();

class ScheduledAnalysisApi {
public:
    explicit ScheduledAnalysisApi(std::shared_ptr<ApiClient> client,
                                  TimeZoneReader timeZone = localTimeZone);

    QCoro::Task<QList<ScheduledAnalysisItem>> list();
    // The schedules of this device that are due.
    QCoro::Task<QList<ScheduledAnalysisItem>> pending(QString deviceId);
    QCoro::Task<ScheduledAnalysisItem> create(QString deviceId, ScheduleChoice choice);
    // DELETE (`delete` is a keyword).
    QCoro::Task<> remove(QString id);
    QCoro::Task<ScheduledAnalysisItem> markExecuted(QString deviceId, QString id);

    const std::shared_ptr<ApiClient>& client() const { return m_client; }

private:
    std::shared_ptr<ApiClient> m_client;
    TimeZoneReader m_timeZone;
};

} // namespace ostrel
