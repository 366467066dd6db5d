#pragma once

#include "trawlex/request.h"
#include "trawlex/tasks.h"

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
    // Walks with `workers` tasks (the calling thread is one); a task that fails ends the walk
    // with std::runtime_error.
    void run(int workers);
    WalkResult take();

    bool extFiltered(std::string_view name) const;
    bool dirExcluded(std::string_view path, std::string_view name) const;

private:
    using Dir = std::string;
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
    StopFlag m_stop;
};

} // namespace trawlex
