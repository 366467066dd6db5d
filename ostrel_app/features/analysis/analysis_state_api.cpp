/*
 * Turns analysis state reports and history queries into requests on a shared ApiClient. Both
 * coroutines take their arguments by value and hold the client in their own frame, so neither
 * depends on the caller's objects after the first suspension. Request failures reach the awaiting
 * caller as exceptions, except for a 404 on a fetch.
 */
#include "ostrel_app/features/analysis/analysis_state_api.h"

#include "ostrel_app/core/api_client.h"

#include <nlohmann/json.hpp>

namespace ostrel {

AnalysisStateApi::AnalysisStateApi(std::shared_ptr<ApiClient> client)
    : m_client(std::move(client)) {}

QCoro::Task<> AnalysisStateApi::report(QString id, AnalysisStateReport report, AnalysisType type) {
    // The client is kept alive by this frame even if the API object goes away meanwhile.
    const std::shared_ptr<ApiClient> client = m_client;
    Json body = Json::object();
    body["id"] = id.toStdString();
    body["status"] = toWireString(report).toStdString();
    body["type"] = toWireString(type).toStdString();
    co_await client->post(QStringLiteral("/analysis-state"), body);
}

QCoro::Task<AnalysisStatePage> AnalysisStateApi::fetch(AnalysisStateQuery query) {
    const std::shared_ptr<ApiClient> client = m_client;
    const QString path = QStringLiteral("/analysis-state?") + query.toQueryString();
    std::optional<Json> reply;
    try {
        reply = co_await client->get(path);
    } catch (const ApiException& error) {
        if (error.statusCode() != 404) {
            throw;
        }
    }
    // Unset here means the 404 was swallowed above; a reply that did arrive is parsed below.
    if (!reply) {
        co_return AnalysisStatePage::empty();
    }
    co_return AnalysisStatePage::fromResponse(*reply);
}

} // namespace ostrel
