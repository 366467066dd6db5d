#pragma once

// Waves and modules as the questionnaire lists show them.

#include "ostrel_core/survey/lenient_json.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>
#include <stdexcept>

namespace ostrel::survey {

using lenient::Json;

// The one reply a tolerant reader refuses: a wave whose expiry flag is not a boolean.
struct SurveyDecodeError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

enum class QuestionnaireStatus { pending, completed, expired, notApplicable };

struct QuestionnaireSummary {
    QString id;
    QString title;
    QString startDate; // dd/MM/yyyy, or empty
    QString endDate;
    int answered = 0;
    int total = 1;
    bool completed = false;
    bool expired = false;
    bool notApplicable = false;
    bool hasModifiedQuestions = false;

    QuestionnaireStatus status() const;
};

struct SurveyWaves {
    QList<QuestionnaireSummary> waves;
    qint64 entries = 0; // raffle participations
};

struct QuestionnaireModuleSummary {
    QString id;
    QString title;
    qint64 answeredQuestions = 0;
    qint64 totalQuestions = 0;
    bool completed = false;
    bool excluded = false;
    std::optional<bool> accessible;
    bool hasModifiedQuestions = false;
};

// now decides expiry when the service does not; it defaults to the current time.
// Throws SurveyDecodeError when "isExpired" / "expired" is present but not a boolean.
QuestionnaireSummary questionnaireFromJson(const Json& json, const QDateTime& now = {});
// Accepts an object with "waves" and "entries", a bare array of waves, or anything else (empty).
SurveyWaves surveyWavesFromJson(const Json& body, const QDateTime& now = {});
QuestionnaireModuleSummary moduleFromJson(const Json& json);

// The dashboard's pending-survey notice: true while no listed wave is completed (an empty list
// included).
bool hasPendingModules(const SurveyWaves& waves);

} // namespace ostrel::survey
