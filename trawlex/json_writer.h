#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace trawlex::json {

// Appends a JSON string literal: "<", ">", "&", U+2028 and U+2029 escaped, control characters
// escaped, every byte that is not part of valid UTF-8 written as \ufffd.
void appendString(std::string& out, std::string_view text);

// The same without the quotes. Text split at a "/" and escaped piece by piece reads the same as
// the whole escaped at once (no UTF-8 sequence holds a "/").
void appendEscaped(std::string& out, std::string_view text);

void appendInt(std::string& out, int64_t value);
void appendUint(std::string& out, uint64_t value);

// Shortest text that reads back as the same double; plain decimals between 1e-6 and 1e21,
// exponent form ("1e-7", "1e+21") outside.
void appendReal(std::string& out, double value);

inline void appendBool(std::string& out, bool value) {
    out.append(value ? "true" : "false");
}

// `"key":` for keys that need no escaping.
inline void appendKey(std::string& out, std::string_view key) {
    out.push_back('"');
    out.append(key);
    out.append("\":");
}

} // namespace trawlex::json

namespace trawlex {

// Writes all of `bytes`; 0, or the errno of the failed write.
int writeAll(int fd, std::string_view bytes);

// Buffered output to a file descriptor; the caller flushes when it suits the stream.
class FdOutput {
public:
    explicit FdOutput(int fd)
        : m_fd(fd) {
        m_buffer.reserve(kFlushAt + 4096);
    }
    std::string& buffer() { return m_buffer; }
    // Flushes once the buffer holds 64 KiB or more.
    bool flushIfFull() { return m_buffer.size() < kFlushAt || flush(); }
    // Adds `text`; a large piece is written straight from where it is, after the buffer.
    bool append(std::string_view text);
    bool flush();
    // errno of the failed write.
    int error() const { return m_error; }

    static constexpr size_t kFlushAt = 65536;

private:
    int m_fd;
    int m_error = 0;
    std::string m_buffer;
};

} // namespace trawlex
