/*
 * Runs type detection on arbitrary bytes to expose crashes.
 */
#include "trawlex/sniff.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    (void)trawlex::sniffType(std::span<const uint8_t>(data, size));
    return 0;
}
