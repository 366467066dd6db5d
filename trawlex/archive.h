#pragma once

#include "trawlex/reader.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace trawlex {

// A summary of a ZIP central directory.
struct ArchiveIndex {
    uint64_t entries = 0; // larger of the declared count and the headers read
    uint64_t files = 0;   // entries whose name does not end in "/"
    std::vector<std::pair<std::string, uint64_t>> extensions; // by count, then name; at most 64
    uint64_t noExtension = 0;
    bool truncated = false;
};

constexpr size_t kZipTailMax = 65557;              // end record + largest comment
constexpr uint64_t kCentralDirectoryMax = 4194304; // bytes of central directory read
constexpr uint64_t kMaxHeaders = 5000;

// Offset of the end-of-central-directory record inside `tail`, if any.
std::optional<size_t> findEndRecord(std::span<const uint8_t> tail);

// Indexes the ZIP whose bytes `reader` offers; `size` is the file size to assume.
std::optional<ArchiveIndex> readZipIndex(const RandomReader& reader, int64_t size);

// Builds the index from central-directory bytes. `cut` tells that the directory was longer
// than what `bytes` holds.
ArchiveIndex indexEntries(std::span<const uint8_t> bytes, uint64_t declaredCount, bool cut);

// The lower-cased extension of the last element of a ZIP entry name; empty when it has none.
std::string extensionOf(std::string_view name);

// Decodes IBM code page 437 to UTF-8.
std::string decodeCp437(std::span<const uint8_t> bytes);

void appendArchiveJson(std::string& out, const ArchiveIndex& index);

} // namespace trawlex
