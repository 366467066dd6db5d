/*
 * Feeds arbitrary bytes to the ZIP indexer as a whole archive, then as a bare directory, and
 * aborts when a count breaks its bound.
 */
#include "trawlex/archive.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    const trawlex::MemoryReader reader(bytes);
    if (auto index = trawlex::readZipIndex(reader, static_cast<int64_t>(size))) {
        // Directories count as entries but not as files.
        if (index->extensions.size() > 64 || index->files > index->entries) {
            std::abort();
        }
    }
    // The same bytes read as a central directory on their own.
    const auto index = trawlex::indexEntries(bytes, size % 7000, (size & 1) != 0);
    if (index.files > index.entries) {
        std::abort();
    }
    return 0;
}
