/*
 * Turns location strings into routes, pages and redirects, with no state beyond constant tables. A
 * location is first reduced to its path; matching then yields a tab and a chain of levels from the
 * root page down, and each level names a page that the page table maps to a QML file. The redirect
 * rule works on the path alone and does not check that the route exists, so matching and
 * redirecting are separate steps for the caller.
 */
#include "ostrel_app/router/routes.h"

namespace ostrel {

namespace {

RouteLevel level(const QString& pattern, const QString& location, const QString& page,
                 QVariantMap params = {}) {
    return {pattern, location, page, std::move(params)};
}

// These routes have no parameters, so the pattern doubles as the location; tab -1 marks them as
// outside the shell.
RouteMatch topLevel(const QString& pattern, const QString& page) {
    return {-1, {level(pattern, pattern, page)}};
}

} // namespace

QString locationPath(const QString& location) {
    // Both cuts keep the text before the first separator: "/scan/7?x=1#top" becomes "/scan/7".
    QString path = location.section(QLatin1Char('#'), 0, 0).section(QLatin1Char('?'), 0, 0);
    if (path.isEmpty()) {
        return QStringLiteral("/");
    }
    // "/rewards/" and "/rewards" are the same place; "/" stays "/".
    while (path.size() > 1 && path.endsWith(QLatin1Char('/'))) {
        path.chop(1);
    }
    return path;
}

std::optional<RouteMatch> matchLocation(const QString& location) {
    const QString path = locationPath(location);
    // Empty parts are skipped, so "/" gives an empty list and "/scan/42" gives "scan" and "42".
    // The size checks below count these parts.
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);

    static const QList<std::pair<QString, QString>> kTopLevel = {
        {paths::kSplash, "SplashPage"},
        {paths::kLogin, "LoginPage"},
        {paths::kForgotPassword, "ForgotPasswordPage"},
        {paths::kRegister, "RegisterPage"},
        {paths::kAccountVerified, "AccountVerifiedPage"},
    };
    for (const auto& [pattern, page] : kTopLevel) {
        if (path == pattern) {
            return topLevel(pattern, page);
        }
    }

    // The dashboard is the bottom level of every chain in the analysis tab, so closing a profile
    // or scan page has it to return to.
    const RouteLevel dashboard = level("/", "/", "DashboardPage");
    if (parts.isEmpty()) {
        return RouteMatch{TabAnalysis, {dashboard}};
    }
    const QString& first = parts.first();
    if (first == QLatin1String("rewards") && parts.size() == 1) {
        return RouteMatch{TabRewards, {level(paths::kRewards, paths::kRewards, "RewardsPage")}};
    }
    if (first == QLatin1String("settings") && parts.size() == 1) {
        return RouteMatch{TabSettings, {level(paths::kSettings, paths::kSettings, "SettingsPage")}};
    }
    if (first == QLatin1String("profile") && parts.size() == 1) {
        return RouteMatch{TabAnalysis,
                          {dashboard, level(paths::kProfile, paths::kProfile, "ProfilePage")}};
    }
    // "/scan/42" gives the dashboard with the scan page on top and id "42"; a bare "/scan" has no
    // match. The id is passed on as text, without checking that it is a number.
    if (first == QLatin1String("scan") && parts.size() == 2) {
        return RouteMatch{
            TabAnalysis,
            {dashboard, level("/scan/:id", path, "ScanDetailPage", {{"id", parts.at(1)}})}};
    }
    // One, two or four parts are valid. Three, as in "/questionnaires/7/modules", name no page and
    // fall through to no match.
    if (first == QLatin1String("questionnaires") && parts.size() <= 4 && parts.size() != 3) {
        RouteMatch match{
            TabQuestionnaires,
            {level(paths::kQuestionnaires, paths::kQuestionnaires, "QuestionnairesPage")}};
        if (parts.size() >= 2) {
            const QString id = parts.at(1);
            match.levels.append(level("/questionnaires/:questionnaireId", "/questionnaires/" + id,
                                      "QuestionnaireDetailsPage", {{"questionnaireId", id}}));
        }
        // "/questionnaires/7/modules/3" ends with three levels: the list, "/questionnaires/7" and
        // the module page. The module level carries both ids, so it does not depend on the level
        // below it.
        if (parts.size() == 4) {
            if (parts.at(2) != QLatin1String("modules")) {
                return std::nullopt;
            }
            match.levels.append(level(
                "/questionnaires/:questionnaireId/modules/:moduleId", path, "ModuleDetailsPage",
                {{"questionnaireId", parts.at(1)}, {"moduleId", parts.at(3)}}));
        }
        return match;
    }
    return std::nullopt;
}

