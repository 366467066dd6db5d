/*
 * Checks AwaitGuard through a small owner whose one action waits on a timer and then ends in a
 * chosen way. act() runs at once up to its wait, so the busy flag is already set when the call
 * returns; QCoro::waitFor() then runs the event loop until the action finishes. The table pairs
 * each ending with the final flag and the flag values seen at each changed(). Two more tests cover
 * a second call while busy and an owner deleted mid-wait.
 */
#include "ostrel_core/utils/await_guard.h"

#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>
#include <QTest>

#include <chrono>
#include <memory>
#include <stdexcept>

using namespace std::chrono_literals;
using ostrel::AwaitGuard;

namespace {

class Owner : public QObject {
    Q_OBJECT
public:
    enum class Ending { Returns, Throws, SilentDone, KeptBusy };
    Q_ENUM(Ending)

    // One awaited action the way the forms write them.
    QCoro::Task<void> act(Ending ending) {
        // Leaves before a guard exists, so a second call neither announces anything nor clears the
        // first call's mark.
        if (m_busy) {
            co_return;
        }
        AwaitGuard guard(this, &Owner::m_busy, &Owner::changed);
        co_await QCoro::sleepFor(1ms);
        // Once this is false no member may be touched; the guard itself lives in the coroutine
        // frame and can still be asked.
        if (!guard.alive()) {
            co_return;
        }
        busyAfterWait = m_busy;
        if (ending == Ending::Throws) {
            throw std::runtime_error("step failed");
        }
        if (ending == Ending::SilentDone) {
            // The flag is cleared before the signal, so listeners read false, and the guard's
            // destructor then finds nothing left to announce.
            guard.done();
            emit changed();
        }
        if (ending == Ending::KeptBusy) {
            guard.keepBusy();
        }
    }

    bool m_busy = false;
    bool busyAfterWait = false;
    QList<bool> announced; // the busy flag at every announcement

signals:
    void changed();
};

} // namespace

class TstAwaitGuard : public QObject {
    Q_OBJECT
private slots:
    void endings_data() {
        QTest::addColumn<Owner::Ending>("ending");
        QTest::addColumn<bool>("throws");
        QTest::addColumn<bool>("busyAtEnd");
        QTest::addColumn<QList<bool>>("announced");
        const QList<bool> busyThenIdle{true, false};
        QTest::newRow("returns") << Owner::Ending::Returns << false << false << busyThenIdle;
        QTest::newRow("throws") << Owner::Ending::Throws << true << false << busyThenIdle;
        QTest::newRow("done then announced by the caller")
            << Owner::Ending::SilentDone << false << false << busyThenIdle;
        QTest::newRow("kept busy: no second announcement")
            << Owner::Ending::KeptBusy << false << true << QList<bool>{true};
    }
    void endings() {
        QFETCH(Owner::Ending, ending);
        QFETCH(bool, throws);
        QFETCH(bool, busyAtEnd);
        QFETCH(QList<bool>, announced);
        Owner owner;
        connect(&owner, &Owner::changed, &owner, [&] { owner.announced << owner.m_busy; });
        bool threw = false;
        // Keep this lambda in a named local: the coroutine reaches its captures through the lambda
        // object, which must outlive the task.
        auto run = [&]() -> QCoro::Task<void> {
            try {
                co_await owner.act(ending);
            } catch (const std::runtime_error&) {
                threw = true;
            }
        };
        auto task = run();
        QVERIFY(owner.m_busy);
        QCoro::waitFor(std::move(task));
        QCOMPARE(threw, throws);
        QVERIFY(owner.busyAfterWait);
        QCOMPARE(owner.m_busy, busyAtEnd);
        QCOMPARE(owner.announced, announced);
    }

    void secondActionWhileBusyDoesNothing() {
        Owner owner;
        auto first = owner.act(Owner::Ending::Returns);
        auto second = owner.act(Owner::Ending::Returns);
        // It finished without suspending, so it is ready before the event loop has run.
        QVERIFY(second.isReady());
        QCoro::waitFor(std::move(first));
        QVERIFY(!owner.m_busy);
    }

    // The owner going away mid-wait: nothing touches it afterwards (ASan would see it).
    void ownerDestroyedWhileWaiting() {
        auto owner = std::make_unique<Owner>();
        auto task = owner->act(Owner::Ending::Returns);
        // The timer is still pending here; act() resumes afterwards and must leave at its alive()
        // check.
        owner.reset();
        QCoro::waitFor(std::move(task));
    }
};

QTEST_GUILESS_MAIN(TstAwaitGuard)
#include "tst_await_guard.moc"
