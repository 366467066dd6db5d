/*
 * Feeds JSON text through the rewards decoders and checks the values, defaults and skipped entries
 * that come out. Most cases are data tables: a slot ending in _data fills rows, and Qt Test runs
 * the slot of the same name once per row. Giveaway replies are decoded first, and the lists they
 * give then feed the raffle outcome and the merged participation waves. The same tolerant number
 * reading is checked for item costs, total balances and wave rewards. Euro formatting is checked
 * apart, under two default locales that must give the same text.
 */
#include "ostrel_core/rewards/rewards_models.h"

#include <nlohmann/json.hpp>

#include <QLocale>
#include <QTest>

using namespace ostrel::rewards;
using Json = nlohmann::ordered_json;

namespace {

// Malformed text makes the library's parse throw, so rows must hold valid JSON. What they vary is
// the types and the missing keys, which the decoders have to cope with.
Json parse(const QString& text) {
    return Json::parse(text.toStdString());
}

// An empty optional becomes an invalid QVariant. That way a row can tell "no value" from an empty
// string or, in the overload below, from false.
QVariant opt(const std::optional<QString>& v) {
    return v ? QVariant(*v) : QVariant();
}
QVariant opt(const std::optional<bool>& v) {
    return v ? QVariant(*v) : QVariant();
}

// "id:name:completed" per wave, for compact comparisons.
QStringList describe(const QList<GiveawayWave>& waves) {
    QStringList out;
    for (const auto& wave : waves) {
        out.append(QStringLiteral("%1:%2:%3")
                       .arg(wave.id)
                       .arg(wave.name)
                       .arg(wave.isCompleted ? "true" : "false"));
    }
    return out;
}

// The id is there so that a test can tell which giveaway was picked as the winner.
Giveaway withHasWon(std::optional<bool> hasWon, const QString& id) {
    Giveaway giveaway;
    giveaway.id = id;
    giveaway.hasWon = hasWon;
    return giveaway;
}

} // namespace

class TstRewardsModels : public QObject {
    Q_OBJECT

private slots:
    void giveaway_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QVariant>("imageUrl");
        QTest::addColumn<QVariant>("hasWon");
        QTest::addColumn<QStringList>("waves");

