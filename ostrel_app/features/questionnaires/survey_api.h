#pragma once

// The questionnaire feature's calls to the service.

#include "ostrel_app/core/api_client.h"
#include "ostrel_core/survey/survey_form.h"
#include "ostrel_core/survey/survey_summaries.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace ostrel {

class SurveyApi {
public:
    explicit SurveyApi(std::shared_ptr<ApiClient> client);

    QCoro::Task<survey::SurveyWaves> getWaves(bool showExpired);
    QCoro::Task<QList<survey::QuestionnaireModuleSummary>> getModules(qint64 waveId);
    // Throws ApiException(200, "Módulo sin contenido") when the module is not an object.
    QCoro::Task<survey::SurveyModuleDetail> getModule(qint64 waveId, qint64 moduleId);
    QCoro::Task<void> answerQuestion(qint64 waveId, survey::SurveyAnswerRequest request);
    // The service's message when it sent a non-blank one.
    QCoro::Task<std::optional<QString>> completeModule(qint64 waveId, qint64 moduleId);

private:
    std::shared_ptr<ApiClient> m_client;
};

// Replies come either bare or wrapped as {"result": payload}; nullptr when an object has none.
const Json* surveyPayload(const Json& reply);

// The banner of a failed answer: the question title (cut to 57 characters and "…" when longer
// than 60), a line break and the message; just the message when the title is blank.
QString answerFailureText(const QString& title, const QString& message);

} // namespace ostrel
