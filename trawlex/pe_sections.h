#pragma once

#include "trawlex/reader.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace trawlex {

// Where a PE file offers bytes: reads at an offset and MD5 of an exact range.
class PeSource {
public:
    virtual ~PeSource() = default;
    virtual int64_t readAt(uint64_t offset, std::span<uint8_t> dst) const = 0;
    // Lowercase hex MD5 of exactly `length` bytes at `offset`; nothing when fewer are there.
    virtual std::optional<std::string> md5At(uint64_t offset, uint64_t length) const = 0;
};

// Over the bytes already read into memory.
class MemorySource : public PeSource {
public:
    explicit MemorySource(std::span<const uint8_t> bytes)
        : m_reader(bytes) {}
    int64_t readAt(uint64_t offset, std::span<uint8_t> dst) const override {
        return m_reader.readAt(offset, dst);
    }
    std::optional<std::string> md5At(uint64_t offset, uint64_t length) const override;

private:
    MemoryReader m_reader;
};

// Over an open file; ranges are copied through `scratch`.
class FileSource : public PeSource {
public:
    FileSource(int fd, std::span<uint8_t> scratch)
        : m_reader(fd)
        , m_scratch(scratch) {}
    int64_t readAt(uint64_t offset, std::span<uint8_t> dst) const override {
        return m_reader.readAt(offset, dst);
    }
    std::optional<std::string> md5At(uint64_t offset, uint64_t length) const override;

private:
    FdReader m_reader;
    std::span<uint8_t> m_scratch;
};

struct PeRange {
    uint32_t virtualAddress = 0;
    uint64_t rawStart = 0;
    uint64_t rawSize = 0;
};

struct PeSection {
    uint64_t size = 0;
    std::string md5;
};

// The sections of a PE file as laid out on disk (non-empty ones, in table order); nothing
// when any check fails.
std::optional<std::vector<PeRange>> peLayout(const PeSource& source, int64_t fileSize);

// MD5 of every section of the layout; nothing when the layout or any hash fails.
std::optional<std::vector<PeSection>> peSectionHashes(const PeSource& source, int64_t fileSize);

void appendPeSectionsJson(std::string& out, const std::vector<PeSection>& sections);

} // namespace trawlex
