/*
 * Fills a caller's span from a descriptor or from memory, where a short count means the data ended
 * and -1 means the read failed, and wraps both as a vector read in readSpan.
 */
#include "trawlex/reader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace trawlex {

int64_t FdReader::readAt(uint64_t offset, std::span<uint8_t> dst) const {
    size_t got = 0;
    while (got < dst.size()) {
        // pread may return less than asked, so each round continues after the bytes already
        // received. An error after some progress still returns -1, not the partial count.
        const ssize_t r =
            pread(m_fd, dst.data() + got, dst.size() - got, static_cast<off_t>(offset + got));
        if (r < 0) {
            if (errno == EINTR) {
                continue;
            }
            return -1;
        }
        if (r == 0) {
            break;
        }
        got += static_cast<size_t>(r);
    }
    return static_cast<int64_t>(got);
}

int64_t MemoryReader::readAt(uint64_t offset, std::span<uint8_t> dst) const {
    if (dst.empty() || offset >= m_bytes.size()) {
        return 0;
    }
    // The offset check above keeps this subtraction from wrapping.
    const size_t n = std::min<size_t>(dst.size(), m_bytes.size() - offset);
    std::memcpy(dst.data(), m_bytes.data() + offset, n);
    return static_cast<int64_t>(n);
}

bool readSpan(const RandomReader& reader, int64_t offset, int64_t length,
              std::vector<uint8_t>& out) {
    out.clear();
    if (offset < 0 || length < 0) {
        return false;
    }
    out.resize(static_cast<size_t>(length));
    const int64_t got = reader.readAt(static_cast<uint64_t>(offset), out);
    if (got < 0) {
        out.clear();
        return false;
    }
    out.resize(static_cast<size_t>(got));
    return true;
}

} // namespace trawlex
