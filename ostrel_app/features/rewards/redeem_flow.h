#pragma once

// Redeeming one item: the local balance check, the confirmation, the request and the result,
// each shown as a dialog of the page (kinds "redeem_confirm" and "redeem_result").

#include "ostrel_app/features/auth/auth_dialogs.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

// A dialog with a title and a message: the confirmation closes with true (Accept), false
// (Cancel) or nothing (closed); the result dialog closes with nothing.
class RedeemDialogEntry : public DialogEntry {
    Q_OBJECT
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString message READ message CONSTANT)

public:
    RedeemDialogEntry(QString title, QString message, QObject* parent = nullptr)
        : DialogEntry(parent)
        , m_title(std::move(title))
        , m_message(std::move(message)) {}

    QString title() const { return m_title; }
    QString message() const { return m_message; }

private:
    QString m_title;
    QString m_message;
};

struct RedeemRequest {
    QString id;
    QString name;
    double cost = 0;
    double balance = 0;
};

enum class RedeemOutcome {
    insufficient, // refused locally, nothing sent
    declined,     // cancelled or closed at the confirmation
    redeemed,
    failed,
    abandoned, // the card left the screen on the way
};

// Runs the request and tells whether it succeeded (it refreshes the balance itself).
using RedeemAction = std::function<QCoro::Task<bool>()>;

// `redeem` empty: the tour's sample item, which counts as redeemed without a request.
// `stillShown` is asked after each wait: false ends the flow without showing anything more.
QCoro::Task<RedeemOutcome> runRedeemFlow(std::shared_ptr<AuthDialogHost> host, RedeemRequest item,
                                         RedeemAction redeem, std::function<bool()> stillShown);
