// Questionnaire waves, modules, questions of every type, rules, stored answers, module
// completion, and the rewards they earn, over real HTTP.

#include "standin/tests/standin_client.h"

using standintest::Response;
using standintest::Standin;

namespace {

const QString kAnswer = QStringLiteral("/api/v1/survey/waves/question/answer/");

// An id that is not in the module gives an empty object, whose fields then read as undefined.
QJsonObject questionIn(const Response& module, int id) {
    for (const QJsonValue& q : module.result()["questions"].toArray()) {
        if (q["id"].toInt() == id) {
            return q.toObject();
        }
    }
    return {};
}

// The id is a QJsonValue because waves and modules use numbers while giveaways use text such as
// "g-tablet". The comparison respects the JSON type, so 1 does not match "1".
QJsonObject byId(const QJsonArray& list, const QJsonValue& id) {
    for (const QJsonValue& item : list) {
        if (item["id"] == id) {
            return item.toObject();
        }
    }
    return {};
}

QJsonArray ints(std::initializer_list<int> values) {
    QJsonArray out;
    for (int v : values) {
        out.append(v);
    }
    return out;
}

// Builds the body of an answer request. The three lists belong together by position: answer(1004,
// {10041, 10042}, {100411, 100425}) picks cell 100411 in row 10041 and 100425 in row 10042. Empty
// cells and values are left out of the JSON, but answersIds is always sent, because an empty list
// there is the request to clear the answer.
QJsonObject answer(int question, std::initializer_list<int> answers,
                   std::initializer_list<int> cells = {}, QJsonArray values = {}) {
    QJsonObject body{{"questionId", question}, {"answersIds", ints(answers)}};
    if (cells.size() > 0) {
        body["answerMatrixOptionIds"] = ints(cells);
    }
    if (!values.isEmpty()) {
        body["values"] = values;
    }
    return body;
}

} // namespace

class StandinSurveysTest : public QObject {
    Q_OBJECT

private slots:
    void waveList() {
        Standin s;
        const QString token = s.loginAna();
        const Response open = s.get("/api/v1/survey/waves?showExpired=false", token);
        QCOMPARE(open.status, 200);
        const QJsonArray waves = open.result()["waves"].toArray();
        // Only two waves without the expired ones; wave 3 is looked up further down, with
        // showExpired=true.
        QCOMPARE(waves.size(), 2);
        QCOMPARE(byId(waves, 1)["status"].toString(), QStringLiteral("IN_PROGRESS"));
        QCOMPARE(byId(waves, 1)["numModules"].toInt(), 3);
        QCOMPARE(byId(waves, 1)["numFinishedModules"].toInt(), 0);
        QCOMPARE(byId(waves, 2)["status"].toString(), QStringLiteral("COMPLETED"));
        QCOMPARE(byId(waves, 2)["isExpired"].toBool(), false);
        // Spring wave counts for both raffles.
        QCOMPARE(open.result()["entries"].toInt(), 2);

        const Response all = s.get("/api/v1/survey/waves?showExpired=true", token);
        const QJsonObject expired = byId(all.result()["waves"].toArray(), 3);
        QCOMPARE(expired["status"].toString(), QStringLiteral("EXPIRED"));
        QCOMPARE(expired["isExpired"].toBool(), true);

        // The full send() form is needed to pass the language, here "es", which must change the
        // wave's name in the reply.
        const Response spanish =
            s.send({"GET", "/api/v1/survey/waves?showExpired=false", {}, token, {}, "es"});
        QCOMPARE(byId(spanish.result()["waves"].toArray(), 1)["name"].toString(),
                 QStringLiteral("Hábitos digitales 2026"));
        // The flag has to be true or false; another word is a bad request, not a silent default.
        QCOMPARE(s.get("/api/v1/survey/waves?showExpired=maybe", token).status, 400);
        QCOMPARE(s.get("/api/v1/survey/waves?showExpired=false").status, 401);
    }

