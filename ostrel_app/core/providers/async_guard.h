#pragma once

#include <cstdint>
#include <memory>

// Helpers for state holders whose coroutines resume after a co_await: the holder may have been
// disposed meanwhile, or a newer request may have started. Check before applying a late result.

// Tokens handed out by a Liveness report false once the owner ended it or was destroyed. A token
// outlives its owner safely, so a coroutine can test it without touching the owner.
class LivenessToken {
public:
    LivenessToken() = default;
    explicit operator bool() const { return !m_flag.expired(); }

private:
    friend class Liveness;
    explicit LivenessToken(std::weak_ptr<const char> flag)
        : m_flag(std::move(flag)) {}
    std::weak_ptr<const char> m_flag;
};

class Liveness {
public:
    Liveness()
        : m_flag(std::make_shared<const char>('\0')) {}
    Liveness(const Liveness&) = delete;
    Liveness& operator=(const Liveness&) = delete;

    LivenessToken token() const { return LivenessToken(m_flag); }
    bool isAlive() const { return m_flag != nullptr; }
    // Called at dispose: every token reports false from now on.
    void end() { m_flag.reset(); }

private:
    std::shared_ptr<const char> m_flag;
};

// A counter of requests. Take a ticket when a request starts; after each co_await the ticket is
// current only while no newer request started and the owner is still alive.
class Generation {
public:
    class Ticket {
    public:
        Ticket() = default;
        bool isCurrent() const {
            const auto counter = m_counter.lock();
            return counter && *counter == m_value;
        }
        explicit operator bool() const { return isCurrent(); }

    private:
        friend class Generation;
        Ticket(std::weak_ptr<const std::uint64_t> counter, std::uint64_t value)
            : m_counter(std::move(counter))
            , m_value(value) {}
        std::weak_ptr<const std::uint64_t> m_counter;
        std::uint64_t m_value = 0;
    };

    Generation()
        : m_counter(std::make_shared<std::uint64_t>(0)) {}
    Generation(const Generation&) = delete;
    Generation& operator=(const Generation&) = delete;

    // Starts a new request: earlier tickets stop being current.
    Ticket next() {
        if (m_counter) {
            ++*m_counter;
        }
        return current();
    }
    // A ticket for the request now running, without starting a new one.
    Ticket current() const { return m_counter ? Ticket(m_counter, *m_counter) : Ticket(); }
    std::uint64_t value() const { return m_counter ? *m_counter : 0; }
    // Called at dispose: no ticket is current any more.
    void end() { m_counter.reset(); }

private:
    std::shared_ptr<std::uint64_t> m_counter;
};
