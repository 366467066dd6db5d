/*
 * Feeds arbitrary bytes to the PE section code and aborts when a reported range is empty or ends
 * past the input.
 */
#include "trawlex/pe_sections.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const trawlex::MemorySource source(std::span<const uint8_t>(data, size));
    // Getting no layout is an accepted outcome.
    if (auto layout = trawlex::peLayout(source, static_cast<int64_t>(size))) {
        for (const auto& range : *layout) {
            if (range.rawSize == 0 || range.rawStart + range.rawSize > size) {
                std::abort(); // every kept range lies inside the file
            }
        }
    }
    (void)trawlex::peSectionHashes(source, static_cast<int64_t>(size));
    return 0;
}