    void modulesAndEveryQuestionType() {
        Standin s;
        const QString token = s.loginAna();
        const QJsonArray modules =
            s.get("/api/v1/survey/waves/1/modules", token).result().toArray();
        QCOMPARE(modules.size(), 3);
        // The one completed question is 1001, which the seed data already answers with 10011, as
        // checked further down.
        QCOMPARE(byId(modules, 101)["completedQuestions"].toInt(), 1);
        QCOMPARE(byId(modules, 101)["totalQuestions"].toInt(), 3); // Q3 hidden by its rule
        // The key is spelled this way in the response, so the lookup has to use the same spelling.
        QCOMPARE(byId(modules, 103)["isAccesible"].toBool(), false);
        QCOMPARE(s.get("/api/v1/survey/waves/9/modules", token).status, 404);

        // Gathers the types over both open modules, since the check is that together they cover
        // all six. Module 103 is left out because it is still locked and would answer 403.
        QSet<QString> types;
        for (int module : {101, 102}) {
            const Response detail =
                s.get(QStringLiteral("/api/v1/survey/waves/1/module/%1").arg(module), token);
            QCOMPARE(detail.status, 200);
            for (const QJsonValue& q : detail.result()["questions"].toArray()) {
                types.insert(q["questionType"].toString());
            }
        }
        QCOMPARE(types, (QSet<QString>{"UNIQUE", "MULTIPLE", "MATRIX", "SINGLE_INPUT_NUMERIC",
                                       "MULTI_INPUT_NUMERIC", "SELECT_FROM_EXTERNAL_LIST"}));

        const Response first = s.get("/api/v1/survey/waves/1/module/101", token);
        const QJsonObject q1 = questionIn(first, 1001);
        QCOMPARE(q1["userAnswer"][0]["answerId"].toInt(), 10011);
        QCOMPARE(q1["answers"][3]["allowOtherValue"].toBool(), true);
        QCOMPARE(questionIn(first, 1002)["answers"][4]["event"].toString(),
                 QStringLiteral("EXCLUDE"));
        QCOMPARE(questionIn(first, 1002)["answers"][3]["writeType"].toString(),
                 QStringLiteral("TEXT"));
        const QJsonObject q3 = questionIn(first, 1003);
        QCOMPARE(q3["isBlockedByRule"].toBool(), true);
        QVERIFY(!q3["rule"]["rule"].toString().isEmpty());
        // The reference to another question's answer is served as a raw placeholder, not replaced
        // with text by the server.
        QVERIFY(q3["description"].toString().contains("$[Q1.answer;"));
        const QJsonArray cells =
            questionIn(first, 1004)["answers"][0]["answerMatrixOptions"].toArray();
        QCOMPARE(cells.size(), 5);
        // internalId counts from 1, so the cell at index 4 has number 5.
        QCOMPARE(cells[4]["internalId"].toInt(), 5);

        const Response second = s.get("/api/v1/survey/waves/1/module/102", token);
        QCOMPARE(questionIn(second, 1012)["answers"][0]["writeType"].toString(),
                 QStringLiteral("DATE"));
        QCOMPARE(questionIn(second, 1011)["answers"][0]["maxNumericValue"].toInt(), 50);
        QCOMPARE(
            questionIn(second, 1014)["answers"][0]["answerMatrixOptions"][1]["name"].toString(),
            QStringLiteral("No"));

        // A locked module is reported as forbidden, an id that is not in the wave as not found.
        QCOMPARE(s.get("/api/v1/survey/waves/1/module/103", token).status, 403);
        QCOMPARE(s.get("/api/v1/survey/waves/1/module/999", token).status, 404);
    }

