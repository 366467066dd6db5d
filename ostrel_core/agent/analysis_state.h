#pragma once

// The analysis history as the service keeps it: states the app reports and pages it reads.

#include "ostrel_core/agent/agent_contracts.h"

#include <QDateTime>
#include <QStringList>
#include <QTimeZone>

#include <optional>
#include <stdexcept>

namespace ostrel {

enum class AnalysisStateReport { process, validating, error };

QString toWireString(AnalysisStateReport report);

// A history reply the app cannot use.
class AnalysisStateFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class AnalysisStateQuery {
public:
    AnalysisStateQuery() = default;
    AnalysisStateQuery(int page, int pageSize, QStringList sort = {},
                       std::optional<QDateTime> from = std::nullopt,
                       std::optional<QDateTime> to = std::nullopt,
                       std::optional<QString> status = std::nullopt);

    int page() const { return m_page; }
    int pageSize() const { return m_pageSize; }
    const QStringList& sort() const { return m_sort; }
    const std::optional<QDateTime>& from() const { return m_from; }
    const std::optional<QDateTime>& to() const { return m_to; }
    const std::optional<QString>& status() const { return m_status; }

    bool hasSameFilters(const AnalysisStateQuery& other) const;
    // Keeps the filters.
    AnalysisStateQuery copyWith(std::optional<int> page = std::nullopt,
                                std::optional<int> pageSize = std::nullopt,
                                std::optional<QStringList> sort = std::nullopt) const;
    // Back to page 1 with new filters; page size and sort stay.
    AnalysisStateQuery withFilters(std::optional<QDateTime> from, std::optional<QDateTime> to,
                                   std::optional<QString> status) const;

    // The parameters after "/analysis-state?". `from` and `to` widen to whole calendar days of
    // `zone`, sent as UTC instants.
    QString toQueryString(const QTimeZone& zone = QTimeZone::systemTimeZone()) const;

    friend bool operator==(const AnalysisStateQuery&, const AnalysisStateQuery&) = default;
    // Any strict order, for maps keyed by queries.
    friend bool operator<(const AnalysisStateQuery& a, const AnalysisStateQuery& b);

private:
    int m_page = 1;
    int m_pageSize = 10;
    QStringList m_sort;
    std::optional<QDateTime> m_from;
    std::optional<QDateTime> m_to;
    std::optional<QString> m_status;
};

size_t qHash(const AnalysisStateQuery& query, size_t seed = 0);

struct AnalysisStateItem {
    QString id;
    QString status; // as the service spells it
    AnalysisType type = AnalysisType::manual;
    std::optional<QDateTime> start; // local time
    std::optional<QDateTime> end;   // local time

    static AnalysisStateItem fromJson(const json::Json& value);
    ScanStatus scanStatus() const;
    // A history row with nothing but id, status, times and type; `now` stands in for a missing
    // start.
    AgentAnalysisResult
    toAgentAnalysisResult(const QDateTime& now = QDateTime::currentDateTime()) const;

    bool operator==(const AnalysisStateItem&) const = default;
};

struct AnalysisStatePage {
    QList<AnalysisStateItem> items;
    int page = 1;
    int pageSize = 10;
    int total = 0;
    int totalPages = 1;

    // The reply of GET /analysis-state; throws AnalysisStateFormatError when it has no usable
    // `result`.
    static AnalysisStatePage fromResponse(const json::Json& reply);
    // What a 404 of the history stands for.
    static AnalysisStatePage empty() { return {}; }
    QList<AgentAnalysisResult> asAnalysisResults() const;

    bool operator==(const AnalysisStatePage&) const = default;
};

} // namespace ostrel
