#pragma once

// Analysis states reported to the service, and pages of the history it keeps.

#include "ostrel_core/agent/analysis_state.h"

#include <QCoro/QCoroTask>

#include <memory>

namespace ostrel {

class ApiClient;

class AnalysisStateApi {
public:
    explicit AnalysisStateApi(std::shared_ptr<ApiClient> client);

    // POST /analysis-state {id, status, type}; the answer is not used.
    QCoro::Task<> report(QString id, AnalysisStateReport report, AnalysisType type);
    // GET /analysis-state?<query>. A 404 is an empty first page; a reply without a usable
    // `result` throws AnalysisStateFormatError; other failures pass through.
    QCoro::Task<AnalysisStatePage> fetch(AnalysisStateQuery query);

private:
    std::shared_ptr<ApiClient> m_client;
};

} // namespace ostrel