    // Question 1003 is shown or hidden by the stored answer to 1001. The test flips that answer to
    // 10012 and back, and checks that the rule is evaluated again each time, both for the module
    // view and for accepting answers.
    void rulesFollowStoredAnswers() {
        Standin s;
        const QString token = s.loginAna();
        QCOMPARE(s.post(kAnswer + "1", answer(1003, {10031}), token).status, 400); // still hidden
        // Choosing 10012 instead of the seeded 10011 lifts the block, so the question count of
        // module 101 goes from 3 to 4.
        QCOMPARE(s.post(kAnswer + "1", answer(1001, {10012}), token).status, 200);
        Response module = s.get("/api/v1/survey/waves/1/module/101", token);
        QCOMPARE(questionIn(module, 1003)["isBlockedByRule"].toBool(), false);
        QCOMPARE(byId(s.get("/api/v1/survey/waves/1/modules", token).result().toArray(),
                      101)["totalQuestions"]
                     .toInt(),
                 4);
        QCOMPARE(s.post(kAnswer + "1", answer(1003, {10031}), token).status, 200);

        // Going back to 10011 hides 1003 again, even though it has been answered in the meantime.
        QCOMPARE(s.post(kAnswer + "1", answer(1001, {10011}), token).status, 200);
        module = s.get("/api/v1/survey/waves/1/module/101", token);
        QCOMPARE(questionIn(module, 1003)["isBlockedByRule"].toBool(), true);
    }

    void answerValidation_data() {
        QTest::addColumn<int>("wave");
        // Bodies are raw bytes rather than JSON objects, so that rows can also send broken JSON
        // and fields of the wrong type.
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::newRow("single choice")
            << 1 << QByteArray("{\"questionId\":1001,\"answersIds\":[10012]}") << 200;
        // The question id may arrive as text; it is accepted like the number.
        QTest::newRow("question id as text")
            << 1 << QByteArray("{\"questionId\":\"1002\",\"answersIds\":[10021]}") << 200;
        // Values line up with answersIds by position, so the choice without text, 10021, needs an
        // empty string to keep "Forum" next to 10024.
        QTest::newRow("free text on a choice")
            << 1
            << QByteArray(
                   "{\"questionId\":1002,\"answersIds\":[10021,10024],\"values\":[\"\",\"Forum\"]}")
            << 200;
        // One cell per row, in the same order as the rows: 100411 for 10041 and 100425 for 10042.
        QTest::newRow("matrix rows")
            << 1
            << QByteArray("{\"questionId\":1004,\"answersIds\":[10041,10042],"
                          "\"answerMatrixOptionIds\":[100411,100425]}")
            << 200;
        QTest::newRow("inputs") << 1
                                << QByteArray("{\"questionId\":1012,\"answersIds\":[10121,10122],"
                                              "\"values\":[\"2026-11-02\",\"2\"]}")
                                << 200;
        QTest::newRow("clearing") << 1 << QByteArray("{\"questionId\":1002,\"answersIds\":[]}")
                                  << 200;
        QTest::newRow("unknown question")
            << 1 << QByteArray("{\"questionId\":999,\"answersIds\":[1]}") << 404;
        // Question 2001 does exist, but in wave 2. Asked for under wave 1 it is not found, while
        // the "closed wave" row, with the same body under wave 2, gets 403.
        QTest::newRow("question of another wave")
            << 1 << QByteArray("{\"questionId\":2001,\"answersIds\":[20011]}") << 404;
        QTest::newRow("unknown wave")
            << 9 << QByteArray("{\"questionId\":1001,\"answersIds\":[10011]}") << 404;
        QTest::newRow("closed wave")
            << 2 << QByteArray("{\"questionId\":2001,\"answersIds\":[20011]}") << 403;
        QTest::newRow("answer of another question")
            << 1 << QByteArray("{\"questionId\":1001,\"answersIds\":[10021]}") << 400;
        QTest::newRow("two answers to a single choice")
            << 1 << QByteArray("{\"questionId\":1001,\"answersIds\":[10011,10012]}") << 400;
        QTest::newRow("same answer twice")
            << 1 << QByteArray("{\"questionId\":1002,\"answersIds\":[10021,10021]}") << 400;
        // 10025 cannot be combined with another choice, although the question itself takes several
        // answers.
        QTest::newRow("exclusive with others")
            << 1 << QByteArray("{\"questionId\":1002,\"answersIds\":[10021,10025]}") << 400;
        QTest::newRow("matrix without cells")
            << 1 << QByteArray("{\"questionId\":1004,\"answersIds\":[10041]}") << 400;
        // Cell 100421 belongs to the matrix but to the row of 10042, so pairing it with 10041 is
        // refused.
        QTest::newRow("cell of another row")
            << 1
            << QByteArray("{\"questionId\":1004,\"answersIds\":[10041],\"answerMatrixOptionIds\":["
                          "100421]}")
            << 400;
        QTest::newRow("cells on a choice")
            << 1
            << QByteArray("{\"questionId\":1001,\"answersIds\":[10011],\"answerMatrixOptionIds\":["
                          "100411]}")
            << 400;
        // Two answers with one value: the lists must have the same length, since position is what
        // links them.
        QTest::newRow("values do not line up")
            << 1
            << QByteArray(
                   "{\"questionId\":1012,\"answersIds\":[10121,10122],\"values\":[\"2026-11-02\"]}")
            << 400;
        // The highest value for this input is 50, as the module test reads from maxNumericValue,
        // so 51 is the first whole number outside the range.
        QTest::newRow("number out of range")
            << 1 << QByteArray("{\"questionId\":1011,\"answersIds\":[10111],\"values\":[\"51\"]}")
            << 400;
        QTest::newRow("not a number")
            << 1
            << QByteArray("{\"questionId\":1011,\"answersIds\":[10111],\"values\":[\"three\"]}")
            << 400;
        // Well formed as a date, but February has no 30th day, so a check of the pattern alone
        // would let it through.
        QTest::newRow("no such date")
            << 1
            << QByteArray(
                   "{\"questionId\":1012,\"answersIds\":[10121],\"values\":[\"2026-02-30\"]}")
            << 400;
        QTest::newRow("ids not a list")
            << 1 << QByteArray("{\"questionId\":1001,\"answersIds\":10011}") << 400;
        QTest::newRow("malformed") << 1 << QByteArray("{\"questionId\":") << 400;
        // The question exists in the wave, but its module 103 cannot be answered before it opens.
        QTest::newRow("locked module")
            << 1 << QByteArray("{\"questionId\":1021,\"answersIds\":[10211]}") << 403;
    }
    void answerValidation() {
        QFETCH(int, wave);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        Standin s;
        const QString token = s.loginAna();
        // Taken after the login, so that whatever the login writes is not mistaken for an effect
        // of the answer.
        const QByteArray before = s.stateFile();
        const Response r = s.send({"POST", kAnswer + QString::number(wave), body, token});
        QCOMPARE(r.status, status);
        // A refused answer must carry a message and leave the state file exactly as it was, with
        // no part of the answer stored.
        if (status != 200) {
            QVERIFY(!r.message().isEmpty());
            QCOMPARE(s.stateFile(), before);
        }
    }

