// The answer and completion protocols of the answering page against a canned service: what is
// sent, which banner shows, what reloads, and what a failure leaves behind.

#include "ostrel_app/features/questionnaires/module_protocols.h"
#include "ostrel_app/features/questionnaires/survey_providers.h"
#include "ostrel_app/features/rewards/rewards_providers.h"
#include "testsupport/await_task.h"
#include "testsupport/screen_data_fixture.h"

#include <QTest>

using namespace ostrel::survey;
using testsupport::nextTurns;
using testsupport::ScreenDataFixture;

namespace {

// Replaces the real dialog host so that the protocols can run without a window. Banners go into a
// list the tests inspect afterwards, and a dialog request is answered at once, so nothing waits
// for a user.
class RecordingHost final : public AuthDialogHost {
public:
    // Text and error flag in call order. Tests check the size before reading first(), because
    // first() on an empty list is not allowed.
    QList<QPair<QString, bool>> banners;
    // Fixed to true, so a hidden page is not covered by these tests.
    bool isShown() const override { return true; }
    // Finishes without suspending and hands back an invalid QVariant, the same as a dialog closed
    // without a result value.
    QCoro::Task<QVariant> show(QString, std::shared_ptr<DialogEntry>) override {
        co_return QVariant();
    }
    void showBanner(const QString& text, bool error) override { banners.append({text, error}); }
};

// The 7 and 5 in these paths must match the wave and module ids given to ModuleProtocols below.
// The paths leave out the "/api/v1" prefix, which requestsTo() adds.
constexpr auto kAnswerPath = "/survey/waves/question/answer/7";
constexpr auto kCompletePath = "/survey/waves/complete-module/7/5";
constexpr auto kModulePath = "/survey/waves/7/module/5";
constexpr auto kModulesPath = "/survey/waves/7/modules";

// Counts since the fixture was built, whatever the method or status. Tests that load something
// first therefore take a baseline and compare the difference.
int requestsTo(const ScreenDataFixture& f, const QString& path) {
    int n = 0;
    for (const auto& request : f.server.seen) {
        // Whole paths are compared, so ".../7/modules" and ".../7/module/5" never count for each
        // other.
        n += request.path == QStringLiteral("/api/v1") + path ? 1 : 0;
    }
    return n;
}

// The tests count answer requests and do not look at the body, so these values need only form a
// valid request.
SurveyAnswerRequest sampleRequest() {
    return SurveyAnswerRequest{QStringLiteral("17"), {101}, {}, {}};
}

} // namespace

class TestModuleProtocols : public QObject {
    Q_OBJECT

private slots:
    void answer_data();
    void answer();
    void answerReloadsTheModuleBeforeReturning();
    void complete_data();
    void complete();
    void completionRefreshesTheListsAndKeptRewards();
    void terminateText_data();
    void terminateText();
};

void TestModuleProtocols::answer_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("stored");
    // An empty value means that no banner at all may appear, not that an empty one is shown.
    QTest::addColumn<QString>("banner");

    QTest::newRow("stored") << 200 << QByteArray("{}") << "Q" << true << QString();
    // The title is trimmed before it is joined to the message with a line break.
    QTest::newRow("service message under the title")
        << 400 << QByteArray(R"({"message":"Answer rejected"})") << "  Your devices  " << false
        << "Your devices\nAnswer rejected";
    QTest::newRow("no message: the default text")
        << 500 << QByteArray("{}") << "Q" << false << "Q\nCouldn't load the questionnaires";
    // A title that trims to nothing must not leave an empty first line in the banner.
    QTest::newRow("blank title: only the message")
        << 400 << QByteArray(R"({"message":"Nope"})") << "   " << false << "Nope";
    // 61 characters; the cut at 57 ends in blanks, which go.
    QTest::newRow("long title cut at 57")
        << 400 << QByteArray(R"({"message":"Nope"})")
        << QString("a").repeated(54) + "   " + QString("b").repeated(4) << false
        << QString("a").repeated(54) + "…\nNope";
    // The other side of the limit: 60 characters stay whole, while the 61 of the row above are cut
    // to 57 and get the ellipsis.
    QTest::newRow("60 characters kept")
        << 400 << QByteArray(R"({"message":"Nope"})") << QString("c").repeated(60) << false
        << QString("c").repeated(60) + "\nNope";
}

