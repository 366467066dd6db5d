#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trawlex {

struct HashItem {
    std::string path;
    int64_t size = 0;
};

struct MotwRequest {
    std::vector<std::string> xattrs;
    std::vector<std::string> streams; // alternate data streams; nothing to read on Linux
    int64_t maxBytes = 0;
};

// The one request read from standard input; every key is optional.
struct WalkRequest {
    std::vector<std::string> roots;
    std::vector<std::string> excludedExtensions;
    std::vector<std::string> includedExtensions;
    std::vector<std::string> excludedDirectories;
    int64_t maxSizeBytes = 0;
    int64_t maxFiles = 0;
    int64_t workers = 0;
    bool stamps = false; // walk: add each candidate's newest time
    std::optional<std::vector<std::string>> sniffPaths;
    std::optional<std::vector<HashItem>> hash;
    bool md5 = false;
    std::optional<double> dutyCycle;
    std::optional<MotwRequest> motw;
};

enum class Mode { Walk, Sniff, Hash };

// Decodes the request; on failure returns nothing and sets `error` to the reason.
std::optional<WalkRequest> parseRequest(std::string_view json, std::string& error);

Mode modeOf(const WalkRequest& request);

// Worker count for walk and sniff modes: 0 or less gives 8, at most 64.
int walkWorkers(int64_t requested);

} // namespace trawlex
