/*
 * Reads the waves and modules of the questionnaire lists from JSON and derives the state to show
 * for them. surveyWavesFromJson finds the list and passes each element to questionnaireFromJson,
 * which normalises dates and counts and works out completion and expiry; status() later reduces
 * those flags to one value. Modules are read separately by moduleFromJson, which takes its state
 * straight from the service.
 */
#include "ostrel_core/survey/survey_summaries.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace ostrel::survey {

using namespace lenient;

namespace {

// Text that neither ISO format accepts gives none, the same as a missing field, so a malformed end
// date cannot make a wave expire.
std::optional<QDateTime> asDate(const Json* value) {
    const auto text = textOf(value);
    if (!text) {
        return std::nullopt;
    }
    QDateTime parsed = QDateTime::fromString(text->trimmed(), Qt::ISODateWithMs);
    if (!parsed.isValid()) {
        parsed = QDateTime::fromString(text->trimmed(), Qt::ISODate);
    }
    if (!parsed.isValid()) {
        return std::nullopt;
    }
    return parsed;
}

// The calendar date as the service wrote it (its own offset), day first.
QString formatDate(const std::optional<QDateTime>& date) {
    if (!date) {
        return {};
    }
    // No time zone conversion takes place: 2024-03-05T23:30:00+02:00 is shown as 05/03/2024
    // whatever the local zone.
    const QDate day = date->date();
    return QStringLiteral("%1/%2/%3")
        .arg(day.day(), 2, 10, QLatin1Char('0'))
        .arg(day.month(), 2, 10, QLatin1Char('0'))
        .arg(day.year(), 4, 10, QLatin1Char('0'));
}

// Negative counts become 0 and counts beyond the range of int become its maximum, so the narrowing
// cast cannot wrap.
int clampToInt(qint64 value) {
    return int(std::clamp<qint64>(value, 0, std::numeric_limits<int>::max()));
}

// Expects upper-case input. These statuses settle the wave's state by themselves, so neither the
// counts nor the end date may override them.
bool isClosedStatus(const QString& status) {
    return status == u"EXPIRED" || status == u"CLOSED" || status == u"NOT_COMPLETED" ||
           status == u"COMPLETED" || status == u"NOT_APPLICABLE";
}

} // namespace

// The flags can overlap, and the order of the tests decides: a wave that is both completed and
// expired is reported as expired, and not applicable beats both.
QuestionnaireStatus QuestionnaireSummary::status() const {
    if (notApplicable) {
        return QuestionnaireStatus::notApplicable;
    }
    if (expired) {
        return QuestionnaireStatus::expired;
    }
    if (completed) {
        return QuestionnaireStatus::completed;
    }
    return QuestionnaireStatus::pending;
}

QuestionnaireSummary questionnaireFromJson(const Json& json, const QDateTime& now) {
    QuestionnaireSummary out;
    out.id = textOrEmpty(firstField(json, {"id", "_id"}));
    out.title = textOrEmpty(firstField(json, {"name", "title"}));
    const auto start = asDate(firstField(json, {"startDate", "activeFrom"}));
    const auto end = asDate(firstField(json, {"finishDate", "activeUntil", "endDate"}));
    out.startDate = formatDate(start);
    out.endDate = formatDate(end);

    const qint64 rawTotal = asInt(firstField(json, {"numModules", "totalQuestions"})).value_or(0);
    const qint64 rawAnswered =
        asInt(firstField(json, {"numFinishedModules", "answeredQuestions"})).value_or(0);
    // The displayed total is at least 1 and answered never exceeds it: 7 of 5 is shown as 5 of 5,
    // and 0 of 0 as 0 of 1. The raw values are kept for the completion test below.
    out.total = std::max(1, clampToInt(rawTotal));
    out.answered = std::clamp(clampToInt(rawAnswered), 0, out.total);

    const QString status = textOrEmpty(field(json, "status")).toUpper();
    if (status == u"COMPLETED") {
        out.completed = true;
    } else if (isClosedStatus(status) || rawTotal < 1) {
        out.completed = false;
    } else {
        out.completed = rawAnswered >= rawTotal;
    }

    // Sources are tried from strongest to weakest: the explicit flag, a status that means expired,
    // any other closed status, and last the end date. A COMPLETED wave without the flag therefore
    // stays unexpired after its end date.
    if (const Json* expired = firstField(json, {"isExpired", "expired"})) {
        if (!expired->is_boolean()) {
            throw SurveyDecodeError("wave expiry flag is not a boolean");
        }
        out.expired = expired->get<bool>();
    } else if (status == u"EXPIRED" || status == u"CLOSED") {
        out.expired = true;
    } else if (isClosedStatus(status) || !end) {
        out.expired = false;
    } else {
        // The comparison is strict, so a wave ending exactly now is still open. An invalid now,
        // which is the default argument, means the current time.
        out.expired = *end < (now.isValid() ? now : QDateTime::currentDateTime());
    }

    out.notApplicable = status == u"NOT_APPLICABLE";
    out.hasModifiedQuestions = isTrue(field(json, "hasModifiedQuestionsFromLastTime"));
    return out;
}

// A SurveyDecodeError from one wave is not caught here, so it ends the whole read and no partial
// list is returned.
SurveyWaves surveyWavesFromJson(const Json& body, const QDateTime& now) {
    SurveyWaves out;
    const Json* waves = nullptr;
    if (body.is_object()) {
        waves = field(body, "waves");
        out.entries = asInt(field(body, "entries")).value_or(0);
    } else if (body.is_array()) {
        // A bare array has no place for entries, which stays 0.
        waves = &body;
    }
    for (const Json* wave : asList(waves)) {
        out.waves.append(questionnaireFromJson(*wave, now));
    }
    return out;
}

QuestionnaireModuleSummary moduleFromJson(const Json& json) {
    QuestionnaireModuleSummary out;
    out.id = textOrEmpty(field(json, "id"));
    out.title = textOrEmpty(firstField(json, {"name", "title"}));
    out.answeredQuestions =
        asInt(firstField(json, {"completedQuestions", "answeredQuestions"})).value_or(0);
    out.totalQuestions = asInt(field(json, "totalQuestions")).value_or(0);
    const QString status = textOrEmpty(field(json, "status")).toUpper();
    out.completed = status == u"COMPLETED";
    out.excluded = status == u"EXCLUDED";
    // The service spells this key both ways; the misspelt one is the current one.
    out.accessible = asBool(firstField(json, {"isAccesible", "isAccessible"}));
    out.hasModifiedQuestions = isTrue(field(json, "hasModifiedQuestionsFromLastTime"));
    return out;
}

// Looks only at the completed flag: an expired wave that was never completed still counts as
// pending, and one completed wave turns the result off.
bool hasPendingModules(const SurveyWaves& waves) {
    return std::none_of(waves.waves.begin(), waves.waves.end(),
                        [](const QuestionnaireSummary& wave) { return wave.completed; });
}

} // namespace ostrel::survey