QString activeNavEntry(const QString& location) {
    const QString path = locationPath(location);
    if (path.endsWith(QLatin1String("/profile"))) {
        return {};
    }
    // Prefix tests keep the entry marked on deeper pages: "/questionnaires/7/modules/3" still
    // gives "questionnaires".
    if (path.startsWith(QLatin1String(paths::kRewards))) {
        return QStringLiteral("rewards");
    }
    if (path.startsWith(QLatin1String(paths::kQuestionnaires))) {
        return QStringLiteral("questionnaires");
    }
    if (path.startsWith(QLatin1String(paths::kSettings))) {
        return QStringLiteral("my_device");
    }
    // The fallback covers the dashboard, whose path "/" could not be tested as a prefix because
    // every absolute path starts with it, and the scan pages.
    return QStringLiteral("analyze");
}

// The names must equal the page names given in matchLocation; a name without a row here gets an
// empty URL from pageComponentUrl.
const QList<std::pair<QString, QString>>& pageTable() {
    // Every route's page is listed (a page not built yet would name router/PlaceholderPage.qml).
    static const QList<std::pair<QString, QString>> table = {
        {"SplashPage", "features/splash/SplashPage.qml"},
        {"LoginPage", "features/login/LoginPage.qml"},
        {"ForgotPasswordPage", "features/register/ForgotPasswordPage.qml"},
        {"RegisterPage", "features/register/RegisterPage.qml"},
        {"AccountVerifiedPage", "features/register/AccountVerifiedPage.qml"},
        {"MainShellPage", "features/shell/MainShellPage.qml"},
        {"DashboardPage", "features/dashboard/DashboardPage.qml"},
        {"ScanDetailPage", "features/dashboard/ScanDetailPage.qml"},
        {"ProfilePage", "features/profile/ProfilePage.qml"},
        {"RewardsPage", "features/rewards/RewardsPage.qml"},
        {"SettingsPage", "features/settings/SettingsPage.qml"},
        {"QuestionnairesPage", "features/questionnaires/QuestionnairesPage.qml"},
        {"QuestionnaireDetailsPage", "features/questionnaires/QuestionnaireDetailsPage.qml"},
        {"ModuleDetailsPage", "features/questionnaires/ModuleDetailsPage.qml"},
    };
    return table;
}

QString pageComponentUrl(const QString& page) {
    for (const auto& [name, file] : pageTable()) {
        if (name == page) {
            return QStringLiteral("qrc:/Ostrel/App/") + file;
        }
    }
    return {};
}

// The order of the tests matters: until the phase is known and the splash minimum has passed, the
// splash wins over every other rule. Each target is itself a location that stays put under the
// same inputs, so applying the rule again ends: signed out, "/rewards" goes to "/login", and
// "/login" gives none.
std::optional<QString> redirectFor(const QString& location, AuthPhase phase, bool splashDone) {
    const QString path = locationPath(location);
    if (phase == AuthPhase::AuthLoading || !splashDone) {
        if (path == QLatin1String(paths::kSplash)) {
            return std::nullopt;
        }
        return QString::fromLatin1(paths::kSplash);
    }
    // The splash is left out on purpose of the rule below: once loading is over, a signed-out
    // session must move on from it to the login.
    const bool publicPage =
        path == QLatin1String(paths::kLogin) || path == QLatin1String(paths::kForgotPassword) ||
        path == QLatin1String(paths::kRegister) || path == QLatin1String(paths::kAccountVerified);
    if (phase == AuthPhase::AuthLoggedOut && !publicPage) {
        return QString::fromLatin1(paths::kLogin);
    }
    // Only the login and the splash are left behind after signing in; the register, forgotten
    // password and account verified pages stay open.
    if (phase == AuthPhase::AuthLoggedIn &&
        (path == QLatin1String(paths::kLogin) || path == QLatin1String(paths::kSplash))) {
        return QString::fromLatin1(paths::kQuestionnaires);
    }
    return std::nullopt;
}

} // namespace ostrel