        // The leading space in the image url is expected back unchanged: blank text is rejected,
        // but other text is not trimmed.
        QTest::newRow("every field")
            << R"({"id":7,"name":"Laptop","description":"d","imageUrl":" img/y.png",
                  "hasWon":false,"availableWaves":[{"id":1,"name":"Spring","isCompleted":true}]})"
            << "7"
            << "Laptop" << QVariant(" img/y.png") << QVariant(false)
            << QStringList{"1:Spring:true"};
        // A missing id or name turns into an empty string, while a missing imageUrl or hasWon
        // stays an empty optional.
        QTest::newRow("empty") << "{}"
                               << ""
                               << "" << QVariant() << QVariant() << QStringList{};
        QTest::newRow("blank image url") << R"({"imageUrl":"   "})"
                                         << ""
                                         << "" << QVariant() << QVariant() << QStringList{};
        QTest::newRow("image url not text") << R"({"imageUrl":5})"
                                            << ""
                                            << "" << QVariant() << QVariant() << QStringList{};
        // The text "true" is not converted. hasWon stays unset, which means undecided and not
        // lost.
        QTest::newRow("hasWon must be boolean") << R"({"hasWon":"true"})"
                                                << ""
                                                << "" << QVariant() << QVariant() << QStringList{};
        // Of six entries two survive. "2" is read as the number 2, and 4 is kept with an empty
        // name and isCompleted false, because its "true" is text. The ids "x" and 2.5, the missing
        // id and the bare 3 drop their entries without spoiling the rest of the list.
        QTest::newRow("waves: ids as text, bad ids and non-objects skipped")
            << R"({"availableWaves":[{"id":"2","name":"A"},{"id":"x"},{"name":"no id"},
                  {"id":2.5},3,{"id":4,"isCompleted":"true"}]})"
            << ""
            << "" << QVariant() << QVariant() << QStringList{"2:A:false", "4::false"};
        // A lone object is not taken as a list of one, even though it would be a valid wave.
        QTest::newRow("waves not a list") << R"({"availableWaves":{"id":1}})"
                                          << ""
                                          << "" << QVariant() << QVariant() << QStringList{};
    }

    void giveaway() {
        QFETCH(QString, json);
        const auto giveaway = giveawayFromJson(parse(json));
        QTEST(giveaway.id, "id");
        QTEST(giveaway.name, "name");
        // QTEST looks the column up by name and reads it as the type of its first argument, hence
        // the conversion to QVariant to match the column.
        QTEST(opt(giveaway.imageUrl), "imageUrl");
        QTEST(opt(giveaway.hasWon), "hasWon");
        QTEST(describe(giveaway.availableWaves), "waves");
    }

    void giveawaysReply_data() {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QStringList>("ids");
        // The reply may be the list itself or an object holding it under "result". The bare 2 is
        // skipped and the order of the others is kept.
        QTest::newRow("bare list") << R"([{"id":1},2,{"id":3}])" << QStringList{"1", "3"};
        QTest::newRow("wrapped list") << R"({"result":[{"id":"a"}]})" << QStringList{"a"};
        QTest::newRow("result is an object") << R"({"result":{"id":1}})" << QStringList{};
        // Only the key "result" is unwrapped, so a list under another key counts as no giveaways.
        QTest::newRow("object without result") << R"({"giveaways":[{"id":1}]})" << QStringList{};
        QTest::newRow("null result") << R"({"result":null})" << QStringList{};
        QTest::newRow("text") << R"("none")" << QStringList{};
    }

    void giveawaysReply() {
        QFETCH(QString, reply);
        QStringList ids;
        for (const auto& giveaway : giveawaysFromReply(parse(reply))) {
            ids.append(giveaway.id);
        }
        QTEST(ids, "ids");
    }

    void cost_data() {
        // The column holds raw JSON that is spliced into a document, so text values carry their
        // own quotes: "7,5" arrives as a JSON string, 12 as a number.
        QTest::addColumn<QString>("cost");
        QTest::addColumn<double>("expected");
        QTest::newRow("number") << "12" << 12.0;
        QTest::newRow("fraction") << "2.25" << 2.25;
        QTest::newRow("text with comma") << R"("7,5")" << 7.5;
        QTest::newRow("text with point") << R"("7.5")" << 7.5;
        QTest::newRow("free") << R"("free")" << 0.0;
        // Text that names a non-finite value must end as 0. A NaN balance would compare false with
        // every cost and spread through any sum.
        QTest::newRow("not a finite number") << R"("nan")" << 0.0;
        QTest::newRow("infinite") << R"("inf")" << 0.0;
        QTest::newRow("boolean") << "true" << 0.0;
        QTest::newRow("null") << "null" << 0.0;
    }

    void cost() {
        QFETCH(QString, cost);
        const auto item = redeemableFromJson(parse(QStringLiteral(R"({"cost":%1})").arg(cost)));
        QTEST(item.cost, "expected");
        // One arg call replaces both places marked %1, so the same value is tested as the total
        // and as a wave's reward.
        const auto balance = redeemablesSummaryFromJson(
            parse(QStringLiteral(R"({"totalBalance":%1,"waveBalances":[{"id":1,"reward":%1}]})")
                      .arg(cost)));
        QTEST(balance.totalBalance, "expected");
        // The wave must be kept even when its reward is unreadable, since its id is valid;
        // otherwise at(0) would be out of range.
        QTEST(balance.waveBalances.at(0).reward, "expected");
    }

    void redeemablesReply_data() {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<int>("items");
        QTest::addColumn<double>("total");
        QTest::addColumn<int>("waves");
        // One item remains because the bare 7 is skipped, "10,5" reads as 10.5, and two waves
        // remain because the id "x" is not a number.
        QTest::newRow("wrapped summary")
            << R"({"result":{"redeemables":[{"id":"r1","name":"Mug","cost":"4,5","imageUrl":"u"},7],
                  "totalBalance":"10,5",
                  "waveBalances":[{"id":"1","name":"Spring","reward":5,"isCompleted":true},
                                  {"id":"x","reward":1},{"id":2,"reward":"2,5"}]}})"
            << 1 << 10.5 << 2;
        // Unlike the giveaways reply, the summary must be wrapped in "result". Without it
        // everything stays empty, even the total of 3.
        QTest::newRow("summary without result") << R"({"redeemables":[{"id":"r1"}],
            "totalBalance":3})" << 0 << 0.0 << 0;
        QTest::newRow("result is a list") << R"({"result":[]})" << 0 << 0.0 << 0;
        QTest::newRow("bare list") << R"([{"id":"r1"}])" << 0 << 0.0 << 0;
        QTest::newRow("mistyped lists")
            << R"({"result":{"redeemables":{},"waveBalances":"no"}})" << 0 << 0.0 << 0;
    }

    void redeemablesReply() {
        QFETCH(QString, reply);
        const auto summary = redeemablesSummaryFromReply(parse(reply));
        // The column was declared as int and QTEST needs the exact same type, so the size is cast.
        QTEST(int(summary.redeemables.size()), "items");
        QTEST(summary.totalBalance, "total");
        QTEST(int(summary.waveBalances.size()), "waves");
    }

    void redeemableFields() {
        const auto summary = redeemablesSummaryFromReply(parse(R"({"result":{
            "redeemables":[{"id":5,"name":"Mug","description":"Blue","cost":"4,5","imageUrl":"u"}],
            "waveBalances":[{"id":"1","name":"Spring","reward":5,"isCompleted":true},
                            {"id":2,"reward":"2,5"}]}})"));
        // Item ids are text, so the number 5 becomes "5". The braces follow the order in which the
        // members are declared.
        const Redeemable expectedItem{"5", "Mug", "Blue", 4.5, QString("u")};
        QCOMPARE(summary.redeemables.at(0), expectedItem);
        // Wave ids are numbers, so the text "1" becomes 1, the reverse of item ids.
        const RedeemableWaveBalance spring{1, "Spring", 5, true};
        const RedeemableWaveBalance second{2, "", 2.5, false};
        // The outer parentheses keep the commas inside the braces from splitting the macro's
        // arguments.
        QCOMPARE(summary.waveBalances, (QList<RedeemableWaveBalance>{spring, second}));
    }

    void raffle_data() {
        QTest::addColumn<QVariantList>("hasWon"); // null, false or true per giveaway
        QTest::addColumn<QString>("outcome");     // "won:<id>", "lost" or "pending"
        QTest::newRow("won by the third") << QVariantList{QVariant(), false, true} << "won:2";
        QTest::newRow("first win counts") << QVariantList{true, true} << "won:0";
        // One drawn loss is enough for "lost", even while another giveaway is still undecided.
        QTest::newRow("lost") << QVariantList{QVariant(), false} << "lost";
        QTest::newRow("not drawn") << QVariantList{QVariant(), QVariant()} << "pending";
        // An empty list is pending, not lost: nothing has been drawn.
        QTest::newRow("no giveaways") << QVariantList{} << "pending";
    }

    void raffle() {
        QFETCH(QVariantList, hasWon);
        QList<Giveaway> giveaways;
        for (int i = 0; i < hasWon.size(); ++i) {
            // isNull has to be asked first, because toBool on an invalid QVariant gives false and
            // would turn an undecided giveaway into a lost one. The index serves as id, so "won:2"
            // is the third giveaway.
            giveaways.append(withHasWon(
                hasWon.at(i).isNull() ? std::nullopt : std::optional(hasWon.at(i).toBool()),
                QString::number(i)));
        }
        const auto outcome = raffleOutcome(giveaways);
        QString got;
        if (const auto* won = std::get_if<RaffleWon>(&outcome)) {
            got = "won:" + won->giveaway.id;
        } else if (std::holds_alternative<RaffleLost>(outcome)) {
            got = "lost";
        } else {
            got = "pending";
        }
        QTEST(got, "outcome");
    }

    void participation_data() {
        QTest::addColumn<QString>("giveaways");
        QTest::addColumn<QStringList>("expected");
        // Waves are merged by id across giveaways. The completed entry replaces the whole earlier
        // one, so its name "b" comes along.
        QTest::newRow("completed later replaces") << R"([{"availableWaves":[{"id":3,"name":"a"}]},
                  {"availableWaves":[{"id":3,"name":"b","isCompleted":true}]}])"
                                                  << QStringList{"3:b:true"};
        QTest::newRow("completed first is kept")
            << R"([{"availableWaves":[{"id":3,"name":"a","isCompleted":true}]},
                  {"availableWaves":[{"id":3,"name":"b"}]}])"
            << QStringList{"3:a:true"};
        // Wave 2 appears twice, both times not completed, so the first entry "x" stays and keeps
        // its place ahead of 1 and 5.
        QTest::newRow("first seen order, first of equals kept")
            << R"([{"availableWaves":[{"id":2,"name":"x"},{"id":1,"name":"y"}]},
                  {"availableWaves":[{"id":5,"name":"z"},{"id":2,"name":"w"}]}])"
            << QStringList{"2:x:false", "1:y:false", "5:z:false"};
        QTest::newRow("none") << "[]" << QStringList{};
    }

    void participation() {
        QFETCH(QString, giveaways);
        QTEST(describe(participationWaves(giveawaysFromReply(parse(giveaways)))), "expected");
    }

    void euros_data() {
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("amountText");
        QTest::newRow("whole") << 12.0 << "12";
        QTest::newRow("one decimal") << 12.5 << "12,5";
        QTest::newRow("tenth") << 0.1 << "0,1";
        QTest::newRow("two decimals") << 2.25 << "2,25";
        // Amounts are rounded to two decimals before trailing zeros go: 2.999 becomes 3.00 and
        // then "3", and 2.496 becomes 2.50 and then "2,5".
        QTest::newRow("rounds up to whole") << 2.999 << "3";
        QTest::newRow("rounds to one decimal") << 2.496 << "2,5";
        QTest::newRow("zero") << 0.0 << "0";
        // Rounding gives a negative zero here, and the sign must not show.
        QTest::newRow("tiny negative is zero") << -0.001 << "0";
        QTest::newRow("negative") << -3.5 << "-3,5";
        QTest::newRow("thousands stay ungrouped") << 1234.5 << "1234,5";
    }

    // Amounts read the same in both languages the app speaks.
    void euros() {
        QFETCH(double, amount);
        QFETCH(QString, amountText);
        // A default-constructed QLocale copies the current default, so it has to be taken before
        // the loop changes it.
        const QLocale previous;
        for (const char* language : {"en", "es"}) {
            // English writes a decimal point and Spanish a comma, so a formatter that followed the
            // default locale would fail the English pass.
            QLocale::setDefault(QLocale(QString::fromLatin1(language)));
            QCOMPARE(formatEuroAmount(amount), amountText);
            QCOMPARE(formatEuros(amount), amountText + QStringLiteral("€"));
        }
        QLocale::setDefault(previous);
    }
};

QTEST_GUILESS_MAIN(TstRewardsModels)
#include "tst_rewards_models.moc"