    void storedAnswersComeBack() {
        Standin s;
        const QString token = s.loginAna();
        QCOMPARE(
            s.post(kAnswer + "1", answer(1004, {10041, 10042}, {100411, 100425}), token).status,
            200);
        // A date and a free text in one question, matched by position to the inputs 10121 and
        // 10123.
        QCOMPARE(s.post(kAnswer + "1",
                        answer(1012, {10121, 10123}, {}, {"2026-11-02", "External disk"}), token)
                     .status,
                 200);
        const QJsonArray matrix =
            questionIn(s.get("/api/v1/survey/waves/1/module/101", token), 1004)["userAnswer"]
                .toArray();
        QCOMPARE(matrix.size(), 2);
        // The stored rows return in the order they were sent, each with its own cell, so index 1
        // is row 10042 with cell 100425.
        QCOMPARE(matrix[1]["answerId"].toInt(), 10042);
        QCOMPARE(matrix[1]["answerMatrixOption"]["id"].toInt(), 100425);
        const QJsonArray inputs =
            questionIn(s.get("/api/v1/survey/waves/1/module/102", token), 1012)["userAnswer"]
                .toArray();
        QCOMPARE(inputs[1]["value"].toString(), QStringLiteral("External disk"));

        // An empty answer list removes the stored answer: it is accepted with 200 and userAnswer
        // is empty afterwards.
        QCOMPARE(s.post(kAnswer + "1", answer(1004, {}), token).status, 200);
        QVERIFY(questionIn(s.get("/api/v1/survey/waves/1/module/101", token), 1004)["userAnswer"]
                    .toArray()
                    .isEmpty());
        // Answers are the participant's own.
        const QString lucia = s.loginLucia();
        QVERIFY(questionIn(s.get("/api/v1/survey/waves/1/module/102", lucia), 1012)["userAnswer"]
                    .toArray()
                    .isEmpty());
    }

