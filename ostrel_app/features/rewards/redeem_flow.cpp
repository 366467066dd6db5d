/*
 * Takes one item from the balance check through the confirmation and the request to the result, as
 * a coroutine that suspends at each dialog and at the request. The dialogs open one after another
 * on the host passed in, and the answer to the confirmation decides whether the request runs at
 * all. The returned outcome tells the caller where the flow stopped.
 */
#include "ostrel_app/features/rewards/redeem_flow.h"

#include "ostrel_core/rewards/rewards_models.h"
#include "ostrel_core/rewards/rewards_page.h"

#include <QCoreApplication>

using namespace ostrel::rewards;

namespace {

QString rewardsText(const char* source) {
    return QCoreApplication::translate("Rewards", source);
}

// The parameters are taken by value because they must survive the suspension, when the caller's
// temporaries may be gone. The entry is a local of the coroutine for the same reason: it stays
// alive until the dialog has closed.
QCoro::Task<QVariant> showDialog(std::shared_ptr<AuthDialogHost> host, QString kind, QString title,
                                 QString message) {
    auto entry = makeDialogEntry<RedeemDialogEntry>(std::move(title), std::move(message));
    QVariant result = co_await host->show(std::move(kind), entry);
    co_return result;
}

} // namespace

QCoro::Task<RedeemOutcome> runRedeemFlow(std::shared_ptr<AuthDialogHost> host, RedeemRequest item,
                                         RedeemAction redeem, std::function<bool()> stillShown) {
    const QString title = rewardsText(QT_TRANSLATE_NOOP("Rewards", "Redeem %1")).arg(item.name);
    if (!balanceCovers(item.balance, item.cost)) {
        auto shown = showDialog(
            host, QStringLiteral("redeem_result"), title,
            rewardsText(QT_TRANSLATE_NOOP("Rewards", "You don't have enough balance to redeem "
                                                     "%1. Try again once you have enough "
                                                     "balance."))
                .arg(item.name));
        co_await std::move(shown);
        co_return RedeemOutcome::insufficient;
    }

    auto confirmation = showDialog(
        host, QStringLiteral("redeem_confirm"), title,
        rewardsText(QT_TRANSLATE_NOOP("Rewards", "This action will use %1€ from your balance. "
                                                 "Do you want to continue?"))
            .arg(formatEuroAmount(item.cost)));
    const QVariant confirmed = co_await std::move(confirmation);
    // Only a variant holding true goes on. Cancel gives false and a closed dialog gives an invalid
    // variant; both compare unequal and count as declined.
    if (confirmed != QVariant(true)) {
        co_return RedeemOutcome::declined;
    }
    if (!stillShown()) {
        co_return RedeemOutcome::abandoned;
    }

    // Starts as true so that an empty action falls through to the success message. An exception
    // from the action is not caught here and would skip the result dialog, so an action reports
    // failure by returning false.
    bool succeeded = true;
    if (redeem) {
        auto request = redeem();
        succeeded = co_await std::move(request);
    }
    // The request has already finished here, so abandoned at this point says nothing about whether
    // it succeeded.
    if (!stillShown()) {
        co_return RedeemOutcome::abandoned;
    }
    const QString message =
        succeeded
            ? rewardsText(QT_TRANSLATE_NOOP("Rewards", "Please check your email. We've sent you a "
                                                       "link with the redeemed reward."))
            : rewardsText(QT_TRANSLATE_NOOP("Rewards",
                                            "The redemption couldn't be completed. Check "
                                            "your balance and try again later."));
    auto result = showDialog(host, QStringLiteral("redeem_result"), title, message);
    co_await std::move(result);
    co_return succeeded ? RedeemOutcome::redeemed : RedeemOutcome::failed;
}
