#pragma once

// The sample module the answering page shows while the questionnaire tour runs: one question of
// each kind the tour points at, none answered or required, and a hidden one so the navigator
// shows an excluded question.

#include "ostrel_core/survey/survey_form.h"

#include <QString>

namespace TourMocks {

// `languageCode` is "en" or "es".
QList<ostrel::survey::ModuleQuestion> moduleQuestions(QStringView languageCode);
// The sample module's title for a route's module id ("safe-browsing", "privacy", ...).
QString moduleTitle(const QString& moduleId, QStringView languageCode);

} // namespace TourMocks