void TestModuleProtocols::answer() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, title);
    QFETCH(bool, stored);
    QFETCH(QString, banner);

    ScreenDataFixture f;
    f.session().signIn("u1", "t1");
    f.answer(kAnswerPath, status, body);
    f.answer(kModulesPath, 200, R"([{"id":5,"name":"M"}])");
    // The list must be open and loaded before the post, otherwise there would be nothing to
    // reload. The count taken after this load is the baseline.
    auto modules = f.open(moduleSummariesProvider(7));
    testsupport::awaitTask(f.container->future(moduleSummariesProvider(7)));
    const int listLoads = requestsTo(f, kModulesPath);

    auto host = std::make_shared<RecordingHost>();
    ModuleProtocols protocols(*f.container, host, 7, 5);
    // The last argument is false here, so the module itself must not be fetched; the zero count
    // for kModulePath below checks that.
    const bool ok = testsupport::awaitTask(protocols.postAnswer(sampleRequest(), title, false));
    // Gives a reload the chance to start, and the await that follows lets it finish. Counting
    // straight after postAnswer could miss it.
    nextTurns();
    testsupport::awaitTask(f.container->future(moduleSummariesProvider(7)));

    QCOMPARE(ok, stored);
    // Exactly one request in the failing rows too: an answer is not sent again after an error.
    QCOMPARE(requestsTo(f, kAnswerPath), 1);
    // Only a stored answer changes the module cards' progress.
    QCOMPARE(requestsTo(f, kModulesPath), listLoads + (stored ? 1 : 0));
    QCOMPARE(requestsTo(f, kModulePath), 0);
    if (banner.isEmpty()) {
        QVERIFY(host->banners.isEmpty());
    } else {
        QCOMPARE(host->banners.size(), 1);
        QCOMPARE(host->banners.first().first, banner);
        QVERIFY(host->banners.first().second);
    }
}

// With the last argument true, postAnswer fetches the module again before it completes. The counts
// are read right after the await, with no extra event loop turns, so a reload that started later
// would fail the test.
void TestModuleProtocols::answerReloadsTheModuleBeforeReturning() {
    for (const int reloadStatus : {200, 500}) {
        ScreenDataFixture f;
        f.session().signIn("u1", "t1");
        f.answer(kAnswerPath, 200, "{}");
        f.answer(kModulePath, 200, R"({"result":{"id":5,"name":"Before","questions":[]}})");
        // Collects the states the provider passes through, so the last entry is what a screen
        // would be showing.
        std::vector<AsyncValue<SurveyModuleDetail>> shown;
        auto screen = f.open(moduleDetailProvider(ModuleDetailKey{5, 7}), &shown);
        testsupport::awaitTask(f.container->future(moduleDetailProvider(ModuleDetailKey{5, 7})));
        // Swapped only after the first load has finished, so the name "After" can come from
        // nowhere but the refetch.
        f.answer(kModulePath, reloadStatus, R"({"result":{"id":5,"name":"After","questions":[]}})");

        auto host = std::make_shared<RecordingHost>();
        ModuleProtocols protocols(*f.container, host, 7, 5);
        const bool ok = testsupport::awaitTask(protocols.postAnswer(sampleRequest(), "Q", true));

        // A failed refetch never turns the stored answer into a failure.
        QVERIFY(ok);
        QVERIFY(host->banners.isEmpty());
        // One request for the first load and one for the refetch, also when the refetch gets a
        // 500.
        QCOMPARE(requestsTo(f, kModulePath), 2);
        QVERIFY(!shown.empty());
        // After a failed refetch the test leaves open which state is shown; it only requires that
        // the answer counts as stored.
        if (reloadStatus == 200) {
            QVERIFY(shown.back().hasValue());
            QCOMPARE(shown.back().value().name, QString("After"));
        }
    }
}

void TestModuleProtocols::complete_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("withFallback");
    QTest::addColumn<bool>("completed");
    QTest::addColumn<QString>("banner");

    // The message is shown with its outer blanks, unlike the title in postAnswer; only a message
    // of nothing but blanks counts as missing.
    QTest::newRow("service message")
        << 200 << QByteArray(R"({"message":" Well done "})") << false << true << " Well done ";
    QTest::newRow("service message wins over the fallback")
        << 200 << QByteArray(R"({"message":"Thanks"})") << true << true << "Thanks";
    QTest::newRow("blank message")
        << 200 << QByteArray(R"({"message":"   "})") << false << true << "Module completed";
    // The fallback replaces the default text, and only when the service sent no usable message.
    QTest::newRow("blank message, ended early")
        << 200 << QByteArray(R"({"message":"   "})") << true << true << "Questionnaire ended";
    // The status alone decides success; a body of an unexpected shape only costs the message.
    QTest::newRow("not an object")
        << 200 << QByteArray("[]") << false << true << "Module completed";
    QTest::newRow("service error")
        << 409 << QByteArray(R"({"message":"Module closed"})") << false << false << "Module closed";
    // The fallback is given here but must not appear, since it announces an ending that did not
    // happen.
    QTest::newRow("error without message")
        << 500 << QByteArray("{}") << true << false << "Couldn't load the questionnaires";
}

