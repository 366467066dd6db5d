/*
 * Checks how the giveaways and redeemables clients read replies, build request paths and report
 * refusals, against a canned loopback server. Each test registers its reply first, then builds an
 * API object on a client pointed at that server, awaits one call, and inspects the result or the
 * requests recorded in the server's seen list. A server lives for one test row only, so no replies
 * or recorded requests carry over.
 */
#include "ostrel_app/features/rewards/rewards_api.h"

#include "testsupport/await_task.h"
#include "testsupport/canned_http_server.h"

#include <QTest>

using namespace ostrel;
using testsupport::awaitTask;
using testsupport::CannedHttpServer;

namespace {

// Answers path (relative to the base URL) with status and body.
void answerWith(CannedHttpServer& server, const QString& path, int status, const QByteArray& body) {
    // Adds the /api/v1 prefix, so "/giveaways/user" is served at "/api/v1/giveaways/user". The
    // reply must be registered before the call under test is made.
    server.answer(QStringLiteral("/api/v1") + path, testsupport::CannedReply{status, body, {}});
}

// The client keeps only the address of the server, so the server must outlive every call made
// through it; the tests declare it first for that reason.
std::shared_ptr<ApiClient> clientFor(const CannedHttpServer& server) {
    ApiClientOptions options;
    options.baseUrl = server.baseUrl();
    options.accessToken = QStringLiteral("token");
    return std::make_shared<ApiClient>(options);
}

} // namespace

class TstRewardsApi : public QObject {
    Q_OBJECT

private slots:
    void giveaways_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("count");
        QTest::newRow("wrapped") << QByteArray(R"({"result":[{"id":1},{"id":2}]})") << 2;
        QTest::newRow("bare list") << QByteArray(R"([{"id":1}])") << 1;
        // An object where the list belongs counts as an empty list, not as one item and not as an
        // error.
        QTest::newRow("result is an object") << QByteArray(R"({"result":{"id":1}})") << 0;
    }

    void giveaways() {
        QFETCH(QByteArray, reply);
        CannedHttpServer server;
        answerWith(server, "/giveaways/user", 200, reply);
        GiveawaysApi api(clientFor(server));
        QTEST(int(awaitTask(api.getUserGiveaways()).size()), "count");
        QCOMPARE(server.seen.at(0).method, QByteArray("GET"));
    }

    void redeemables_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<double>("total");
        QTest::addColumn<int>("items");
        // The balance is text with a decimal comma here: "12,5" must come out as 12.5.
        QTest::newRow("wrapped") << QByteArray(R"({"result":{"totalBalance":"12,5",
            "redeemables":[{"id":"r1","cost":5}],"waveBalances":[]}})")
                                 << 12.5 << 1;
        // Unlike the giveaways list, a summary without the "result" wrapper is not accepted: its
        // balance of 12 and its one item are ignored, leaving 0.0 and 0.
        QTest::newRow("bare summary")
            << QByteArray(R"({"totalBalance":12,"redeemables":[{}]})") << 0.0 << 0;
    }

    void redeemables() {
        QFETCH(QByteArray, reply);
        CannedHttpServer server;
        answerWith(server, "/redeemables/user", 200, reply);
        RedeemablesApi api(clientFor(server));
        const auto summary = awaitTask(api.getUserRedeemables());
        QTEST(summary.totalBalance, "total");
        QTEST(int(summary.redeemables.size()), "items");
    }

    void redeemEncodesTheId_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("path");
        QTest::newRow("plain") << "r1"
                               << "/api/v1/redeemables/user/r1/redeem";
        // The slash has to become %2F, or "gift card/10" would add a segment to the path; the
        // blank becomes %20.
        QTest::newRow("space and slash") << "gift card/10"
                                         << "/api/v1/redeemables/user/gift%20card%2F10/redeem";
        // Left as they are, "?" would start the query and "#" the fragment, cutting the id down to
        // "a". The empty query checked below shows that this did not happen.
        QTest::newRow("query characters") << "a?b#c&d"
                                          << "/api/v1/redeemables/user/a%3Fb%23c%26d/redeem";
    }

    void redeemEncodesTheId() {
        QFETCH(QString, id);
        QFETCH(QString, path);
        CannedHttpServer server;
        // Registered under the full encoded path, without answerWith, because the path column
        // already holds the prefix.
        server.answer(path, testsupport::CannedReply{200, "{}", {}});
        RedeemablesApi api(clientFor(server));
        awaitTask(api.redeem(id)); // an id encoded any other way would meet a 404
        QCOMPARE(server.seen.size(), 1);
        QCOMPARE(server.seen.at(0).method, QByteArray("POST"));
        QCOMPARE(server.seen.at(0).path, path);
        QCOMPARE(server.seen.at(0).query, QString());
        QCOMPARE(server.seen.at(0).body, QByteArray("{}"));
    }

    void failedRedeemReachesTheCaller() {
        CannedHttpServer server;
        answerWith(server, "/redeemables/user/r1/redeem", 409,
                   R"({"message":"Not enough balance"})");
        RedeemablesApi api(clientFor(server));
        try {
            awaitTask(api.redeem("r1"));
            // Reached only if the call returns normally. The 409 has to arrive as an ApiException
            // that still carries its status code.
            QFAIL("expected ApiException");
        } catch (const ApiException& e) {
            QCOMPARE(e.statusCode(), 409);
        }
    }
};

QTEST_GUILESS_MAIN(TstRewardsApi)
#include "tst_rewards_api.moc"
