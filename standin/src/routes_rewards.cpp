// Raffles (giveaways) with the participant's entries and draw results, redeemable items and the
// euro balance earned by completed waves.

#include "standin/src/service.h"

#include <cmath>

namespace ostrel::standin {

// No balance is stored anywhere in these handlers. It follows from completed waves and recorded
// redemptions, so redeem lowers it simply by adding a redemption.
void Service::registerRewardRoutes() {
    add("GET", "/api/v1/giveaways/user", Access::User, &Service::userGiveaways);
    add("GET", "/api/v1/redeemables/user", Access::User, &Service::userRedeemables);
    add("POST", "/api/v1/redeemables/user/{id}/redeem", Access::User, &Service::redeem);
}

// Text that starts with "http" is returned unchanged. Other text gets the request's origin in
// front with nothing in between, so a stored path needs its own leading slash. Empty text stays
// empty, and the callers turn it into null.
QString Service::absoluteUrl(const Context& ctx, const Json& path) const {
    const QString text = qstr(path);
    if (text.isEmpty() || text.startsWith(QLatin1String("http"))) {
        return text;
    }
    return ctx.req.origin() + text;
}

// Adds up the rewards of completed waves and subtracts the cost of past redemptions. Completed
// waves of 1.50 and 2.00 with one redemption of 3.00 give 0.50.
double Service::balanceOf(const std::string& userId) const {
    double balance = 0;
    for (const Json& wave : m_store.state()["waves"]) {
        if (waveCompleted(userId, wave)) {
            balance += wave.value("reward", 0.0);
        }
    }
    const Json& progress = m_store.state().value("progress", Json::object());
    // The key is tested first because operator[] on a const Json must not be used with a missing
    // key.
    if (progress.contains(userId)) {
        for (const Json& redemption : progress[userId].value("redemptions", Json::array())) {
            balance -= redemption.value("cost", 0.0);
        }
    }
    // Rounds to whole cents, which removes the residue of binary fractions: 0.1 + 0.2 comes out as
    // 0.3 and not 0.30000000000000004.
    return std::round(balance * 100) / 100;
}

// Lists the giveaways with the user's standing in each. An entry is not stored but derived:
// completing one of the giveaway's waves is enough.
Reply Service::userGiveaways(Context& ctx) {
    Json list = Json::array();
    for (const Json& giveaway : m_store.state()["giveaways"]) {
        Json waves = Json::array();
        bool entered = false;
        for (const Json& waveId : giveaway["waves"]) {
            // The id is stored as a number but looked up as text. An id without a matching wave is
            // left out of the list.
            const Json* wave = waveById(QString::number(waveId.get<qint64>()));
            if (!wave) {
                continue;
            }
            const bool completed = waveCompleted(ctx.userId, *wave);
            // The loop goes on after the first completed wave, because the reply lists the others
            // as well.
            entered = entered || completed;
            waves.push_back({{"id", waveId},
                             {"name", localized((*wave)["name"], ctx.lang)},
                             {"isCompleted", completed}});
        }
        // A draw result exists only for participants who held an entry when it was drawn.
        Json hasWon = nullptr;
        const Json& results = giveaway.value("results", Json::object());
        // hasWon has three values: true or false once a result is recorded for an entered user,
        // and null otherwise. A recorded value that is not a boolean also leaves null.
        if (entered && results.contains(ctx.userId) && results[ctx.userId].is_boolean()) {
            hasWon = results[ctx.userId];
        }
        const QString image = absoluteUrl(ctx, giveaway.value("imageUrl", Json()));
        list.push_back({{"id", giveaway["id"]},
                        {"name", localized(giveaway["name"], ctx.lang)},
                        {"description", localized(giveaway.value("description", Json()), ctx.lang)},
                        {"imageUrl", image.isEmpty() ? Json() : Json(sstr(image))},
                        {"drawDate", giveaway.value("drawDate", Json())},
                        {"hasWon", hasWon},
                        {"availableWaves", waves}});
    }
    return Reply::json({{"result", list}});
}

// Returns the items together with the balance and the waves behind it. waveBalances includes waves
// not yet completed, and redemptions are not listed, so its rewards need not add up to
// totalBalance.
Reply Service::userRedeemables(Context& ctx) {
    Json items = Json::array();
    for (const Json& item : m_store.state()["redeemables"]) {
        const QString image = absoluteUrl(ctx, item.value("imageUrl", Json()));
        items.push_back({{"id", item["id"]},
                         {"name", localized(item["name"], ctx.lang)},
                         {"description", localized(item.value("description", Json()), ctx.lang)},
                         {"cost", item["cost"]},
                         {"imageUrl", image.isEmpty() ? Json() : Json(sstr(image))}});
    }
    Json waveBalances = Json::array();
    for (const Json& wave : m_store.state()["waves"]) {
        // Waves without a reward do not affect the balance and are left out.
        if (wave.value("reward", 0.0) > 0) {
            waveBalances.push_back({{"id", wave["id"]},
                                    {"name", localized(wave["name"], ctx.lang)},
                                    {"reward", wave["reward"]},
                                    {"isCompleted", waveCompleted(ctx.userId, wave)}});
        }
    }
    return Reply::json({{"result",
                         {{"redeemables", items},
                          {"totalBalance", balanceOf(ctx.userId)},
                          {"waveBalances", waveBalances}}}});
}

// Checks the balance, records the redemption, saves it and then sends the mail. The item is looked
// up by the id in the path.
Reply Service::redeem(Context& ctx) {
    const Json* item = nullptr;
    for (const Json& candidate : m_store.state()["redeemables"]) {
        if (qstr(candidate["id"]) == ctx.params.value(0)) {
            item = &candidate;
        }
    }
    if (!item) {
        throw ApiError{404, text(ctx.lang, "rewards.not_found")};
    }
    const double cost = item->value("cost", 0.0);
    // The small margin keeps floating-point noise from refusing a purchase that uses up the
    // balance exactly, such as a cost of 5.00 against 5.00.
    if (cost > balanceOf(ctx.userId) + 1e-9) {
        throw ApiError{400, text(ctx.lang, "rewards.insufficient")};
    }
    const std::string name = localized((*item)["name"], ctx.lang);
    // The cost is copied into the redemption, so a later price change does not alter what this one
    // took from the balance.
    progressOf(ctx.userId)["redemptions"].push_back(
        {{"redeemableId", (*item)["id"]}, {"cost", cost}, {"at", sstr(nowIso())}});
    persist();
    sendMail(qstr(currentUser(ctx)["email"]), text(ctx.lang, "mail.redeem_subject"),
             text(ctx.lang, "mail.redeem_body").arg(QString::fromStdString(name)));
    // balanceOf runs again here and already includes the redemption just added.
    return Reply::json({{"message", sstr(text(ctx.lang, "rewards.redeemed"))},
                        {"result", {{"totalBalance", balanceOf(ctx.userId)}}}});
}

} // namespace ostrel::standin
