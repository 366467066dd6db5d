// The signed-in participant's own account: name, language, password, deletion.

#include "standin/src/service.h"

#include <QDir>

namespace ostrel::standin {

// Lets signed-in participants change or delete their own account. Handlers take the user from the
// request context, not from the body, so a request cannot name another account. Updates run all
// their checks before the first assignment: an ApiError thrown on the way leaves the stored user
// as it was, and persist() follows once the changes are complete. Deletion also removes the data
// that other collections hold under the user's id.
void Service::registerAccountRoutes() {
    add("PUT", "/api/v1/user/update-user", Access::User, &Service::updateUser);
    add("PUT", "/api/v1/user/update-password", Access::User, &Service::updatePassword);
    add("DELETE", "/api/v1/user/delete-active-user", Access::User, &Service::deleteActiveUser);
}

Reply Service::updateUser(Context& ctx) {
    const Json body = ctx.body();
    Json& user = currentUser(ctx);
    const bool hasName = body.contains("name");
    const bool hasLanguage = body.contains("language");
    if (!hasName && !hasLanguage) {
        throw ApiError{400, text(ctx.lang, "account.nothing_to_update")};
    }
    const QString name = qstr(body.value("name", Json())).trimmed();
    // Tested after trimming, so a name of spaces counts as empty. A name of 80 passes and 81 is
    // refused; size() counts UTF-16 units, so an emoji usually takes two or more.
    if (hasName && (name.isEmpty() || name.size() > 80)) {
        throw ApiError{400, text(ctx.lang, "account.name_invalid")};
    }
    const QString language = qstr(body.value("language", Json()));
    if (hasLanguage && language != QLatin1String("en") && language != QLatin1String("es")) {
        throw ApiError{400, text(ctx.lang, "account.language_invalid")};
    }
    // Fields left out of the request keep their stored value.
    if (hasName) {
        user["name"] = sstr(name);
    }
    if (hasLanguage) {
        user["language"] = sstr(language);
    }
    persist();
    return Reply::json(
        {{"message", sstr(text(ctx.lang, "account.updated"))}, {"result", publicUser(user)}});
}

Reply Service::updatePassword(Context& ctx) {
    const Json body = ctx.body();
    Json& user = currentUser(ctx);
    if (!user.contains("passwordHash")) {
        throw ApiError{400, text(ctx.lang, "account.external_no_password")};
    }
    const QString oldPassword = qstr(body.value("oldPassword", Json()));
    const QString newPassword = qstr(body.value("newPassword", Json()));
    if (oldPassword.isEmpty() || newPassword.isEmpty()) {
        throw ApiError{400, text(ctx.lang, "account.password_fields_required")};
    }
    // The current password is verified before the new one is judged, so a wrong current password
    // is reported even if the new one is also too weak.
    if (!verifyPassword(oldPassword, qstr(user["passwordHash"]))) {
        throw ApiError{400, text(ctx.lang, "account.wrong_password")};
    }
    if (const QString problem = passwordProblem(ctx.lang, newPassword); !problem.isEmpty()) {
        throw ApiError{400, problem};
    }
    user["passwordHash"] = sstr(hashPassword(newPassword));
    persist();
    return Reply::json({{"message", sstr(text(ctx.lang, "account.password_updated"))}});
}

Reply Service::deleteActiveUser(Context& ctx) {
    currentUser(ctx);
    const std::string id = ctx.userId;
    Json& state = m_store.state();
    // Rebuilds a list without this user's items, keeping the order of the rest. For owners u1, u2,
    // u1 and id u1, just the u2 item remains. Kept items are moved out, so the old list is
    // unusable until it is replaced. Items without a userId count as someone else's and stay.
    auto dropOwned = [&id](Json& list) {
        Json kept = Json::array();
        for (Json& item : list) {
            if (item.value("userId", "") != id) {
                kept.push_back(std::move(item));
            }
        }
        list = std::move(kept);
    };
    dropOwned(state["analyses"]);
    dropOwned(state["schedules"]);
    dropOwned(state["logs"]);
    Json users = Json::array();
    for (Json& user : state["users"]) {
        if (user.value("id", "") != id) {
            users.push_back(std::move(user));
        }
    }
    state["users"] = std::move(users);
    // Progress is an object keyed by user id, so one erase is enough. The check matters because
    // indexing a missing key would create a null, and erasing from null throws.
    if (state.contains("progress")) {
        state["progress"].erase(id);
    }
    persist();
    // Uploaded files live in a directory per user id and are removed after the state is persisted.
    // A user without such a directory is fine: removeRecursively treats a missing one as done.
    QDir(QDir(m_store.dataDir()).filePath(QStringLiteral("logs/") + QString::fromStdString(id)))
        .removeRecursively();
    return Reply::json({{"message", sstr(text(ctx.lang, "account.deleted"))}});
}

} // namespace ostrel::standin
