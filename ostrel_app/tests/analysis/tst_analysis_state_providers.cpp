// The history providers against a loopback service whose answer depends on the status asked for,
// with the validating poll driven by manual timers.

#include "ostrel_app/core/api_client.h"
#include "ostrel_app/core/providers/timer_source.h"
#include "ostrel_app/features/analysis/analysis_state_providers.h"
#include "ostrel_app/features/auth/session_user_id.h"
#include "testsupport/await_task.h"
#include "testsupport/canned_http_server.h"
#include "testsupport/manual_timer_source.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QUrlQuery>

using namespace ostrel;
using namespace std::chrono_literals;

namespace {

// GET /analysis-state: `totals[status]` analyses for each status filter ("" = none), or the
// HTTP status in `failing[status]`.
struct HistoryService {
    testsupport::CannedHttpServer server;
    // A status without an entry counts as 0 analyses, so a test names just the statuses it cares
    // about. Both tables are read at request time: changing them between two polls changes the
    // next answer.
    QHash<QString, int> totals;
    QHash<QString, int> failing;

    HistoryService() {
        server.handler = [this](const testsupport::SeenRequest& request) {
            return answer(QUrlQuery(request.query));
        };
    }

    QString baseUrl() const { return server.baseUrl(); }

    // The queries asked, in order.
    QList<QUrlQuery> seen() const {
        QList<QUrlQuery> out;
        for (const testsupport::SeenRequest& request : server.seen) {
            out.append(QUrlQuery(request.query));
        }
        return out;
    }

    // Counts requests by status filter. A query without the parameter reads as an empty value, so
    // asked("") gives the number of unfiltered page requests and asked("validating") the number of
    // validating checks.
    int asked(const QString& status) const {
        const QList<QUrlQuery> queries = seen();
        return int(std::count_if(queries.begin(), queries.end(), [&status](const QUrlQuery& q) {
            return q.queryItemValue("status") == status;
        }));
    }

private:
    // Builds one page from totals. With total 12, page 2 and pageSize 5, i runs from 5 to 9,
    // giving an-5 to an-9, and totalPages is (12 + 4) / 5 = 3. A page past the end has an empty
    // list. pageSize must be present and not zero, as it is the divisor.
    testsupport::CannedReply answer(const QUrlQuery& query) const {
        const QString status = query.queryItemValue("status");
        const int page = query.queryItemValue("page").toInt();
        const int pageSize = query.queryItemValue("pageSize").toInt();
        const int total = totals.value(status);
        QJsonArray list;
        for (int i = (page - 1) * pageSize; i < std::min(total, page * pageSize); ++i) {
            list.append(QJsonObject{{"id", QString("an-%1").arg(i)},
                                    {"status", status.isEmpty() ? "finalized" : status}});
        }
        const QJsonObject result{{"list", list},
                                 {"page", page},
                                 {"pageSize", pageSize},
                                 {"total", total},
                                 {"totalPages", std::max(1, (total + pageSize - 1) / pageSize)}};
        // A status with no entry in failing answers 200. Failing one filter leaves the others
        // working, so a page and its validating check can fail separately.
        const int code = failing.value(status, 200);
        const QByteArray body = code == 200
                                    ? QJsonDocument(QJsonObject{{"result", result}}).toJson()
                                    : QByteArray(R"({"message":"down"})");
        return {code, body, {}};
    }
};

// Who is signed in, as the test says.
class SignedInUser : public StateNotifier<std::optional<QString>> {
public:
    SignedInUser()
        : StateNotifier<std::optional<QString>>(QStringLiteral("user-1")) {}
    void signIn(std::optional<QString> id) { setState(std::move(id)); }
};

const NotifierProvider<SignedInUser> signedInUserProvider("signedInUserProvider", [](Ref) {
    return std::make_unique<SignedInUser>();
});

// Members are destroyed in reverse order: the container first, then the timers, then the server,
// so the container is gone before the service its providers talk to.
struct Harness {
    HistoryService service;
    std::shared_ptr<testsupport::ManualTimerSource> timers =
        std::make_shared<testsupport::ManualTimerSource>();
    std::unique_ptr<ProviderContainer> container;

