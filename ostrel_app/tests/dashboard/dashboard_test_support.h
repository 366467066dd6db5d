/*
 * Swaps the dashboard's providers for objects the test owns, so changing a field on the fixture
 * changes what the next load answers. A load is a coroutine that waits at a Gate while `hold` is
 * set and reads its answer only afterwards. Releasing clears `hold`, puts a fresh closed Gate in
 * place and resumes whoever waited at the old one. `hold` therefore has to be set before the load
 * starts; setting it later does not stop a load already past that check.
 */
#pragma once

// A container for the dashboard's pages and view model: a fake agent, a history service whose
// pages the test answers (at once, or when it releases them), the checks the dashboard reads,
// a signed-in user and manual timers.

#include "ostrel_app/core/api_client.h"
#include "ostrel_app/core/providers/timer_source.h"
#include "ostrel_app/features/agent/local_agent_service.h"
#include "ostrel_app/features/analysis/agent_dashboard_controller.h"
#include "ostrel_app/features/analysis/analysis_state_providers.h"
#include "ostrel_app/features/auth/auth_providers.h"
#include "ostrel_app/features/dashboard/dashboard_providers.h"
#include "ostrel_app/features/questionnaires/survey_providers.h"
#include "ostrel_app/features/scheduled_analysis/schedule_providers.h"
#include "ostrel_app/features/settings/locale_notifier.h"
#include "ostrel_app/features/settings/shared_preferences.h"
#include "testsupport/canned_http_server.h"
#include "testsupport/fake_agent_service.h"
#include "testsupport/manual_timer_source.h"

#include <QSettings>
#include <QTemporaryDir>

#include <coroutine>
#include <map>
#include <vector>

namespace dashtest {

using namespace ostrel;

// A one-shot gate a coroutine waits on until the test opens it.
struct Gate {
    // Never goes back to false: a coroutine that reaches an opened gate does not suspend, so
    // holding again takes a new Gate.
    bool open = false;
    std::vector<std::coroutine_handle<>> waiters;

    void release() {
        open = true;
        // The list is emptied before anything is resumed, because a resumed coroutine may add a
        // waiter, which would invalidate an iteration over the member itself.
        for (const auto handle : std::exchange(waiters, {})) {
            handle.resume();
        }
    }
};

struct GateAwaiter {
    // Shared ownership keeps the gate alive for the waiting coroutine after its owner has swapped
    // in another.
    std::shared_ptr<Gate> gate;
    bool await_ready() const noexcept { return gate->open; }
    void await_suspend(std::coroutine_handle<> handle) { gate->waiters.push_back(handle); }
    void await_resume() const noexcept {}
};

// The service's history as the test decides: pages are answered by `pageFor` at once, or held
// until release() while `hold` is set; `fail` makes loads fail.
class FakeHistory {
public:
    std::function<AnalysisStatePage(const AnalysisStateQuery&)> pageFor = [](const auto&) {
        return AnalysisStatePage{};
    };
    bool hold = false;
    bool fail = false;
    QList<AnalysisStateQuery> requested;

    // Static, with `self` and `query` taken by value, so the coroutine frame owns both while it is
    // suspended. The query is recorded first, which means held and failing loads show up in
    // `requested` too.
    static QCoro::Task<AnalysisStatePage> load(std::shared_ptr<FakeHistory> self,
                                               AnalysisStateQuery query) {
        self->requested.append(query);
        if (self->hold) {
            GateAwaiter awaiter{self->m_gate};
            co_await std::move(awaiter);
        }
        // Read after the gate, so a test can still pick failure or another `pageFor` while the
        // load is held.
        if (self->fail) {
            throw ApiException(500, QStringLiteral("history down"));
        }
        AnalysisStatePage page = self->pageFor(query);
        co_return page;
    }

    // Answers every held load.
    void release() {
        hold = false;
        // The new gate goes in before the old one opens, since resuming runs the waiting code at
        // once and that code may start another load.
        const auto gate = std::exchange(m_gate, std::make_shared<Gate>());
        gate->release();
    }

private:
    std::shared_ptr<Gate> m_gate = std::make_shared<Gate>();
};

// A flag the dashboard reads as an async check; `hold` keeps it loading until release().
struct FakeCheck {
    bool value = false;
    bool hold = false;
    std::shared_ptr<Gate> gate = std::make_shared<Gate>();

