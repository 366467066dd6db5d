#pragma once

// The agent as the analysis controller sees it. Health, device and start failure are what the
// test sets; every answer is immediate but the analysis, which waits until the test ends that
// run (answer, finish or fail), unless `answerAtOnce` ends every run as it starts. Tests link
// ostrel_app_services.

#include "ostrel_app/services/python_agent_service.h"

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <utility>

namespace testsupport {

// An agent with both capabilities; without "full_analysis" when fullAnalysis is false.
inline ostrel::AgentHealth agentHealth(ostrel::AgentRunStatus status, bool fullAnalysis = true) {
    ostrel::AgentHealth health;
    health.status = status;
    health.capabilities =
        ostrel::AgentCapabilities({ostrel::AgentCapability{"desktop_agent", true, {}, {}},
                                   ostrel::AgentCapability{"full_analysis", fullAnalysis, {}, {}}});
    return health;
}

class FakeAgentService final : public ostrel::AgentService {
public:
    enum class Cancel { accept, refuse, fail };

    // One analysis call, waiting for the test's answer.
    struct PendingRun {
        std::optional<ostrel::AgentAnalysisResult> result;
        std::exception_ptr error;
        std::coroutine_handle<> waiter;

        void end() {
            if (const auto handle = std::exchange(waiter, {})) {
                handle.resume();
            }
        }
    };

    ostrel::AgentHealth health = agentHealth(ostrel::AgentRunStatus::idle);
    std::optional<QString> startFailure;
    ostrel::AgentDeviceInfo device;
    Cancel cancel = Cancel::accept;
    std::optional<ostrel::ScanStatus> answerAtOnce;
    QList<ostrel::AgentAnalysisCall> calls;
    QList<std::shared_ptr<PendingRun>> runs;
    int cancelCalls = 0;

    FakeAgentService() { device.hostname = QStringLiteral("host-7"); }

    // g++ 12 moves a member named in co_return: answer with local copies.
    QCoro::Task<ostrel::AgentHealth> ensureStarted() override {
        if (startFailure) {
            throw ostrel::AgentServiceException(*startFailure);
        }
        ostrel::AgentHealth answer = health;
        co_return answer;
    }
    QCoro::Task<ostrel::AgentHealth> getHealth() override {
        ostrel::AgentHealth answer = health;
        co_return answer;
    }
    QCoro::Task<ostrel::BundleStatus> getBundleStatus() override {
        co_return ostrel::BundleStatus{};
    }
    QCoro::Task<ostrel::AgentDeviceInfo> getAgentDeviceInfo() override {
        ostrel::AgentDeviceInfo answer = device;
        co_return answer;
    }
    QCoro::Task<ostrel::AgentNetworkInfo> getNetworkInfo() override {
        co_return ostrel::AgentNetworkInfo{};
    }
    QCoro::Task<ostrel::AgentAnalysisResult> runAnalysis(ostrel::AgentAnalysisCall call) override {
        calls.append(call);
        auto run = std::make_shared<PendingRun>();
        runs.append(run);
        if (answerAtOnce) {
            finish(int(runs.size()) - 1, *answerAtOnce);
        }
        Awaiter awaiter{run};
        co_await std::move(awaiter);
        if (run->error) {
            std::rethrow_exception(run->error);
        }
        ostrel::AgentAnalysisResult result = *run->result;
        co_return result;
    }
    QCoro::Task<bool> cancelScan() override {
        ++cancelCalls;
        if (cancel == Cancel::fail) {
            throw ostrel::AgentServiceException(QStringLiteral("connection reset"));
        }
        co_return cancel == Cancel::accept;
    }
    QCoro::Task<> dispose() override { co_return; }

    void answer(int index, ostrel::AgentAnalysisResult result) {
        runs[index]->result = std::move(result);
        runs[index]->end();
    }
    // Ends run `index` with `status`, under the call's analysis id.
    void finish(int index, ostrel::ScanStatus status,
                std::optional<ostrel::AgentScanResult> scan = {}) {
        ostrel::AgentAnalysisResult result;
        result.analysisId = calls[index].analysisId;
        result.status = status;
        result.startedAt = QDateTime::currentDateTime();
        result.scanResult = std::move(scan);
        answer(index, std::move(result));
    }
    // The agent's request fails as an HTTP 500 would.
    void fail(int index, const QString& message) {
        runs[index]->error = std::make_exception_ptr(ostrel::AgentServiceException(message, 500));
        runs[index]->end();
    }
    // A chunk of the agent's console output.
    void say(const QString& text, const QDateTime& at) {
        emit scanEvent(ostrel::ScanEvent{at, text});
    }

private:
    struct Awaiter {
        std::shared_ptr<PendingRun> run;
        bool await_ready() const noexcept { return run->result || run->error; }
        void await_suspend(std::coroutine_handle<> handle) { run->waiter = handle; }
        void await_resume() const noexcept {}
    };
};

} // namespace testsupport