    // Plays wave 1 from the first module to the reward. The order matters: module 103 is locked
    // until 101 and 102 are complete, and completing a module is refused while required questions
    // are open.
    void completingAWaveEarnsItsRewards() {
        Standin s;
        const QString token = s.loginAna();
        const QString complete = "/api/v1/survey/waves/complete-module/1/";
        const Response early = s.post(complete + "101", {}, token);
        QCOMPARE(early.status, 400);
        QVERIFY(early.message().contains("2")); // Q2 and the required matrix rows

        // Only 1002 and 1004 are missing in this module, because 1001 is answered in the seed data
        // and 1003 stays hidden by its rule.
        s.post(kAnswer + "1", answer(1002, {10022}), token);
        s.post(kAnswer + "1", answer(1004, {10041}, {100411}), token);
        QCOMPARE(s.post(complete + "101", {}, token).status, 400); // second required row missing
        // Both rows go into one body, since an answer request describes the whole question and not
        // just the row being added.
        s.post(kAnswer + "1", answer(1004, {10041, 10042}, {100411, 100422}), token);
        const Response done = s.post(complete + "101", {}, token);
        QCOMPARE(done.status, 200);
        // No message yet: finishing a module in the middle of the wave brings no reward to
        // announce.
        QVERIFY(!done.object().contains("message"));

        // The four questions of module 102, one by one: a number, a date, a choice and a matrix
        // with both rows.
        s.post(kAnswer + "1", answer(1011, {10111}, {}, {"3"}), token);
        s.post(kAnswer + "1", answer(1012, {10121}, {}, {"2026-11-02"}), token);
        s.post(kAnswer + "1", answer(1013, {10131}), token);
        s.post(kAnswer + "1", answer(1014, {10141, 10142}, {101411, 101422}), token);
        QCOMPARE(s.post(complete + "102", {}, token).status, 200);

        // The last module opens; ending it early leaves the rest optional.
        QCOMPARE(s.get("/api/v1/survey/waves/1/module/103", token).status, 200);
        QCOMPARE(s.post(kAnswer + "1", answer(1021, {10212}), token).status, 200);
        // Answer 10212 ends the questionnaire early, which the module reports in this flag;
        // completion then succeeds with this single answer posted.
        QCOMPARE(s.get("/api/v1/survey/waves/1/module/103", token)
                     .result()["hasTerminatePrematurely"]
                     .toBool(),
                 true);
        const Response last = s.post(complete + "103", {}, token);
        QCOMPARE(last.status, 200);
        // The message names the reward of 5, which appears in the balance below.
        QVERIFY2(last.message().contains("5"), qPrintable(last.message()));

        const QJsonArray waves =
            s.get("/api/v1/survey/waves?showExpired=false", token).result()["waves"].toArray();
        QCOMPARE(byId(waves, 1)["status"].toString(), QStringLiteral("COMPLETED"));
        // One entry more than the 2 that the wave list shows for a fresh login.
        QCOMPARE(s.get("/api/v1/survey/waves?showExpired=false", token).result()["entries"].toInt(),
                 3);
        const QJsonObject summary = s.get("/api/v1/redeemables/user", token).result().toObject();
        // The balance starts at 4.0, as the redeeming test shows, and the 5 from this wave brings
        // it to 9.0.
        QCOMPARE(summary["totalBalance"].toDouble(), 9.0);
        QCOMPARE(byId(summary["waveBalances"].toArray(), 1)["isCompleted"].toBool(), true);
        const QJsonObject tablet =
            byId(s.get("/api/v1/giveaways/user", token).result().toArray(), "g-tablet");
        // The raffle lists the waves that count for it, and wave 1 must now be marked as completed
        // there as well.
        QCOMPARE(byId(tablet["availableWaves"].toArray(), 1)["isCompleted"].toBool(), true);
    }

