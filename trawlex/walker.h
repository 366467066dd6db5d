#pragma once

#include "trawlex/request.h"
#include "trawlex/tasks.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include <sys/stat.h>

namespace trawlex {

// A set of strings that can be asked with a string_view (no copy per lookup).
struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};
using TextSet = std::unordered_set<std::string, TextHash, std::equal_to<>>;

struct WalkError {
    std::string path;
    std::string message;
};

// Where the workers hand the candidates they found, as JSON text: whole objects, each preceded
// by a comma. Called from any worker; must be safe for that.
class CandidateSink {
public:
    virtual ~CandidateSink() = default;
    // Takes the text, leaving `text` empty (its capacity may be reused); false when it could
    // not be written, which stops the walk.
    virtual bool put(std::string& text) = 0;
};

// The rest of the walk's answer, once the workers are done.
struct WalkResult {
    int64_t candidateCount = 0;
    std::vector<WalkError> errors;
    int64_t skipped = 0;
};

struct ExcludedDirs {
    TextSet names;
    std::vector<std::string> suffixes;
};

ExcludedDirs splitExcludedDirs(const std::vector<std::string>& entries);

// The extension of a base name as the walker compares it: after the last ".", lower-cased.
std::string walkExtension(std::string_view name);

// Lists candidate files under the roots with a pool of parallel workers.
class Walker {
public:
    explicit Walker(const WalkRequest& request);
    ~Walker();
    Walker(const Walker&) = delete;
    Walker& operator=(const Walker&) = delete;

    void start(const std::string& root);
    // Walks with `workers` tasks (the calling thread is one), handing candidates to `sink` as
    // they are found. A task that fails, or cannot be started, ends the walk with
    // std::runtime_error; nothing reaches the sink when the tasks cannot all be started.
    void run(int workers, CandidateSink& sink);
    WalkResult take();

    bool extFiltered(std::string_view name) const;
    bool dirExcluded(std::string_view path, std::string_view name) const;

private:
    using Dir = std::string;
    struct Scratch;

    std::optional<Dir> next();
    void done(std::vector<Dir>& subdirs);
    void readDir(const Dir& dir, std::vector<Dir>& subdirs, Scratch& scratch);
    void handleFile(std::string_view path, const struct stat& st, Scratch& scratch);
    // `head` is {"path":" and the escaped directory, `name` the rest of the path.
    void addCandidate(std::string_view head, std::string_view name, const struct stat& st,
                      Scratch& scratch);
    void addError(std::string path, std::string message);
    bool overCap() const;
    bool reserveSlot(Scratch& scratch);
    void pass(Scratch& scratch, CandidateSink& sink, size_t atLeast);
    void worker(CandidateSink& sink);

    TextSet m_excludedExt;
    TextSet m_includedExt;
    ExcludedDirs m_excludedDirs;
    int64_t m_maxSize;
    int64_t m_maxFiles;
    bool m_stamps;

    std::mutex m_stackMutex;
    std::condition_variable m_stackCv;
    std::vector<Dir> m_stack;
    int64_t m_pending = 0;

    std::mutex m_listMutex;
    std::vector<WalkError> m_errors;
    std::unique_ptr<Scratch> m_roots; // candidates of roots that are files
    int64_t m_candidateCount = 0;
    int64_t m_skipped = 0;
    // Slots handed out under a file limit (may pass the limit: those candidates are skipped).
    std::atomic<int64_t> m_reserved{0};
    StopFlag m_stop;
};

} // namespace trawlex
