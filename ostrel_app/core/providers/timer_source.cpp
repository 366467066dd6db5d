/*
 * Backs one-shot calls with QTimers on the event loop; each handle controls its own timer, so
 * dropping the handle cancels the call.
 */
#include "ostrel_app/core/providers/timer_source.h"

#include <QTimer>

namespace {
class QtScheduledCall final : public ScheduledCall {
public:
    QtScheduledCall(std::chrono::milliseconds delay, std::function<void()> callback)
        : m_timer(new QTimer) {
        m_timer->setSingleShot(true);
        // The timer is also the connection's context object, so the callback runs in the timer's
        // thread and the connection ends when the timer is deleted.
        QObject::connect(m_timer, &QTimer::timeout, m_timer, std::move(callback));
        m_timer->start(delay);
    }
    ~QtScheduledCall() override {
        // The call may be cancelled from inside its own callback: delete the timer later.
        m_timer->stop();
        m_timer->deleteLater();
    }

private:
    QTimer* m_timer;
};
} // namespace

std::unique_ptr<ScheduledCall> QtTimerSource::callAfter(std::chrono::milliseconds delay,
                                                        std::function<void()> callback) {
    return std::make_unique<QtScheduledCall>(delay, std::move(callback));
}

const Provider<std::shared_ptr<TimerSource>> timerSourceProvider(
    QStringLiteral("timerSourceProvider"),
    [](Ref) -> std::shared_ptr<TimerSource> { return std::make_shared<QtTimerSource>(); },
    Lifetime::KeepAlive);