    // Each path is a wave number and a module number, appended to the completion address.
    void moduleCompletionErrors_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::newRow("unknown wave") << "9/101" << 404;
        QTest::newRow("unknown module") << "1/999" << 404;
        QTest::newRow("locked module") << "1/103" << 403;
        // The wave is already completed, so its modules cannot be completed again; that is a 403,
        // not a 404.
        QTest::newRow("closed wave") << "2/201" << 403;
    }
    void moduleCompletionErrors() {
        QFETCH(QString, path);
        QFETCH(int, status);
        Standin s;
        const Response r = s.post("/api/v1/survey/waves/complete-module/" + path, {}, s.loginAna());
        QCOMPARE(r.status, status);
        QVERIFY(!r.message().isEmpty());
    }

    void giveawaysShowEntriesAndDraws() {
        Standin s;
        const QJsonArray ana = s.get("/api/v1/giveaways/user", s.loginAna()).result().toArray();
        QCOMPARE(ana.size(), 2);
        // hasWon has three states: null here, and false or true for the headphones. isNull accepts
        // only an explicit null, so a missing field would fail the check.
        QVERIFY(byId(ana, "g-tablet")["hasWon"].isNull());
        // The default passed to toBool is the opposite of the expected value, here and for Lucia
        // below, so a missing or non-boolean field fails instead of passing by accident.
        QCOMPARE(byId(ana, "g-headphones")["hasWon"].toBool(true), false);
        QVERIFY(byId(ana, "g-tablet")["imageUrl"].toString().startsWith(s.base()));
        const QJsonArray lucia = s.get("/api/v1/giveaways/user", s.loginLucia()).result().toArray();
        QCOMPARE(byId(lucia, "g-headphones")["hasWon"].toBool(false), true);
        // The image address is absolute, so the base is cut off before the request. No token is
        // sent, and the image must still load.
        QCOMPARE(s.get(byId(ana, "g-tablet")["imageUrl"].toString().mid(s.base().size())).status,
                 200);
    }

    // Every row starts from a balance of 4.0. Coffee takes 3 of it and leaves 1.0; the donation
    // takes 2.5 and leaves 1.5, which no longer pays for a coffee, so that second request gets
    // 400. Rows with only refused items keep the full 4.0.
    void redeemingSpendsTheBalance_data() {
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<QList<int>>("statuses");
        QTest::addColumn<double>("balance");
        QTest::newRow("one item") << QStringList{"r-coffee"} << QList<int>{200} << 1.0;
        QTest::newRow("more than the balance") << QStringList{"r-cinema"} << QList<int>{400} << 4.0;
        QTest::newRow("second does not fit")
            << QStringList{"r-donation", "r-coffee"} << QList<int>{200, 400} << 1.5;
        QTest::newRow("unknown item") << QStringList{"r-yacht"} << QList<int>{404} << 4.0;
        // An encoded slash inside the item id must end in 404 and cost nothing.
        QTest::newRow("encoded slash") << QStringList{"r%2Fcoffee"} << QList<int>{404} << 4.0;
    }
    void redeemingSpendsTheBalance() {
        QFETCH(QStringList, items);
        QFETCH(QList<int>, statuses);
        QFETCH(double, balance);
        Standin s;
        const QString token = s.loginAna();
        // Items are redeemed in order with the same login, so each one meets the balance the
        // previous one left; statuses holds the expected result at the same index.
        for (qsizetype i = 0; i < items.size(); ++i) {
            const Response r =
                s.post("/api/v1/redeemables/user/" + items[i] + "/redeem", {}, token);
            QCOMPARE(r.status, statuses[i]);
            if (r.status == 400) {
                QCOMPARE(r.message(), QStringLiteral("Insufficient balance"));
            }
        }
        // Read once after all requests, which also shows that refused ones took nothing.
        QCOMPARE(s.get("/api/v1/redeemables/user", token).result()["totalBalance"].toDouble(),
                 balance);
        // Without a token the answer is 401 whatever the balance is.
        QCOMPARE(s.post("/api/v1/redeemables/user/r-coffee/redeem", {}).status, 401);
    }
};

QTEST_GUILESS_MAIN(StandinSurveysTest)
#include "tst_standin_surveys.moc"
