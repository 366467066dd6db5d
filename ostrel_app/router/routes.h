#pragma once

#include "ostrel_app/router/auth_state.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <optional>

namespace ostrel {

// Tabs of the shell, in the order of their navigation stacks.
enum ShellTab { TabRewards = 0, TabAnalysis = 1, TabQuestionnaires = 2, TabSettings = 3 };

namespace paths {
inline constexpr auto kSplash = "/splash";
inline constexpr auto kLogin = "/login";
inline constexpr auto kForgotPassword = "/forgot-password";
inline constexpr auto kRegister = "/register";
inline constexpr auto kAccountVerified = "/account-verified";
inline constexpr auto kRewards = "/rewards";
inline constexpr auto kDashboard = "/";
inline constexpr auto kProfile = "/profile";
inline constexpr auto kQuestionnaires = "/questionnaires";
inline constexpr auto kSettings = "/settings";
} // namespace paths

// One matched level of a location: "/questionnaires/7" matches "/questionnaires/:questionnaireId".
struct RouteLevel {
    QString pattern;
    QString location;
    QString page; // page component name, e.g. "QuestionnaireDetailsPage"
    QVariantMap params;
};

// A location resolved against the route table: its levels from the root down, and its tab
// (-1 outside the shell).
struct RouteMatch {
    int tab = -1;
    QList<RouteLevel> levels;

    const RouteLevel& top() const { return levels.last(); }
};

// The location's path (query and fragment dropped) matched against the table; none if unknown.
std::optional<RouteMatch> matchLocation(const QString& location);

// The path part of a location.
QString locationPath(const QString& location);

// The top-bar entry marked active for a location: "questionnaires", "rewards", "analyze",
// "my_device", or "" for the profile page (reached from the profile card, not the bar).
QString activeNavEntry(const QString& location);

// Page name → its QML file under the app module (the placeholder for pages not built yet).
const QList<std::pair<QString, QString>>& pageTable();

// The qrc URL of a page's component; empty for a name the table does not know.
QString pageComponentUrl(const QString& page);

// Where the router sends a location, given the session and the splash minimum; none = stay.
std::optional<QString> redirectFor(const QString& location, AuthPhase phase, bool splashDone);

} // namespace ostrel