void TestModuleProtocols::complete() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, withFallback);
    QFETCH(bool, completed);
    QFETCH(QString, banner);

    ScreenDataFixture f;
    f.session().signIn("u1", "t1");
    f.answer(kCompletePath, status, body);
    auto host = std::make_shared<RecordingHost>();
    ModuleProtocols protocols(*f.container, host, 7, 5);
    const auto fallback =
        withFallback ? std::optional<QString>(questionnaireEndedText()) : std::nullopt;
    const bool ok = testsupport::awaitTask(protocols.complete(fallback));

    QCOMPARE(ok, completed);
    QCOMPARE(requestsTo(f, kCompletePath), 1);
    // No provider is open in this test, so a successful completion has no list to refetch and the
    // POST should be the last request recorded.
    QCOMPARE(f.server.seen.last().method, QByteArray("POST"));
    QCOMPARE(f.server.seen.last().body, QByteArray("{}"));
    // Unlike a stored answer, a completion shows a banner on success as well; the error flag tells
    // the two outcomes apart.
    QCOMPARE(host->banners.size(), 1);
    QCOMPARE(host->banners.first().first, banner);
    QCOMPARE(host->banners.first().second, !completed);
}

void TestModuleProtocols::completionRefreshesTheListsAndKeptRewards() {
    ScreenDataFixture f;
    f.session().signIn("u1", "t1");
    f.answer(kCompletePath, 200, "{}");
    f.answer("/survey/waves", 200, R"({"result":{"waves":[],"entries":0}})");
    f.answer(kModulesPath, 200, "[]");
    f.answer("/giveaways/user", 200, "[]");
    // These handles live until the end of the test, which keeps the four providers in use while
    // the completion refreshes them.
    auto current = f.open(questionnairesProvider(false));
    auto all = f.open(questionnairesProvider(true));
    auto modules = f.open(moduleSummariesProvider(7));
    auto giveaways = f.open(userGiveawaysProvider);
    testsupport::awaitTask(f.container->future(questionnairesProvider(false)));
    testsupport::awaitTask(f.container->future(questionnairesProvider(true)));
    testsupport::awaitTask(f.container->future(moduleSummariesProvider(7)));
    testsupport::awaitTask(f.container->future(userGiveawaysProvider));
    // Baselines after the first loads, so the checks below see only what the completion caused.
    const int waveLoads = requestsTo(f, "/survey/waves");
    const int moduleLoads = requestsTo(f, kModulesPath);
    const int giveawayLoads = requestsTo(f, "/giveaways/user");

    auto host = std::make_shared<RecordingHost>();
    ModuleProtocols protocols(*f.container, host, 7, 5);
    QVERIFY(testsupport::awaitTask(protocols.complete(std::nullopt)));
    // Awaiting the futures again lets the refreshed loads finish before the requests are counted.
    testsupport::awaitTask(f.container->future(questionnairesProvider(false)));
    testsupport::awaitTask(f.container->future(questionnairesProvider(true)));
    testsupport::awaitTask(f.container->future(moduleSummariesProvider(7)));
    testsupport::awaitTask(f.container->future(userGiveawaysProvider));
    nextTurns();

    // Two, because the lists with and without expired waves share this path and differ only in a
    // query, which the comparison leaves out.
    QCOMPARE(requestsTo(f, "/survey/waves"), waveLoads + 2);
    QCOMPARE(requestsTo(f, kModulesPath), moduleLoads + 1);
    QCOMPARE(requestsTo(f, "/giveaways/user"), giveawayLoads + 1);
    // Rewards nobody keeps are not fetched for nothing.
    QCOMPARE(requestsTo(f, "/redeemables/user"), 0);
}

void TestModuleProtocols::terminateText_data() {
    QTest::addColumn<QVariant>("label");
    // Only the start and the closing question are compared, so the wording between them can change
    // freely.
    QTest::addColumn<QString>("expectedStart");

    QTest::newRow("quoted label") << QVariant("I have no devices")
                                  << "By selecting “I have no devices” on this question";
    QTest::newRow("blank label") << QVariant("   ") << "With this answer, the questionnaire";
    QTest::newRow("no label") << QVariant() << "With this answer, the questionnaire";
}

void TestModuleProtocols::terminateText() {
    QFETCH(QVariant, label);
    QFETCH(QString, expectedStart);
    // An invalid QVariant carries "no label" through the data table and becomes nullopt, which
    // keeps it apart from a label of blanks.
    const auto text =
        terminateModuleText(label.isValid() ? std::optional(label.toString()) : std::nullopt);
    QVERIFY2(text.startsWith(expectedStart), qPrintable(text));
    QVERIFY(text.endsWith("Do you want to continue?"));
}

// No GUI application is needed, since the recording host opens no windows. The moc include has to
// follow because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestModuleProtocols)
#include "tst_module_protocols.moc"
