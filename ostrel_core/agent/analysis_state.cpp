/*
 * Turns a history query into URL parameters and turns the service's JSON reply into rows the rest
 * of the app can show. A query value is built or derived from another and then serialised by
 * toQueryString; the reply goes through fromResponse, which decodes each entry with fromJson, and
 * asAnalysisResults maps the decoded items to AgentAnalysisResult. A reply of the wrong shape
 * raises AnalysisStateFormatError, while a bad single field falls back to a default. Equality,
 * ordering and hashing of queries rest on the same six fields, so a query can serve as a key in
 * either kind of container.
 */
#include "ostrel_core/agent/analysis_state.h"

#include <QUrl>

#include <nlohmann/json.hpp>

#include <limits>
#include <tuple>

namespace ostrel {

using json::Json;

QString toWireString(AnalysisStateReport report) {
    switch (report) {
    case AnalysisStateReport::process:
        return QStringLiteral("process");
    case AnalysisStateReport::validating:
        return QStringLiteral("validating");
    case AnalysisStateReport::error:
        return QStringLiteral("error");
    }
    // Reached just for a value outside the enumerators; the result is then a null string. With no
    // default label, compilers can warn when a new enumerator lacks a case.
    return {};
}

// --- query --------------------------------------------------------------------------------------

AnalysisStateQuery::AnalysisStateQuery(int page, int pageSize, QStringList sort,
                                       std::optional<QDateTime> from, std::optional<QDateTime> to,
                                       std::optional<QString> status)
    : m_page(page)
    , m_pageSize(pageSize)
    , m_sort(std::move(sort))
    , m_from(std::move(from))
    , m_to(std::move(to))
    , m_status(std::move(status)) {}

// Page, page size and sort are left out on purpose: pages 1 and 3 of the same filtered history
// count as the same filters.
bool AnalysisStateQuery::hasSameFilters(const AnalysisStateQuery& other) const {
    return m_from == other.m_from && m_to == other.m_to && m_status == other.m_status;
}

// An absent argument means "keep", so clearing the sort takes an empty list, not nullopt.
AnalysisStateQuery AnalysisStateQuery::copyWith(std::optional<int> page,
                                                std::optional<int> pageSize,
                                                std::optional<QStringList> sort) const {
    AnalysisStateQuery copy = *this;
    if (page) {
        copy.m_page = *page;
    }
    if (pageSize) {
        copy.m_pageSize = *pageSize;
    }
    if (sort) {
        copy.m_sort = std::move(*sort);
    }
    return copy;
}

// Unlike copyWith, nullopt here clears a filter: all three are replaced together, so a caller must
// pass again those it wants to keep.
AnalysisStateQuery AnalysisStateQuery::withFilters(std::optional<QDateTime> from,
                                                   std::optional<QDateTime> to,
                                                   std::optional<QString> status) const {
    // The old page number counted pages of the old result set and might lie past the end of the
    // new one.
    return AnalysisStateQuery(1, m_pageSize, m_sort, std::move(from), std::move(to),
                              std::move(status));
}

namespace {

// Keeps characters such as '&', '=' and '+' in a value from being read as query syntax. The
// encoded bytes are plain ASCII, so the Latin-1 conversion loses nothing.
QString component(const QString& value) {
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

// The calendar day is taken in `zone` before the time is set, since the UTC day can differ. With a
// zone two hours ahead, 23:30 UTC is already 01:30 of the next local day; that day starts at 22:00
// UTC and ends at 21:59:59.999 UTC one day later.
QString dayBoundary(const QDateTime& at, const QTimeZone& zone, QTime time) {
    const QDate day = at.toTimeZone(zone).date();
    return QDateTime(day, time, zone).toUTC().toString(Qt::ISODateWithMs);
}

} // namespace

QString AnalysisStateQuery::toQueryString(const QTimeZone& zone) const {
    QStringList parts;
    parts << QStringLiteral("page=%1").arg(m_page) << QStringLiteral("pageSize=%1").arg(m_pageSize);
    // Each sort entry becomes its own parameter in list order, as in
    // "page=1&pageSize=10&sort=a&sort=b".
    for (const QString& entry : m_sort) {
        parts << QStringLiteral("sort=") + component(entry);
    }
    // Tests presence, not content: a status that is set but empty still sends "status=".
    if (m_status) {
        parts << QStringLiteral("status=") + component(*m_status);
    }
    if (m_from) {
        parts << QStringLiteral("startDate=") + component(dayBoundary(*m_from, zone, QTime(0, 0)));
    }
    if (m_to) {
        // The last millisecond of the day, which makes the end day count in full.
        parts << QStringLiteral("endDate=") +
                     component(dayBoundary(*m_to, zone, QTime(23, 59, 59, 999)));
    }
    return parts.join(QLatin1Char('&'));
}

// Compares field by field in this order, and an absent optional sorts before a present one. A
// field added to the class must be added here too, or ordered maps would treat two unequal queries
// as one key.
bool operator<(const AnalysisStateQuery& a, const AnalysisStateQuery& b) {
    return std::tie(a.m_page, a.m_pageSize, a.m_sort, a.m_from, a.m_to, a.m_status) <
           std::tie(b.m_page, b.m_pageSize, b.m_sort, b.m_from, b.m_to, b.m_status);
}

size_t qHash(const AnalysisStateQuery& query, size_t seed) {
    QtPrivate::QHashCombine combine;
    seed = combine(seed, query.page());
    seed = combine(seed, query.pageSize());
    seed = combine(seed, query.sort());
    // Presence is hashed as well as the value, so a query with just `from` and one with just `to`
    // set to the same instant feed different sequences into the hash.
    seed = combine(seed, query.from().has_value());
    if (query.from()) {
        seed = combine(seed, *query.from());
    }
    seed = combine(seed, query.to().has_value());
    if (query.to()) {
        seed = combine(seed, *query.to());
    }
    seed = combine(seed, query.status().has_value());
    if (query.status()) {
        seed = combine(seed, *query.status());
    }
    return seed;
}

// --- items and pages ----------------------------------------------------------------------------

namespace {

// Absent for a non-string, an empty string or text that does not parse, so a bad time costs the
// item that field and not the whole page.
std::optional<QDateTime> localDateTime(const Json& value) {
    if (!value.is_string()) {
        return std::nullopt;
    }
    const QString text = json::textForm(value);
    if (text.isEmpty()) {
        return std::nullopt;
    }
    const auto parsed = json::parseIsoDateTime(text);
    return parsed ? std::optional<QDateTime>(parsed->toLocalTime()) : std::nullopt;
}

// The range is checked before narrowing: 3000000000 exceeds the int maximum of 2147483647 and
// yields `fallback` instead of a wrapped number. Zero and negative numbers within range pass
// through unchanged.
int pageNumber(const Json& value, int fallback) {
    const auto number = json::asNullableInt(value);
    if (!number || *number < std::numeric_limits<int>::min() ||
        *number > std::numeric_limits<int>::max()) {
        return fallback;
    }
    return int(*number);
}

} // namespace

AnalysisStateItem AnalysisStateItem::fromJson(const Json& value) {
    AnalysisStateItem item;
    item.id = json::asString(json::member(value, "id")).value_or(QString());
    item.status = json::asString(json::member(value, "status")).value_or(QString());
    const Json& type = json::member(value, "type");
    // Just the exact string "automatic" selects that type; other spellings, such as "Automatic",
    // and non-strings count as manual.
    item.type = type.is_string() && json::textForm(type) == QLatin1String("automatic")
                    ? AnalysisType::automatic
                    : AnalysisType::manual;
    item.start = localDateTime(json::member(value, "startDate"));
    item.end = localDateTime(json::member(value, "endDate"));
    return item;
}

// The match is exact and case-sensitive. An empty or unknown status becomes idle, so a new status
// word from the service needs a branch here to show as anything else.
ScanStatus AnalysisStateItem::scanStatus() const {
    if (status == QLatin1String("finalized")) {
        return ScanStatus::completed;
    }
    if (status == QLatin1String("error")) {
        return ScanStatus::error;
    }
    if (status == QLatin1String("process")) {
        return ScanStatus::scanning;
    }
    if (status == QLatin1String("validating")) {
        return ScanStatus::validating;
    }
    if (status == QLatin1String("cancelled")) {
        return ScanStatus::cancelled;
    }
    return ScanStatus::idle;
}

AgentAnalysisResult AnalysisStateItem::toAgentAnalysisResult(const QDateTime& now) const {
    AgentAnalysisResult row;
    row.analysisId = id;
    row.status = scanStatus();
    row.startedAt = start.value_or(now);
    row.completedAt = end;
    // Measured from row.startedAt, which must therefore be set first: a start of 10:00:00 and an
    // end of 10:01:30 give 90000 ms. Without an end the duration is zero.
    row.duration =
        end ? std::chrono::milliseconds(row.startedAt.msecsTo(*end)) : std::chrono::milliseconds(0);
    row.analysisType = type;
    row.periodicity = AnalysisPeriodicity::none;
    return row;
}

AnalysisStatePage AnalysisStatePage::fromResponse(const Json& reply) {
    const Json& result = json::member(reply, "result");
    if (!result.is_object()) {
        throw AnalysisStateFormatError("GET /analysis-state returned no result object");
    }
    const Json& list = json::member(result, "list");
    if (!list.is_array()) {
        throw AnalysisStateFormatError("GET /analysis-state result.list is not an array");
    }
    AnalysisStatePage page;
    for (const auto& entry : list) {
        // One entry that is not an object rejects the whole reply; the exception leaves before a
        // partly filled page can reach the caller.
        if (!entry.is_object()) {
            throw AnalysisStateFormatError("GET /analysis-state contains a malformed list item");
        }
        page.items.append(AnalysisStateItem::fromJson(entry));
    }
    // Stands in for missing counters: three items with no counters give page 1 of 1 with pageSize
    // 3 and total 3. For an empty list the fallback pageSize is 0, not the struct's default of 10.
    const int count = int(page.items.size());
    page.page = pageNumber(json::member(result, "page"), 1);
    page.pageSize = pageNumber(json::member(result, "pageSize"), count);
    page.total = pageNumber(json::member(result, "total"), count);
    page.totalPages = pageNumber(json::member(result, "totalPages"), 1);
    return page;
}

QList<AgentAnalysisResult> AnalysisStatePage::asAnalysisResults() const {
    QList<AgentAnalysisResult> rows;
    rows.reserve(items.size());
    for (const auto& item : items) {
        // The default `now` is evaluated on each call, so rows without a start may differ slightly
        // in startedAt.
        rows.append(item.toAgentAnalysisResult());
    }
    return rows;
}

} // namespace ostrel
