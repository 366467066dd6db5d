// Recurring analyses per device: create (one per device and frequency), list, delete, the due
// ones, and marking a run as done.

#include "standin/src/schedule_time.h"
#include "standin/src/service.h"

#include <QRegularExpression>
#include <QUuid>

namespace ostrel::standin {

namespace {

// Reads instants that the handlers below stored themselves. A missing or unreadable value gives an
// invalid QDateTime.
QDateTime parseInstant(const Json& value) {
    return QDateTime::fromString(qstr(value), Qt::ISODateWithMs);
}

// Rebuilds the rule from a stored record so that markScheduleExecuted can compute the next run
// without the original request. A missing weekday becomes 0, the value createSchedule also uses
// for "not given", and an unreadable frequency is taken as daily.
ScheduleRule ruleOf(const Json& schedule) {
    ScheduleRule rule;
    rule.frequency = parseFrequency(qstr(schedule["frequency"])).value_or(Frequency::Daily);
    rule.time = QTime::fromString(qstr(schedule["timeOfDay"]), QStringLiteral("HH:mm"));
    rule.weekday = schedule.value("weekday", 0);
    rule.anchor = QDate::fromString(qstr(schedule["anchorDate"]), Qt::ISODate);
    rule.zone = QTimeZone(qstr(schedule["timezone"]).toUtf8());
    return rule;
}

} // namespace

// The handlers meet in the nextRunAt field: createSchedule sets it, pendingSchedules compares it
// with the current time, and markScheduleExecuted moves it on. Creating and deleting are
// registered with Access::User alone.
void Service::registerScheduleRoutes() {
    addBoth("GET", "/scheduled-analysis/pending", &Service::pendingSchedules);
    addBoth("GET", "/scheduled-analysis", &Service::listSchedules);
    add("POST", "/api/v1/scheduled-analysis", Access::User, &Service::createSchedule);
    add("DELETE", "/api/v1/scheduled-analysis/{id}", Access::User, &Service::deleteSchedule);
    addBoth("POST", "/scheduled-analysis/{id}/executed", &Service::markScheduleExecuted);
}

namespace {

// Builds the reply form of a record. The status is worked out at the time of the call and not
// stored, so a schedule turns "ready" without a write as soon as nextRunAt is reached. weekday
// appears only if the record has one.
Json scheduleItem(const Json& schedule, const QDateTime& now) {
    Json item = {{"id", schedule["id"]},
                 {"deviceId", schedule["deviceId"]},
                 {"frequency", schedule["frequency"]},
                 {"timeOfDay", schedule["timeOfDay"]}};
    if (schedule.contains("weekday")) {
        item["weekday"] = schedule["weekday"];
    }
    item["timezone"] = schedule["timezone"];
    item["isActive"] = schedule.value("isActive", true);
    const QDateTime next = parseInstant(schedule["nextRunAt"]);
    // Without a readable next run the item stays "scheduled".
    item["status"] = next.isValid() && next <= now ? "ready" : "scheduled";
    item["nextRunAt"] = schedule["nextRunAt"];
    item["lastExecutedAt"] = schedule.value("lastExecutedAt", Json());
    item["createdAt"] = schedule["createdAt"];
    return item;
}

} // namespace

// Includes inactive schedules, marked by isActive; pendingSchedules leaves those out.
Reply Service::listSchedules(Context& ctx) {
    Json list = Json::array();
    for (const Json& schedule : m_store.state()["schedules"]) {
        if (schedule.value("userId", "") == ctx.userId) {
            list.push_back(scheduleItem(schedule, now()));
        }
    }
    return Reply::json(list);
}

// Returns the user's active schedules for one device whose next run has come. A schedule remains
// here until markScheduleExecuted moves nextRunAt on, and it appears once however many runs were
// missed, since the record holds a single next run.
Reply Service::pendingSchedules(Context& ctx) {
    const QString deviceId = ctx.req.queryValue(QStringLiteral("deviceId"));
    if (deviceId.trimmed().isEmpty()) {
        throw ApiError{400, text(ctx.lang, "schedule.device_required")};
    }
    Json list = Json::array();
    for (const Json& schedule : m_store.state()["schedules"]) {
        if (schedule.value("userId", "") == ctx.userId && qstr(schedule["deviceId"]) == deviceId &&
            schedule.value("isActive", true) && parseInstant(schedule["nextRunAt"]) <= now()) {
            list.push_back(scheduleItem(schedule, now()));
        }
    }
    return Reply::json(list);
}

// Creates a schedule or changes the one that exists. The whole request is checked before the store
// is touched, so a refused request leaves an existing schedule as it was.
Reply Service::createSchedule(Context& ctx) {
    // One or two hour digits are accepted. "7:05" is stored as "07:05", the form ruleOf reads
    // back.
    static const QRegularExpression timePattern(QStringLiteral(R"(^(\d{1,2}):(\d{2})$)"));
    const Json body = ctx.body();
    const QString deviceId = qstr(body.value("deviceId", Json())).trimmed();
    if (deviceId.isEmpty() || deviceId.size() > 255) {
        throw ApiError{400, text(ctx.lang, "schedule.device_required")};
    }
    const auto frequency = parseFrequency(qstr(body.value("frequency", Json())));
    if (!frequency) {
        throw ApiError{400, text(ctx.lang, "schedule.frequency_invalid")};
    }
    const auto timeMatch = timePattern.match(qstr(body.value("timeOfDay", Json())));
    // The pattern checks digits and not ranges. "25:00" matches it but makes an invalid QTime,
    // which the next test refuses.
    const QTime time = timeMatch.hasMatch()
                           ? QTime(timeMatch.captured(1).toInt(), timeMatch.captured(2).toInt())
                           : QTime();
    if (!time.isValid()) {
        throw ApiError{400, text(ctx.lang, "schedule.time_invalid")};
    }
    const Json weekdayValue = body.value("weekday", Json());
    // Accepts null or a whole number from 1 to 7. The type is tested first, so get<int>() runs on
    // integers only.
    if (!weekdayValue.is_null() && (!weekdayValue.is_number_integer() ||
                                    weekdayValue.get<int>() < 1 || weekdayValue.get<int>() > 7)) {
        throw ApiError{400, text(ctx.lang, "schedule.weekday_invalid")};
    }
    const QString zoneId =
        body.contains("timezone") ? qstr(body["timezone"]) : QStringLiteral("UTC");
    const QTimeZone zone(zoneId.toUtf8());
    if (!zone.isValid()) {
        throw ApiError{400, text(ctx.lang, "schedule.timezone_invalid")};
    }
    // 0 stands for "no weekday given" and cannot clash with a real one, since those start at 1.
    const int weekday = weekdayValue.is_null() ? 0 : weekdayValue.get<int>();
    // The weekday and anchor date saved below are read from this rule and not from the request.
    const ScheduleRule rule = makeRule(*frequency, time, weekday, zone, now());
    const QString frequencyName = qstr(body["frequency"]);

    // One schedule per device and frequency: asking again changes it and keeps its id, so the
    // operating-system task installed for that id stays valid.
    Json* schedule = nullptr;
    for (Json& existing : m_store.state()["schedules"]) {
        if (existing.value("userId", "") == ctx.userId && qstr(existing["deviceId"]) == deviceId &&
            qstr(existing["frequency"]) == frequencyName) {
            schedule = &existing;
        }
    }
    // Noted before the pointer is set to the new record, because it decides between 201 and 200 at
    // the end.
    const bool created = schedule == nullptr;
    if (created) {
        // Holds the fields that stay fixed for the life of the schedule. The others are written
        // below, for new and existing records alike.
        m_store.state()["schedules"].push_back(
            {{"id", sstr(QUuid::createUuid().toString(QUuid::WithoutBraces))},
             {"userId", ctx.userId},
             {"deviceId", sstr(deviceId)},
             {"frequency", sstr(frequencyName)},
             {"createdAt", sstr(nowIso())}});
        schedule = &m_store.state()["schedules"].back();
    }
    (*schedule)["timeOfDay"] = sstr(time.toString(QStringLiteral("HH:mm")));
    // For other frequencies a weekday in the request is checked but not kept, so replies do not
    // show one that has no effect.
    if (*frequency == Frequency::Weekly || *frequency == Frequency::Biweekly) {
        (*schedule)["weekday"] = rule.weekday;
    } else {
        schedule->erase("weekday");
    }
    (*schedule)["timezone"] = sstr(zoneId);
    (*schedule)["anchorDate"] = sstr(rule.anchor.toString(Qt::ISODate));
    (*schedule)["isActive"] = true;
    (*schedule)["nextRunAt"] = sstr(isoUtc(nextRunAfter(rule, now())));
    // By now a changed schedule has a nextRunAt computed afresh from the current time, while its
    // createdAt and lastExecutedAt are untouched.
    persist();
    return Reply::json(scheduleItem(*schedule, now()), created ? 201 : 200);
}

// Both id and owner must match, so another user's schedule gives the same 404 as an unknown id.
Reply Service::deleteSchedule(Context& ctx) {
    Json& schedules = m_store.state()["schedules"];
    for (auto it = schedules.begin(); it != schedules.end(); ++it) {
        if (qstr((*it)["id"]) == ctx.params.value(0) && it->value("userId", "") == ctx.userId) {
            // Erasing invalidates the iterator, so the handler returns from here and does not
            // continue the loop.
            schedules.erase(it);
            persist();
            return Reply::json(
                {{"result", {{"id", sstr(ctx.params.value(0))}, {"deleted", true}}}});
        }
    }
    throw ApiError{404, text(ctx.lang, "schedule.not_found")};
}

// Records a finished run and plans the next one. The device must be the one the schedule belongs
// to; another device gets a 409 and changes nothing.
Reply Service::markScheduleExecuted(Context& ctx) {
    const QString deviceId = ctx.req.queryValue(QStringLiteral("deviceId"));
    if (deviceId.trimmed().isEmpty()) {
        throw ApiError{400, text(ctx.lang, "schedule.device_required")};
    }
    for (Json& schedule : m_store.state()["schedules"]) {
        if (qstr(schedule["id"]) != ctx.params.value(0) ||
            schedule.value("userId", "") != ctx.userId) {
            continue;
        }
        if (qstr(schedule["deviceId"]) != deviceId) {
            throw ApiError{409, text(ctx.lang, "schedule.other_device")};
        }
        const QDateTime previous = parseInstant(schedule["nextRunAt"]);
        // The next run is sought from the later of the planned time and now. Marked done at 17:50
        // for a run planned at 18:00, the search starts at 18:00, so the same run is not planned
        // twice. If the plan is days old it starts at now, and missed runs are not made up.
        const QDateTime after = previous.isValid() && previous > now() ? previous : now();
        schedule["lastExecutedAt"] = sstr(nowIso());
        schedule["nextRunAt"] = sstr(isoUtc(nextRunAfter(ruleOf(schedule), after)));
        persist();
        return Reply::json(scheduleItem(schedule, now()));
    }
    throw ApiError{404, text(ctx.lang, "schedule.not_found")};
}

} // namespace ostrel::standin