    Harness() {
        const QString base = service.baseUrl();
        ProviderContainer::Options options;
        options.overrides = {
            timerSourceProvider.overrideWithValue(timers),
            // Nobody's screen cache: a provider goes with its last listener.
            sessionUserIdProvider.overrideWithValue(std::nullopt),
            analysisSessionProvider.overrideWithValue(
                AnalysisSession{QStringLiteral("access-1"), QStringLiteral("user-1")}),
            analysisStateApiProvider.overrideWith([base](Ref) {
                ApiClientOptions client;
                client.accessToken = QStringLiteral("access-1");
                client.baseUrl = base;
                return std::make_shared<AnalysisStateApi>(std::make_shared<ApiClient>(client));
            }),
        };
        container = std::make_unique<ProviderContainer>(std::move(options));
    }

    // Waits for the provider's value and rethrows its error. It makes no explicit subscription, so
    // a test that needs the provider to stay alive afterwards holds one itself.
    template <typename P> auto valueOf(const P& provider) {
        return testsupport::awaitTask(container->future(provider));
    }
};

const AnalysisStateQuery firstPage; // page 1 of 10, no filters

} // namespace

class TestAnalysisStateProviders : public QObject {
    Q_OBJECT

private slots:
    void pageOfTheQuery() {
        Harness h;
        h.service.totals[""] = 12;
        const AnalysisStateQuery second(2, 5, {"startDate,desc"});
        ProviderSubscription watching = h.container->subscribe(analysisStatePageProvider(second));
        const AnalysisStatePage page = h.valueOf(analysisStatePageProvider(second));
        QCOMPARE(page.page, 2);
        QCOMPARE(page.total, 12);
        QCOMPARE(page.totalPages, 3);
        QCOMPARE(page.items.size(), 5);
        QCOMPARE(page.items.first().id, QString("an-5"));
        QCOMPARE(page.items.first().scanStatus(), ScanStatus::completed);

        const QList<QUrlQuery> seen = h.service.seen();
        // The page request is found by its missing status, so the test does not depend on whether
        // it or the validating check reaches the server first.
        const auto fetched = std::find_if(
            seen.begin(), seen.end(), [](const QUrlQuery& q) { return !q.hasQueryItem("status"); });
        QVERIFY(fetched != seen.end());
        QCOMPARE(fetched->query(), QString("page=2&pageSize=5&sort=startDate%2Cdesc"));
        // The validating check goes out with the page.
        QCOMPARE(h.service.asked("validating"), 1);
    }

    void pageErrorReachesTheWatcher() {
        Harness h;
        // Just the unfiltered requests fail here; the validating check still gets 200 with total
        // 0, so the exception comes from the page itself.
        h.service.failing[""] = 500;
        ProviderSubscription watching =
            h.container->subscribe(analysisStatePageProvider(firstPage));
        QVERIFY_THROWS_EXCEPTION(ApiException, h.valueOf(analysisStatePageProvider(firstPage)));
    }

    // The count in "all" is set apart from the other two: in the last row 3 analyses exist, but no
    // finalized or validating ones. Completed needs a finalized one; schedulable needs a finalized
    // or a validating one.
    void derivedFacts_data() {
        QTest::addColumn<int>("finalized");
        QTest::addColumn<int>("validating");
        QTest::addColumn<int>("all");
        QTest::addColumn<bool>("any");
        QTest::addColumn<bool>("completed");
        QTest::addColumn<bool>("schedulable");
        QTest::newRow("no analysis") << 0 << 0 << 0 << false << false << false;
        QTest::newRow("one being validated") << 0 << 1 << 1 << true << false << true;
        QTest::newRow("finalized ones") << 2 << 0 << 2 << true << true << true;
        QTest::newRow("only failed ones") << 0 << 0 << 3 << true << false << false;
    }

    void derivedFacts() {
        QFETCH(int, finalized);
        QFETCH(int, validating);
        QFETCH(int, all);
        Harness h;
        h.service.totals["finalized"] = finalized;
        h.service.totals["validating"] = validating;
        h.service.totals[""] = all;
        QTEST(h.valueOf(hasAnyAnalysisProvider), "any");
        QTEST(h.valueOf(hasCompletedAnalysisProvider), "completed");
        QTEST(h.valueOf(hasSchedulableAnalysisProvider), "schedulable");
        // The facts rest on the total alone, so a page of one item is enough and no request may
        // ask for more.
        for (const QUrlQuery& q : h.service.seen()) {
            QCOMPARE(q.queryItemValue("page"), QString("1"));
            QCOMPARE(q.queryItemValue("pageSize"), QString("1"));
        }
    }

