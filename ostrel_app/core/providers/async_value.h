#pragma once

#include <exception>
#include <optional>
#include <stdexcept>
#include <utility>

// The state of an asynchronously computed value: loading, data or error. A reload keeps the
// previous value (and error) so screens can go on showing it while the new one is computed.
template <typename T> class AsyncValue {
public:
    static AsyncValue loading() { return AsyncValue(std::nullopt, nullptr, true); }
    static AsyncValue data(T value) { return AsyncValue(std::move(value), nullptr, false); }
    // A failure; `previous` is the last value, kept for screens that show it over the error.
    static AsyncValue error(std::exception_ptr error, std::optional<T> previous = std::nullopt) {
        return AsyncValue(std::move(previous), std::move(error), false);
    }

    // The same value and error, marked as loading again.
    AsyncValue reloading() const { return AsyncValue(m_value, m_error, true); }

    bool isLoading() const { return m_loading; }
    bool hasValue() const { return m_value.has_value(); }
    bool hasError() const { return m_error != nullptr; }

    // The current or previous value. Throws std::logic_error when there is none.
    const T& value() const {
        if (!m_value) {
            throw std::logic_error("AsyncValue has no value");
        }
        return *m_value;
    }
    const std::optional<T>& valueOrNone() const { return m_value; }
    const std::exception_ptr& error() const { return m_error; }

private:
    AsyncValue(std::optional<T> value, std::exception_ptr error, bool loading)
        : m_value(std::move(value))
        , m_error(std::move(error))
        , m_loading(loading) {}

    std::optional<T> m_value;
    std::exception_ptr m_error;
    bool m_loading;
};
