// Request decoding must never crash, and every string the writer emits must read back.
#include "trawlex/json_writer.h"
#include "trawlex/request.h"
#include "trawlex/walker.h"

#include <simdjson.h>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string error;
    if (auto request = trawlex::parseRequest(text, error)) {
        (void)trawlex::modeOf(*request);
        (void)trawlex::splitExcludedDirs(request->excludedDirectories);
    }

    std::string encoded;
    trawlex::json::appendString(encoded, text);
    simdjson::dom::parser parser;
    std::string_view decoded;
    if (parser.parse(encoded).get_string().get(decoded) != simdjson::SUCCESS) {
        std::abort(); // the writer produced something that is not a valid JSON string
    }
    if (encoded.find_first_of("<>&") != std::string::npos) {
        std::abort(); // these are always escaped on the wire
    }
    return 0;
}
