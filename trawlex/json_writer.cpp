/*
 * Appends JSON values to a caller's string and writes bytes to file descriptors. Strings are
 * copied in runs: bytes that need no change are only stepped over, and the run is appended when an
 * escape interrupts it or the text ends. Numbers go through std::to_chars, which ignores the
 * locale. FdOutput keeps its first write error, after which flush writes nothing more and reports
 * failure.
 */
#include "trawlex/json_writer.h"

#include "trawlex/text.h"

#include <array>
#include <charconv>
#include <cmath>

namespace trawlex::json {

namespace {

constexpr char kHex[] = "0123456789abcdef";

// true for ASCII bytes written as they are.
constexpr std::array<bool, 128> makeSafeTable() {
    std::array<bool, 128> table{};
    for (int c = 0x20; c < 0x80; ++c) {
        table[c] = true;
    }
    table['"'] = table['\\'] = table['<'] = table['>'] = table['&'] = false;
    return table;
}
constexpr std::array<bool, 128> kSafe = makeSafeTable();

} // namespace

void appendString(std::string& out, std::string_view text) {
    out.push_back('"');
    appendEscaped(out, text);
    out.push_back('"');
}

// Adds no quotes. `start` is the first byte not yet copied, so each escape must append the run
// before it and then move `start` past the bytes it replaced.
void appendEscaped(std::string& out, std::string_view text) {
    size_t start = 0;
    size_t i = 0;
    const size_t n = text.size();
    while (i < n) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            if (kSafe[c]) {
                ++i;
                continue;
            }
            out.append(text.data() + start, i - start);
            switch (c) {
            case '"':
                out.append("\\\"");
                break;
            case '\\':
                out.append("\\\\");
                break;
            case '\n':
                out.append("\\n");
                break;
            case '\r':
                out.append("\\r");
                break;
            case '\t':
                out.append("\\t");
                break;
            case '\b':
                out.append("\\b");
                break;
            case '\f':
                out.append("\\f");
                break;
            default:
                out.append("\\u00");
                out.push_back(kHex[c >> 4]);
                out.push_back(kHex[c & 0xF]);
            }
            start = ++i;
            continue;
        }
        const int len = utf8SequenceLength(text, i);
        if (len == 0) {
            out.append(text.data() + start, i - start);
            out.append("\\ufffd");
            // Only one byte is skipped, so a valid character right after a broken one is still
            // found.
            start = ++i;
            continue;
        }
        // U+2028 and U+2029 break JavaScript string literals.
        if (len == 3 && c == 0xE2 && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
            (static_cast<unsigned char>(text[i + 2]) & 0xFE) == 0xA8) {
            // The last byte is 0xA8 or 0xA9, so its low nibble is the final digit, 8 or 9.
            out.append(text.data() + start, i - start);
            out.append("\\u202");
            out.push_back(kHex[static_cast<unsigned char>(text[i + 2]) & 0xF]);
            i += 3;
            start = i;
            continue;
        }
        i += static_cast<size_t>(len);
    }
    out.append(text.data() + start, n - start);
}

void appendInt(std::string& out, int64_t value) {
    // The longest value, -9223372036854775808, takes 20 characters; to_chars adds no terminator,
    // so res.ptr marks the end.
    char buf[24];
    auto res = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, res.ptr);
}

void appendUint(std::string& out, uint64_t value) {
    char buf[24];
    auto res = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, res.ptr);
}

void appendReal(std::string& out, double value) {
    char buf[64];
    if (!std::isfinite(value)) {
        // Never produced by trawlex; null keeps the document valid.
        out.append("null");
        return;
    }
    const double magnitude = std::fabs(value);
    // Zero is excluded because it would otherwise count as tiny and come out as 0e+00.
    if (magnitude != 0 && (magnitude < 1e-6 || magnitude >= 1e21)) {
        auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
        size_t len = static_cast<size_t>(res.ptr - buf);
        // "1e-07" -> "1e-7"
        if (len >= 4 && buf[len - 4] == 'e' && buf[len - 3] == '-' && buf[len - 2] == '0') {
            buf[len - 2] = buf[len - 1];
            --len;
        }
        out.append(buf, len);
        return;
    }
    // The shortest digits that read back as the same double: 0.5 stays 0.5 and 3.0 becomes 3. The
    // range check above keeps this form well within the buffer.
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    out.append(buf, res.ptr);
}

} // namespace trawlex::json

#include <cerrno>

#include <unistd.h>

namespace trawlex {

// Returns 0 or the errno of the failure. A write may take only part of the bytes, so the loop goes
// on with the rest.
int writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return 0;
}

bool FdOutput::flush() {
    if (m_error == 0) {
        m_error = writeAll(m_fd, m_buffer);
    }
    // Cleared after a failure too, so the buffer cannot keep growing once output is broken.
    m_buffer.clear();
    return m_error == 0;
}

bool FdOutput::append(std::string_view text) {
    if (text.size() < kFlushAt) {
        m_buffer.append(text);
        return flushIfFull();
    }
    // Large text bypasses the buffer, so what is already waiting must go out first to keep the
    // order.
    if (!flush()) {
        return false;
    }
    m_error = writeAll(m_fd, text);
    return m_error == 0;
}

} // namespace trawlex