    void validatingPoll_data() {
        QTest::addColumn<int>("validating");
        QTest::addColumn<int>("checkFails");
        QTest::addColumn<bool>("polls");
        QTest::newRow("service still validating") << 1 << 0 << true;
        QTest::newRow("nothing to validate") << 0 << 0 << false;
        // A failed check does not tell whether validation is over, so it must leave the poll
        // running.
        QTest::newRow("check fails: keep polling") << 0 << 503 << true;
    }

    // A cycle is one page request plus one validating check, whose answer decides whether a 30 s
    // timer is armed. The manual clock moves to 29 s and then to 30 s, which pins the period from
    // both sides.
    void validatingPoll() {
        QFETCH(int, validating);
        QFETCH(int, checkFails);
        QFETCH(bool, polls);
        Harness h;
        h.service.totals["validating"] = validating;
        if (checkFails) {
            h.service.failing["validating"] = checkFails;
        }
        ProviderSubscription watching =
            h.container->subscribe(analysisStatePageProvider(firstPage));
        h.valueOf(analysisStatePageProvider(firstPage));
        // The page's value can arrive before the check has been asked, so this waits instead of
        // comparing at once.
        QTRY_COMPARE(h.service.asked("validating"), 1);
        if (!polls) {
            QTest::qWait(100); // room for a wrongly armed timer to show up
            QCOMPARE(h.timers->pendingCalls(), 0u);
            h.timers->advance(30s);
            QCOMPARE(h.service.asked(""), 1);
            return;
        }
        // The timer is armed after the check is answered, which takes real time even though the
        // clock is manual. Advancing earlier would find no timer to fire.
        QTRY_COMPARE(h.timers->pendingCalls(), 1u);
        h.timers->advance(29s);
        QCOMPARE(h.service.asked(""), 1);
        h.timers->advance(1s);
        QTRY_COMPARE(h.service.asked(""), 2);
        QTRY_COMPARE(h.service.asked("validating"), 2);

        // Validation over: the next cycle arms nothing.
        h.service.totals["validating"] = 0;
        // Matters for the row with 503: as long as the check fails the poll goes on, whatever the
        // total says.
        h.service.failing.clear();
        QTRY_COMPARE(h.timers->pendingCalls(), 1u);
        h.timers->advance(30s);
        QTRY_COMPARE(h.service.asked("validating"), 3);
        QTest::qWait(100);
        QCOMPARE(h.timers->pendingCalls(), 0u);
    }

    // Uses a bare container, as no request is made. The session id follows signedInUserProvider,
    // and the stored query must survive a repeated sign-in of the same user and fall back to a
    // default AnalysisStateQuery for another.
    void queryStartsOverForAnotherUser() {
        ProviderContainer container({{sessionUserIdProvider.overrideWith(
                                         [](Ref ref) { return ref.watch(signedInUserProvider); })},
                                     {}});
        const AnalysisStateQuery filtered = AnalysisStateQuery(3, 20).withFilters(
            std::nullopt, std::nullopt, QStringLiteral("error"));
        container.notifier(analysisQueryProvider).set(filtered);
        QCOMPARE(container.read(analysisQueryProvider), filtered);

        container.notifier(signedInUserProvider).signIn(QStringLiteral("user-1")); // same user
        QCOMPARE(container.read(analysisQueryProvider), filtered);
        container.notifier(signedInUserProvider).signIn(QStringLiteral("user-2"));
        QCOMPARE(container.read(analysisQueryProvider), AnalysisStateQuery());
    }

    void pollStopsWithTheLastListener() {
        Harness h;
        h.service.totals["validating"] = 1;
        {
            // This is the sole listener, and the end of the block drops it. The armed timer has to
            // be cancelled along with the provider.
            ProviderSubscription watching =
                h.container->subscribe(analysisStatePageProvider(firstPage));
            h.valueOf(analysisStatePageProvider(firstPage));
            QTRY_COMPARE(h.timers->pendingCalls(), 1u);
        }
        QTRY_COMPARE(h.timers->pendingCalls(), 0u);
        // Two full poll periods pass, and the count must stay at the one request made while the
        // page was watched.
        h.timers->advance(60s);
        QCOMPARE(h.service.asked(""), 1);
    }
};

QTEST_MAIN(TestAnalysisStateProviders)
#include "tst_analysis_state_providers.moc"