    static QCoro::Task<bool> load(std::shared_ptr<FakeCheck> self) {
        if (self->hold) {
            GateAwaiter awaiter{self->gate};
            co_await std::move(awaiter);
        }
        // Also read after the gate: a check held with `value` false answers true if the test sets
        // it before release().
        const bool answer = self->value;
        co_return answer;
    }
    void release() {
        hold = false;
        std::exchange(gate, std::make_shared<Gate>())->release();
    }
};

// Rows of one history page, newest first; ids "a-{page}-{i}".
inline AnalysisStatePage historyPage(int page, int pageSize, int total,
                                     const QString& status = QStringLiteral("finalized")) {
    AnalysisStatePage result;
    result.page = page;
    result.pageSize = pageSize;
    result.total = total;
    // Rounds up: 47 rows at 10 per page give 56 / 10 = 5. An empty history still counts as one
    // page. `pageSize` must be above zero.
    result.totalPages = std::max(1, (total + pageSize - 1) / pageSize);
    // Pages count from 1. Page 5 of 47 rows covers indices 40 to 46; a page past the end comes
    // back without rows.
    const int first = (page - 1) * pageSize;
    const QDateTime base(QDate(2026, 3, 2), QTime(10, 0));
    for (int i = first; i < std::min(total, first + pageSize); ++i) {
        AnalysisStateItem item;
        // `i` runs over the whole history, so the first row of page 2 at size 10 is "a-2-10".
        item.id = QStringLiteral("a-%1-%2").arg(page).arg(i);
        item.status = status;
        item.type = i % 2 ? AnalysisType::automatic : AnalysisType::manual;
        // Each row starts an hour before the one above it: index 3 runs from 07:00:00 to 07:04:12.
        item.start = base.addSecs(-3600 * i);
        item.end = item.start->addSecs(252);
        result.items.append(item);
    }
    return result;
}

// Must stay at one address, because the session check below captures `this`.
struct Fixture {
    QTemporaryDir dir;
    testsupport::CannedHttpServer service;
    std::shared_ptr<testsupport::ManualTimerSource> timers =
        std::make_shared<testsupport::ManualTimerSource>();
    std::shared_ptr<testsupport::FakeAgentService> agent =
        std::make_shared<testsupport::FakeAgentService>();
    std::shared_ptr<FakeHistory> history = std::make_shared<FakeHistory>();
    std::shared_ptr<FakeCheck> completed = std::make_shared<FakeCheck>();
    std::shared_ptr<FakeCheck> schedulable = std::make_shared<FakeCheck>();
    std::shared_ptr<FakeCheck> pendingModules = std::make_shared<FakeCheck>();
    std::shared_ptr<QSettings> prefs;
    std::shared_ptr<AnalysisRunLock> lock;
    bool sessionValid = true;
    int sessionChecks = 0;
    // Declared last so that it is destroyed first, while the fakes, the server and the temporary
    // folder its overrides use still exist.
    std::unique_ptr<ProviderContainer> container;

    explicit Fixture(std::vector<Override> extra = {}) {
        service.answer(QStringLiteral("/api/v1/analysis-state"),
                       {200, R"({"result":{"list":[],"total":0}})", {}});
        prefs = std::make_shared<QSettings>(dir.filePath("prefs.ini"), QSettings::IniFormat);
        lock = std::make_shared<AnalysisRunLock>(dir.filePath("scheduled-analysis.lock"));
        const QString base = service.baseUrl();
        ProviderContainer::Options options;
        options.overrides = std::move(extra);
        const auto add = [&options](Override o) { options.overrides.push_back(std::move(o)); };
        add(sharedPreferencesProvider.overrideWithValue(prefs));
        add(deviceLocaleProvider.overrideWithValue(QLocale(QLocale::English)));
        add(localAgentServiceProvider.overrideWithValue(agent));
        add(timerSourceProvider.overrideWithValue(std::shared_ptr<TimerSource>(timers)));
        add(analysisRunLockProvider.overrideWithValue(lock));
        add(analysisSessionProvider.overrideWithValue(
            AnalysisSession{QStringLiteral("access-1"), QStringLiteral("user-1")}));
        // Only this provider builds a real client, pointed at the canned server, which answers
        // with an empty list. `base` is captured by value because it is a local of the
        // constructor.
        add(analysisStateApiProvider.overrideWith([base](Ref) {
            ApiClientOptions client;
            client.accessToken = QStringLiteral("access-1");
            client.baseUrl = base;
            return std::make_shared<AnalysisStateApi>(std::make_shared<ApiClient>(client));
        }));
        // The lambdas copy the pointers, so tests should change the fake's fields; assigning a new
        // object to `history` or to a check would not reach the container.
        const auto h = history;
        add(analysisStatePageProvider.overrideWith(
            [h](Ref, AnalysisStateQuery query) { return FakeHistory::load(h, query); }));
        const auto c = completed;
        add(hasCompletedAnalysisProvider.overrideWith([c](Ref) { return FakeCheck::load(c); }));
        const auto s = schedulable;
        add(hasSchedulableAnalysisProvider.overrideWith([s](Ref) { return FakeCheck::load(s); }));
        // Shares `completed` with the provider above, so a test cannot give the two different
        // answers.
        add(hasAnyAnalysisProvider.overrideWith([c](Ref) { return FakeCheck::load(c); }));
        const auto p = pendingModules;
        add(hasPendingModulesProvider.overrideWith([p](Ref) { return FakeCheck::load(p); }));
        add(userProvider.overrideWithValue(UserInfo{QStringLiteral("user-1"), QStringLiteral("Ana"),
                                                    QStringLiteral("ana@example.test"),
                                                    std::nullopt}));
        add(deviceSchedulesProvider.overrideWithValue({}));
        add(currentScheduleProvider.overrideWithValue(std::nullopt));
        // Reads `sessionValid` on each call, so a test can end the session midway, and counts the
        // calls for tests to compare.
        add(analysisSessionCheckProvider.overrideWithValue([this](ProviderContainer&) {
            ++sessionChecks;
            return ready(sessionValid);
        }));
        container = std::make_unique<ProviderContainer>(std::move(options));
    }

    static QCoro::Task<bool> ready(bool value) { co_return value; }

    AgentDashboardController& controller() { return container->notifier(agentDashboardProvider); }
    void setLanguage(const QString& code) {
        container->notifier(localeNotifierProvider).set(QLocale(code));
    }
};

} // namespace dashtest
