#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace trawlex {

// Random-access reads over one file's bytes, for the archive and PE probes.
class RandomReader {
public:
    virtual ~RandomReader() = default;
    // Reads up to dst.size() bytes at offset; fewer at the end of the data. -1 on error.
    virtual int64_t readAt(uint64_t offset, std::span<uint8_t> dst) const = 0;
};

// Over an open file descriptor (pread, retried until full, end of file or error).
class FdReader : public RandomReader {
public:
    explicit FdReader(int fd)
        : m_fd(fd) {}
    int64_t readAt(uint64_t offset, std::span<uint8_t> dst) const override;

private:
    int m_fd;
};

// Over bytes already in memory.
class MemoryReader : public RandomReader {
public:
    explicit MemoryReader(std::span<const uint8_t> bytes)
        : m_bytes(bytes) {}
    int64_t readAt(uint64_t offset, std::span<uint8_t> dst) const override;
    std::span<const uint8_t> bytes() const { return m_bytes; }

private:
    std::span<const uint8_t> m_bytes;
};

// Reads `length` bytes at `offset` into `out`, fewer at the end of the data (not an error);
// false on a read error or a negative offset or length.
bool readSpan(const RandomReader& reader, int64_t offset, int64_t length,
              std::vector<uint8_t>& out);

inline uint16_t le16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline uint64_t le64(const uint8_t* p) {
    return static_cast<uint64_t>(le32(p)) | (static_cast<uint64_t>(le32(p + 4)) << 32);
}
inline uint32_t be32(const uint8_t* p) {
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}

} // namespace trawlex
