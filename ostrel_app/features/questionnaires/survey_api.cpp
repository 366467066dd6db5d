/*
 * Sends the survey requests through a shared client and turns the JSON replies into survey types.
 * The getters unwrap the payload with surveyPayload(), while completeModule() reads its message
 * from the outer object. An unusable reply gives an empty result in getWaves() and getModules(),
 * but an exception in getModule(). Nothing is caught here, so exceptions from the client reach the
 * awaiting caller.
 */
#include "ostrel_app/features/questionnaires/survey_api.h"

#include "ostrel_core/survey/survey_logging.h"

#include <nlohmann/json.hpp>

#include <utility>

namespace ostrel {

using namespace survey;

SurveyApi::SurveyApi(std::shared_ptr<ApiClient> client)
    : m_client(std::move(client)) {}

// The returned pointer refers into reply, which must outlive it; the callers hold the reply in a
// local. A bare array comes back as it is, while {} and {"result": null} both give nullptr.
const Json* surveyPayload(const Json& reply) {
    if (!reply.is_object()) {
        return &reply;
    }
    const auto it = reply.find("result");
    return it == reply.end() || it->is_null() ? nullptr : &*it;
}

// Each call keeps its own reference to the client: the api may be rebuilt (a new session) while
// a request runs.

QCoro::Task<SurveyWaves> SurveyApi::getWaves(bool showExpired) {
    const auto client = m_client;
    const QString path =
        QStringLiteral("/survey/waves?showExpired=%1").arg(showExpired ? "true" : "false");
    const Json reply = co_await client->get(path);
    const Json* payload = surveyPayload(reply);
    co_return payload ? surveyWavesFromJson(*payload) : SurveyWaves{};
}

QCoro::Task<QList<QuestionnaireModuleSummary>> SurveyApi::getModules(qint64 waveId) {
    const auto client = m_client;
    const Json reply = co_await client->get(QStringLiteral("/survey/waves/%1/modules").arg(waveId));
    QList<QuestionnaireModuleSummary> modules;
    const Json* payload = surveyPayload(reply);
    if (payload == nullptr || !payload->is_array()) {
        qCDebug(lcSurvey) << "module list reply holds no list";
        co_return modules;
    }
    // Entries that are not objects are skipped, so [{...}, 3, null] yields one module.
    for (const auto& element : *payload) {
        if (element.is_object()) {
            modules.append(moduleFromJson(element));
        }
    }
    co_return modules;
}

QCoro::Task<SurveyModuleDetail> SurveyApi::getModule(qint64 waveId, qint64 moduleId) {
    const auto client = m_client;
    const Json reply = co_await client->get(
        QStringLiteral("/survey/waves/%1/module/%2").arg(waveId).arg(moduleId));
    const Json* payload = surveyPayload(reply);
    if (payload == nullptr || !payload->is_object()) {
        throw ApiException(200, QStringLiteral("Módulo sin contenido"));
    }
    co_return SurveyModuleDetail::fromJson(*payload);
}

QCoro::Task<void> SurveyApi::answerQuestion(qint64 waveId, SurveyAnswerRequest request) {
    const auto client = m_client;
    // The named local stays in the coroutine frame until the post has finished.
    const Json body = answerRequestBody(request);
    co_await client->post(QStringLiteral("/survey/waves/question/answer/%1").arg(waveId), body);
}

QCoro::Task<std::optional<QString>> SurveyApi::completeModule(qint64 waveId, qint64 moduleId) {
    const auto client = m_client;
    // An explicit empty object, since a default-constructed Json would be null.
    const Json body = Json::object();
    const Json reply = co_await client->post(
        QStringLiteral("/survey/waves/complete-module/%1/%2").arg(waveId).arg(moduleId), body);
    // A missing, non-string or blank message gives nullopt. Otherwise the text is returned
    // untrimmed.
    if (reply.is_object()) {
        const auto it = reply.find("message");
        if (it != reply.end() && it->is_string()) {
            const QString message = QString::fromStdString(it->get<std::string>());
            if (!message.trimmed().isEmpty()) {
                co_return message;
            }
        }
    }
    co_return std::nullopt;
}

QString answerFailureText(const QString& title, const QString& message) {
    QString shown = title.trimmed();
    if (shown.isEmpty()) {
        return message;
    }
    // A title of 60 characters stays whole; one of 61 becomes at most 57 plus the ellipsis. Sizes
    // count UTF-16 units.
    if (shown.size() > 60) {
        // Cut at 57 characters, drop the blanks the cut leaves at the end.
        shown = shown.left(57);
        // The title was trimmed, so its first character is not blank and the loop stops there at
        // the latest.
        while (!shown.isEmpty() && shown.back().isSpace()) {
            shown.chop(1);
        }
        shown += QStringLiteral("…");
    }
    return shown + QLatin1Char('\n') + message;
}

} // namespace ostrel
