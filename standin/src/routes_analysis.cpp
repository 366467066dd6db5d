// Analysis states reported by the app, the paged history, and the agent's finished analyses.

#include "standin/src/service.h"

#include <algorithm>
#include <cmath>

namespace ostrel::standin {

namespace {

// Upper limit for pageSize. A larger request gets a 400 instead of being cut down to this value.
constexpr int kMaxPageSize = 100;

// Keys the service owns in a history row; the agent's answer never overrides them.
bool serviceOwned(const std::string& key) {
    // Without this check an agent result holding its own "status" of "completed" would replace the
    // record's "validating" in the row.
    return key == "id" || key == "status" || key == "type" || key == "startDate" ||
           key == "endDate" || key == "deviceId";
}

// Text in neither ISO form yields an invalid QDateTime, which the date filters of
// listAnalysisStates turn into a 400.
QDateTime parseInstant(const QString& text) {
    QDateTime at = QDateTime::fromString(text, Qt::ISODateWithMs);
    return at.isValid() ? at : QDateTime::fromString(text, Qt::ISODate);
}

// Reads a count of 1 or more from a query value. Empty text counts as "not given" and yields the
// fallback with ok set; "0", "-3", "abc" or a number too large for int clear ok. The returned
// number means nothing then, so callers must test ok first.
int positiveInt(const QString& text, int fallback, bool* ok) {
    if (text.isEmpty()) {
        *ok = true;
        return fallback;
    }
    const int value = text.toInt(ok);
    *ok = *ok && value >= 1;
    return value;
}

} // namespace

// The app reports progress through reportAnalysisState and the agent files its data through
// deviceAnalysis. Both write the same record, matched by id, and may arrive in either order.
// listAnalysisStates reads these records back as history rows.
void Service::registerAnalysisRoutes() {
    addBoth("POST", "/analysis-state", &Service::reportAnalysisState);
    addBoth("GET", "/analysis-state", &Service::listAnalysisStates);
    addBoth("POST", "/device-analysis", &Service::deviceAnalysis);
}

// Searches the records of every user, so callers compare userId themselves before they touch the
// match. The pointer leads into the stored array and may dangle once something is appended to it.
Json* Service::analysisById(const std::string& id) {
    for (Json& analysis : m_store.state()["analyses"]) {
        if (analysis.value("id", "") == id) {
            return &analysis;
        }
    }
    return nullptr;
}

// Moves records from "validating" to "finalized" once the delay has passed. No timer does this
// here: the report and list handlers call it before they look at a status, so the change shows up
// with the next request.
void Service::finalizeDueAnalyses() {
    // Shifting the current time back once lets the loop compare plain instants. With a delay of 60
    // seconds and a call at 12:01:00, due is 12:00:00, so a record validating since 12:00:00 is
    // finalized and one from 12:00:01 has to wait.
    const QDateTime due = now().addSecs(-m_options.validationDelaySec);
    bool changed = false;
    for (Json& analysis : m_store.state()["analyses"]) {
        // Validation needs the agent's result: without one there is nothing to finalize, and
        // the history must not show a completed analysis with no data.
        const auto result = analysis.find("result");
        const bool hasResult = result != analysis.end() && result->is_object();
        if (analysis.value("status", "") == "validating" && hasResult &&
            parseInstant(qstr(analysis.value("validatingAt", Json()))) <= due) {
            analysis["status"] = "finalized";
            changed = true;
        }
    }
    // One write covers the whole pass, and a pass that changed nothing does not write.
    if (changed) {
        persist();
    }
}

// Builds the flat row sent to the app: service fields first, then the agent's result fields beside
// them on the same level. A result of {"score": 5, "status": "completed"} adds score and leaves
// status as recorded. Without a result the row holds just the service fields.
Json Service::analysisRow(const Json& analysis) const {
    Json row = {{"id", analysis.value("id", "")},
                {"status", analysis.value("status", "")},
                {"type", analysis.value("type", "manual")},
                {"startDate", analysis.value("startDate", Json())},
                {"endDate", analysis.value("endDate", Json())},
                {"deviceId", analysis.value("deviceId", "")}};
    const auto result = analysis.find("result");
    if (result != analysis.end() && result->is_object()) {
        for (const auto& [key, value] : result->items()) {
            if (!serviceOwned(key)) {
                row[key] = value;
            }
        }
    }
    return row;
}

// Creates or updates the record for an id. All input is checked before the store is touched, and
// ownership and the finalized lock are checked before anything in the record changes.
Reply Service::reportAnalysisState(Context& ctx) {
    const Json body = ctx.body();
    const QString id = qstr(body.value("id", Json())).trimmed();
    // A status that is not text becomes "" here and so ends in the 400 below, instead of making
    // get<std::string>() throw a type error.
    const std::string status =
        body.value("status", Json()).is_string() ? body["status"].get<std::string>() : "";
    // Kept as Json so that a number or object simply compares unequal to both names and is refused
    // below.
    const Json type = body.value("type", Json("manual"));
    if (id.isEmpty() || id.size() > 128) {
        throw ApiError{400, text(ctx.lang, "analysis.id_required")};
    }
    // The app may set just these three. "finalized" is set by finalizeDueAnalyses, and "cancelled"
    // comes from the agent's answer in deviceAnalysis.
    if (status != "process" && status != "validating" && status != "error") {
        throw ApiError{400, text(ctx.lang, "analysis.status_invalid")};
    }
    if (type != "manual" && type != "automatic") {
        throw ApiError{400, text(ctx.lang, "analysis.type_invalid")};
    }
    // Has to run before the finalized check below. Otherwise a record whose delay has already
    // passed would still read "validating" and could be set back to "process".
    finalizeDueAnalyses();
    Json* analysis = analysisById(sstr(id));
    if (analysis && analysis->value("userId", "") != ctx.userId) {
        throw ApiError{409, text(ctx.lang, "analysis.id_taken")};
    }
    if (analysis && analysis->value("status", "") == "finalized") {
        throw ApiError{409, text(ctx.lang, "analysis.finalized")};
    }
    if (!analysis) {
        // userId and startDate are written here and not on later reports, so a record keeps its
        // owner and its first start time.
        m_store.state()["analyses"].push_back({{"id", sstr(id)},
                                               {"userId", ctx.userId},
                                               {"deviceId", ""},
                                               {"status", status},
                                               {"type", type},
                                               {"startDate", sstr(nowIso())},
                                               {"endDate", nullptr}});
        // push_back may have moved the array, so the pointer is taken from the new last element.
        analysis = &m_store.state()["analyses"].back();
    }
    (*analysis)["status"] = status;
    (*analysis)["type"] = type;
    // A running analysis has no end. Reporting "process" again after "error" or "validating"
    // clears the end date that report had set.
    if (status == "process") {
        (*analysis)["endDate"] = nullptr;
    } else {
        (*analysis)["endDate"] = sstr(nowIso());
    }
    // finalizeDueAnalyses measures from this instant, so reporting "validating" again restarts the
    // delay.
    if (status == "validating") {
        (*analysis)["validatingAt"] = sstr(nowIso());
    }
    persist();
    return Reply::json({{"result", analysisRow(*analysis)}});
}

// Checks the whole query first, then filters, sorts and cuts out one page. Total and totalPages
// count the rows left after filtering, not the stored records.
Reply Service::listAnalysisStates(Context& ctx) {
    bool ok = false;
    const int page = positiveInt(ctx.req.queryValue(QStringLiteral("page")), 1, &ok);
    if (!ok) {
        throw ApiError{400, text(ctx.lang, "analysis.page_invalid")};
    }
    const int pageSize = positiveInt(ctx.req.queryValue(QStringLiteral("pageSize")), 10, &ok);
    if (!ok || pageSize > kMaxPageSize) {
        throw ApiError{400, text(ctx.lang, "analysis.page_size_invalid")};
    }
    struct SortKey {
        std::string field;
        bool ascending;
    };
    std::vector<SortKey> sort;
    for (const QString& entry : ctx.req.queryValues(QStringLiteral("sort"))) {
        // QStringList::value() gives an empty string for a missing index, so an entry without a
        // colon reaches the size check below without reading out of range.
        const QStringList parts = entry.split(QLatin1Char(':'));
        const QString field = parts.value(0);
        const QString dir = parts.value(1);
        if (parts.size() != 2 ||
            !QStringList{"type", "status", "endDate", "startDate"}.contains(field) ||
            (dir != QLatin1String("asc") && dir != QLatin1String("desc"))) {
            throw ApiError{400, text(ctx.lang, "analysis.sort_invalid")};
        }
        sort.push_back({sstr(field), dir == QLatin1String("asc")});
    }
    const QString status = ctx.req.queryValue(QStringLiteral("status"));
    if (!status.isEmpty() &&
        !QStringList{"process", "validating", "finalized", "error", "cancelled"}.contains(status)) {
        throw ApiError{400, text(ctx.lang, "analysis.filter_status_invalid")};
    }
    QDateTime from;
    QDateTime to;
    // Ties each query name to the variable it fills. A missing parameter leaves its QDateTime
    // invalid, which the filter below reads as "no limit on this side".
    for (auto [key, target] : {std::pair{QStringLiteral("startDate"), &from},
                               std::pair{QStringLiteral("endDate"), &to}}) {
        const QString value = ctx.req.queryValue(key);
        if (!value.isEmpty()) {
            *target = parseInstant(value);
            if (!target->isValid()) {
                throw ApiError{400, text(ctx.lang, "analysis.date_invalid")};
            }
        }
    }

    // Runs before filtering, so that records just due match status=finalized and not
    // status=validating.
    finalizeDueAnalyses();
    std::vector<const Json*> rows;
    for (const Json& analysis : m_store.state()["analyses"]) {
        if (analysis.value("userId", "") != ctx.userId) {
            continue;
        }
        if (!status.isEmpty() && qstr(analysis["status"]) != status) {
            continue;
        }
        const QDateTime started = parseInstant(qstr(analysis.value("startDate", Json())));
        // Both limits are inclusive and both test the start of the analysis, the endDate parameter
        // too.
        if ((from.isValid() && started < from) || (to.isValid() && started > to)) {
            continue;
        }
        rows.push_back(&analysis);
    }
    // Gives the text to sort by. An analysis without an end date sorts by its start date, so it
    // takes its place among the ended ones instead of gathering at one end.
    auto keyOf = [](const Json& analysis, const std::string& field) -> std::string {
        if (field == "endDate") {
            const Json& end = analysis.value("endDate", Json());
            return end.is_string() ? end.get<std::string>() : analysis.value("startDate", "");
        }
        return analysis.value(field, "");
    };
    // Newest first unless asked otherwise; ties fall back to it too.
    sort.push_back({"startDate", false});
    // Keys are tried in the order requested, and the first difference decides. Returning false for
    // full ties gives the strict ordering the sort needs, and stability then keeps their stored
    // order.
    std::stable_sort(rows.begin(), rows.end(), [&](const Json* a, const Json* b) {
        for (const SortKey& key : sort) {
            const std::string left = keyOf(*a, key.field);
            const std::string right = keyOf(*b, key.field);
            if (left != right) {
                return key.ascending ? left < right : left > right;
            }
        }
        return false;
    });

    const int total = static_cast<int>(rows.size());
    Json list = Json::array();
    // The offset is computed in qsizetype because page has no upper limit and the product could
    // overflow int. With 25 rows, page 3 and pageSize 10 it starts at 20 and yields five rows;
    // page 4 starts at 30 and yields an empty list, not an error.
    for (qsizetype i = qsizetype(page - 1) * pageSize; i < total && list.size() < size_t(pageSize);
         ++i) {
        list.push_back(analysisRow(*rows[i]));
    }
    // totalPages rounds up: 25 rows at 10 per page give (25 + 9) / 10 = 3. An empty history still
    // reports one page.
    return Reply::json({{"result",
                         {{"list", list},
                          {"page", page},
                          {"pageSize", pageSize},
                          {"total", total},
                          {"totalPages", std::max(1, (total + pageSize - 1) / pageSize)}}}});
}

// Files the agent's result under the analysis id. For a known record the status stays as the app
// reported it, and a repeated call replaces the earlier result whole. The delay counts from
// validatingAt, so a result that arrives after it has run out lets the next list call finalize the
// record at once.
Reply Service::deviceAnalysis(Context& ctx) {
    const Json body = ctx.body();
    const QString id = qstr(body.value("analysis_id", Json())).trimmed();
    const QString deviceId = qstr(body.value("device_id", Json())).trimmed();
    const auto result = body.find("result");
    if (id.isEmpty() || id.size() > 128) {
        throw ApiError{400, text(ctx.lang, "analysis.id_required")};
    }
    if (deviceId.isEmpty()) {
        throw ApiError{400, text(ctx.lang, "analysis.device_required")};
    }
    if (result == body.end() || !result->is_object()) {
        throw ApiError{400, text(ctx.lang, "analysis.result_required")};
    }
    Json* analysis = analysisById(sstr(id));
    if (analysis && analysis->value("userId", "") != ctx.userId) {
        throw ApiError{409, text(ctx.lang, "analysis.id_taken")};
    }
    if (!analysis) {
        // The app normally reports "process" first; an agent that arrives first still files it.
        const std::string agentStatus = result->value("status", "");
        // An agent status other than these two, or none at all, is recorded as "error".
        const std::string status = agentStatus == "completed"   ? "validating"
                                   : agentStatus == "cancelled" ? "cancelled"
                                                                : "error";
        // With no earlier report from the app, the type is taken from the token: a scope token
        // means "automatic". Start and end both get the time of arrival.
        m_store.state()["analyses"].push_back(
            {{"id", sstr(id)},
             {"userId", ctx.userId},
             {"deviceId", sstr(deviceId)},
             {"status", status},
             {"type", ctx.claims.value("typ", "") == "scope" ? "automatic" : "manual"},
             {"startDate", sstr(nowIso())},
             {"endDate", sstr(nowIso())}});
        analysis = &m_store.state()["analyses"].back();
        // finalizeDueAnalyses needs this instant, just as when the app reports the state itself.
        if (status == "validating") {
            (*analysis)["validatingAt"] = sstr(nowIso());
        }
    }
    (*analysis)["deviceId"] = sstr(deviceId);
    (*analysis)["result"] = *result;
    (*analysis)["resultReceivedAt"] = sstr(nowIso());
    persist();
    return Reply::json({{"result", {{"analysis_id", sstr(id)}, {"stored", true}}}});
}

} // namespace ostrel::standin
