#pragma once

#include "trawlex/motw_unix.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include <sys/stat.h>

namespace trawlex {

struct HashItem {
    std::string path;
    int64_t size = 0;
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
    bool stamps = false;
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

struct Candidate {
    std::string path;
    int64_t size = 0;
    double newest = 0;
};

struct WalkError {
    std::string path;
    std::string message;
};

struct WalkResult {
    std::vector<Candidate> candidates;
    std::vector<WalkError> errors;
    int64_t skipped = 0;
};

struct ExcludedDirs {
    std::unordered_set<std::string> names;
    std::vector<std::string> suffixes;
};

ExcludedDirs splitExcludedDirs(const std::vector<std::string>& entries);

// The extension of a base name as the walker compares it: after the last ".", lower-cased.
std::string walkExtension(std::string_view name);

// Lists candidate files under the roots with a pool of parallel workers.
class Walker {
public:
    explicit Walker(const WalkRequest& request);
    Walker(const Walker&) = delete;
    Walker& operator=(const Walker&) = delete;

    void start(const std::string& root);
    void run(int workers);
    WalkResult take();

    bool extFiltered(std::string_view name) const;
    bool dirExcluded(std::string_view path, std::string_view name) const;

private:
    struct Dir {
        std::string path;
        bool clean; // children can be joined without clean-up
    };
    struct Scratch;

    std::optional<Dir> next();
    void done(std::vector<Dir>& subdirs);
    void readDir(const Dir& dir, std::vector<Dir>& subdirs, Scratch& scratch);
    void handleEntry(int dirFd, std::string path, const char* name, Scratch& scratch);
    void handleFile(std::string path, std::string_view name, const struct stat& st,
                    Scratch& scratch);
    void flush(Scratch& scratch);
    void addError(std::string path, std::string message);
    bool overCap() const;
    void worker();

    std::unordered_set<std::string> m_excludedExt;
    std::unordered_set<std::string> m_includedExt;
    ExcludedDirs m_excludedDirs;
    int64_t m_maxSize;
    int64_t m_maxFiles;
    bool m_stamps;

    std::mutex m_stackMutex;
    std::condition_variable m_stackCv;
    std::vector<Dir> m_stack;
    int64_t m_pending = 0;

    std::mutex m_listMutex;
    std::vector<Candidate> m_candidates;
    std::vector<WalkError> m_errors;
    std::atomic<int64_t> m_candidateCount{0};
    std::atomic<int64_t> m_skipped{0};
};

// The whole program: reads the request from `input`, writes the answer to `outFd` and
// diagnostics to `errFd`; returns the exit status.
int runMain(std::string_view input, int outFd, int errFd);

// Writes a walk response carrying `message` as the fatal error; returns exit status 1.
int failWith(const std::string& message, int outFd, int errFd);

} // namespace trawlex
