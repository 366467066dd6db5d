/*
 * Walks directory trees with workers that share one stack of directories, and hands the files that
 * pass the filters to a sink as JSON text. start() puts directory roots on the stack and keeps
 * file roots aside; it has to precede run(), and take() follows run(). A worker loops: next() pops
 * a directory, readDir() filters its entries into private buffers, done() pushes the
 * subdirectories, and pass() empties a large enough buffer into the sink. The walk ends when no
 * directory is pending or the stop flag is raised.
 */
#include "trawlex/walker.h"

#include "trawlex/file_times.h"
#include "trawlex/json_writer.h"
#include "trawlex/tasks.h"
#include "trawlex/text.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <latch>
#include <stdexcept>

#include <dirent.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace trawlex {

// Sorts entries by whether a slash is left after trimming the ends: "/node_modules/" becomes the
// name "node_modules" with its case kept, "\Build\Out" becomes the lower-cased suffix "build/out".
// Entries that are empty or only slashes are dropped.
ExcludedDirs splitExcludedDirs(const std::vector<std::string>& entries) {
    ExcludedDirs dirs;
    for (std::string entry : entries) {
        std::replace(entry.begin(), entry.end(), '\\', '/');
        const size_t first = entry.find_first_not_of('/');
        if (first == std::string::npos) {
            continue;
        }
        const size_t last = entry.find_last_not_of('/');
        entry = entry.substr(first, last - first + 1);
        if (entry.find('/') == std::string::npos) {
            dirs.names.insert(entry);
        } else {
            dirs.suffixes.push_back(lowerUtf8(entry));
        }
    }
    return dirs;
}

namespace {

// The text after the last "." of a base name; empty when there is none.
std::string_view extensionView(std::string_view name) {
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || name.find('/', dot) != std::string_view::npos) {
        return {};
    }
    return name.substr(dot + 1);
}

TextSet toSet(const std::vector<std::string>& list, bool lower) {
    TextSet set;
    for (const std::string& entry : list) {
        set.insert(lower ? lowerUtf8(entry) : entry);
    }
    return set;
}

constexpr size_t kDirentBuffer = 32768; // about 1024 entries of typical name length
// A worker passes its candidates on in pieces of about this size; its buffer (and the sink's)
// is reused, so no fresh memory is touched per candidate.
constexpr size_t kPiece = 64 * 1024;
constexpr std::string_view kPathKey = "{\"path\":\"";

// Mirrors the record the kernel writes for getdents64, so field order and types must stay as they
// are. Records vary in length; d_reclen leads to the next one.
struct LinuxDirent64 {
    uint64_t d_ino;
    int64_t d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[];
};

// The child's path with the directory's segments as given ("link/.." must not collapse
// lexically: it names the parent of the link's target); no "/" is doubled after a root
// that ends in one.
std::string joinChild(const std::string& dir, std::string_view name) {
    std::string joined;
    joined.reserve(dir.size() + 1 + name.size());
    joined.append(dir);
    if (joined.empty() || joined.back() != '/') {
        joined.push_back('/');
    }
    joined.append(name);
    return joined;
}

} // namespace

std::string walkExtension(std::string_view name) {
    return lowerUtf8(extensionView(name));
}

// What one worker keeps to itself: its listing buffer, the candidates it found and not yet
// passed on (as JSON text), its counts.
struct Walker::Scratch {
    std::vector<char> dirents = std::vector<char>(kDirentBuffer);
    std::string text;
    int64_t count = 0;
    int64_t skipped = 0;
};

Walker::Walker(const WalkRequest& request)
    : m_excludedExt(toSet(request.excludedExtensions, true))
    , m_includedExt(toSet(request.includedExtensions, true))
    , m_excludedDirs(splitExcludedDirs(request.excludedDirectories))
    , m_maxSize(request.maxSizeBytes)
    , m_maxFiles(request.maxFiles)
    , m_stamps(request.stamps)
    , m_roots(std::make_unique<Scratch>()) {}

// Defined here because unique_ptr needs the complete Scratch type to delete it.
Walker::~Walker() = default;

// A non-empty include list decides first, and the exclude list still applies to what it lets
// through. With "txt" included, "README" is filtered, since its extension is the empty string.
bool Walker::extFiltered(std::string_view name) const {
    if (m_includedExt.empty() && m_excludedExt.empty()) {
        return false;
    }
    const std::string_view ext = extensionView(name);
    // Short ASCII extensions (nearly all) are lower-cased on the stack.
    char lowered[32];
    std::string unicode;
    // Views either lowered or unicode, so both are declared outside the branches to outlive the
    // lookups.
    std::string_view key;
    if (ext.size() <= sizeof lowered &&
        std::all_of(ext.begin(), ext.end(), [](char c) { return (c & 0x80) == 0; })) {
        std::transform(ext.begin(), ext.end(), lowered,
                       [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
        key = std::string_view(lowered, ext.size());
    } else {
        unicode = lowerUtf8(ext);
        key = unicode;
    }
    if (!m_includedExt.empty() && !m_includedExt.contains(key)) {
        return true;
    }
    return m_excludedExt.contains(key);
}

// The bare name is tested first because that needs no copy of the path. Suffixes are compared with
// the normalized, lower-cased path, the form splitExcludedDirs() gave them.
bool Walker::dirExcluded(std::string_view path, std::string_view name) const {
    if (!m_excludedDirs.names.empty() && m_excludedDirs.names.contains(name)) {
        return true;
    }
    if (m_excludedDirs.suffixes.empty()) {
        return false;
    }
    std::string normal(path);
    std::replace(normal.begin(), normal.end(), '\\', '/');
    while (!normal.empty() && normal.back() == '/') {
        normal.pop_back();
    }
    normal = lowerUtf8(normal);
    for (const std::string& suffix : m_excludedDirs.suffixes) {
        if (normal == suffix) {
            return true;
        }
        // The slash test keeps matches on whole segments: "build/out" matches "/src/build/out" but
        // not "/src/rebuild/out". The size test comes first so that the index stays in range.
        if (normal.size() > suffix.size() && normal.ends_with(suffix) &&
            normal[normal.size() - suffix.size() - 1] == '/') {
            return true;
        }
    }
    return false;
}

// Only an early hint that saves work; reserveSlot() has the final say, which is why relaxed order
// is enough. A limit of zero or less means no limit.
bool Walker::overCap() const {
    return m_maxFiles > 0 && m_reserved.load(std::memory_order_relaxed) >= m_maxFiles;
}

// With a limit of 3 the calls draw 0, 1 and 2 and succeed; the fourth draws 3 and is counted as
// skipped.
bool Walker::reserveSlot(Scratch& scratch) {
    if (m_maxFiles <= 0) {
        return true;
    }
    // Exactly max_files slots are handed out, however many workers race for the last ones.
    if (m_reserved.fetch_add(1, std::memory_order_relaxed) < m_maxFiles) {
        return true;
    }
    ++scratch.skipped;
    return false;
}

void Walker::addError(std::string path, std::string message) {
    std::lock_guard lock(m_listMutex);
    m_errors.push_back({std::move(path), std::move(message)});
}

// Appends one object, such as ,{"path":"src/a.c","size":12}. `head` goes in as it is, so it must
// be escaped already, while `name` is escaped here.
void Walker::addCandidate(std::string_view head, std::string_view name, const struct stat& st,
                          Scratch& scratch) {
    if (!reserveSlot(scratch)) {
        return;
    }
    std::string& out = scratch.text;
    out.push_back(',');
    out.append(head);
    json::appendEscaped(out, name);
    // The rest in one piece: ","size":N[,"newest":T]},
    char tail[96];
    char* end = tail;
    constexpr std::string_view kSize = "\",\"size\":";
    end = std::copy(kSize.begin(), kSize.end(), end);
    // The key takes 9 characters and an int64_t at most 20, so the buffer cannot run out and the
    // error code needs no check.
    end = std::to_chars(end, tail + sizeof tail, static_cast<int64_t>(st.st_size)).ptr;
    out.append(tail, end);
    if (m_stamps) {
        out.append(",\"newest\":");
        json::appendReal(out, newestTimestamp(st));
    }
    out.push_back('}');
    ++scratch.count;
}

// stat() follows links, so a root that links to a directory is walked. Roots are not tested
// against the excluded directories.
void Walker::start(const std::string& root) {
    struct stat st {};
    // A NUL would cut the path short and name another file.
    if (root.find('\0') != std::string::npos || stat(root.c_str(), &st) != 0) {
        addError(root, "Path does not exist");
        return;
    }
    if (S_ISDIR(st.st_mode)) {
        std::lock_guard lock(m_stackMutex);
        m_stack.push_back(root);
        // m_pending counts directories that are on the stack or being read; done() takes each one
        // off again.
        ++m_pending;
        return;
    }
    struct stat lst {};
    if (lstat(root.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode)) {
        return; // a link to a file is not followed
    }
    handleFile(root, st, *m_roots); // passed on when the walk runs
}

// Applies to a root that is a file the same filters as readDir() does to entries. A file exactly
// as large as the limit passes.
void Walker::handleFile(std::string_view path, const struct stat& st, Scratch& scratch) {
    if (overCap() || extFiltered(baseName(path)) || (m_maxSize > 0 && st.st_size > m_maxSize)) {
        ++scratch.skipped;
        return;
    }
    addCandidate(kPathKey, path, st, scratch);
}

void Walker::readDir(const Dir& dir, std::vector<Dir>& subdirs, Scratch& scratch) {
    // O_DIRECTORY makes the open fail if the path no longer leads to a directory.
    const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        addError(dir, pathError("open", dir, errno));
        return;
    }
    std::string head; // {"path":"dir/ as JSON text, made for the first candidate
    for (;;) {
        const long n = syscall(SYS_getdents64, fd, scratch.dirents.data(), scratch.dirents.size());
        if (n == 0) {
            break;
        }
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            addError(dir, pathError("readdirent", dir, errno));
            break;
        }
        for (long off = 0; off < n;) {
            const auto* entry =
                reinterpret_cast<const LinuxDirent64*>(scratch.dirents.data() + off);
            // Advanced before any check, so that each `continue` below moves on to the next
            // record.
            off += entry->d_reclen;
            const char* name = entry->d_name;
            if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) {
                continue;
            }
            // Some file systems leave the type unknown; only then is a status call spent on
            // finding it.
            unsigned char type = entry->d_type;
            if (type == DT_UNKNOWN) {
                struct stat st {};
                if (fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
                    if (errno != ENOENT) { // gone since the listing: nothing to report
                        std::string path = joinChild(dir, name);
                        std::string message = pathError("lstat", path, errno);
                        addError(std::move(path), std::move(message));
                    }
                    continue;
                }
                // DT_REG stands for whatever is neither directory nor link; the S_ISREG test
                // further down sorts out devices, sockets and the like.
                type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISLNK(st.st_mode) ? DT_LNK : DT_REG;
            }
            if (type == DT_LNK) {
                // Links are neither followed nor counted as skipped, so a link back to a parent
                // cannot make the walk loop.
                continue;
            }
            if (type == DT_DIR) {
                std::string path = joinChild(dir, name);
                if (!dirExcluded(path, name)) {
                    subdirs.push_back(std::move(path));
                }
                continue;
            }
            // The filters that need only the name come before the status.
            if (overCap() || extFiltered(name)) {
                ++scratch.skipped;
                continue;
            }
            struct stat st {};
            // Looked up relative to the open directory, so the full path is built only for an
            // error message.
            if (fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
                std::string path = joinChild(dir, name);
                std::string message = pathError("lstat", path, errno);
                addError(std::move(path), std::move(message));
                continue;
            }
            if (!S_ISREG(st.st_mode) || (m_maxSize > 0 && st.st_size > m_maxSize)) {
                ++scratch.skipped;
                continue;
            }
            // An empty name makes joinChild() return the directory with its slash. Escaping that
            // once serves the remaining files of this directory.
            if (head.empty()) {
                head = kPathKey;
                json::appendEscaped(head, joinChild(dir, {}));
            }
            addCandidate(head, name, st, scratch);
        }
    }
    close(fd);
}

// An empty stack alone is not the end, as another worker may still be reading a directory and push
// its children. Each directory returned must be followed by a done(), or m_pending never reaches
// zero.
std::optional<Walker::Dir> Walker::next() {
    std::unique_lock lock(m_stackMutex);
    m_stackCv.wait(lock, [&] { return !m_stack.empty() || m_pending == 0 || m_stop.raised(); });
    if (m_stack.empty() || m_stop.raised()) {
        return std::nullopt;
    }
    Dir dir = std::move(m_stack.back());
    m_stack.pop_back();
    return dir;
}

// Adds the children and removes the finished directory under one lock: 1 pending with 3 children
// becomes 3. Removing it first in a separate step could show zero and send waiting workers home
// early. Past the file limit the children are dropped, so the walk soon runs dry.
void Walker::done(std::vector<Dir>& subdirs) {
    size_t pushed = 0;
    bool finished = false;
    {
        std::lock_guard lock(m_stackMutex);
        if (!overCap()) {
            pushed = subdirs.size();
            for (Dir& dir : subdirs) {
                m_stack.push_back(std::move(dir));
            }
            m_pending += static_cast<int64_t>(pushed);
        }
        --m_pending;
        finished = m_pending == 0;
    }
    subdirs.clear();
    // Everyone is woken at the end so that they can leave; a single new directory needs just one
    // worker.
    if (finished || pushed > 1) {
        m_stackCv.notify_all();
    } else if (pushed == 1) {
        m_stackCv.notify_one();
    }
}

// Hands the text over once it holds `atLeast` bytes; 1 passes on whatever is left. After a failure
// next() returns nothing more.
void Walker::pass(Scratch& scratch, CandidateSink& sink, size_t atLeast) {
    if (scratch.text.size() >= atLeast && !scratch.text.empty() && !sink.put(scratch.text)) {
        m_stop.raise(); // the output failed: the walk is over
        scratch.text.clear();
    }
}

void Walker::worker(CandidateSink& sink) {
    auto scratch = std::make_unique<Scratch>();
    // The size is tested only after a whole directory was read, so the text can run past kPiece;
    // the extra room avoids most regrowth.
    scratch->text.reserve(kPiece + 64 * 1024);
    std::vector<Dir> subdirs;
    while (auto dir = next()) {
        readDir(*dir, subdirs, *scratch);
        done(subdirs);
        pass(*scratch, sink, kPiece);
    }
    pass(*scratch, sink, 1);
    // Counts stay private during the walk and are merged once here, so the lock is not taken per
    // file.
    std::lock_guard lock(m_listMutex);
    m_candidateCount += scratch->count;
    m_skipped += scratch->skipped;
}

void Walker::run(int workers, CandidateSink& sink) {
    TaskGroup tasks(m_stop, [this] {
        { std::lock_guard lock(m_stackMutex); }
        m_stackCv.notify_all();
    });
    // Nothing is walked before every worker has started: a refused start then leaves the
    // output untouched for the error response.
    std::latch started(1);
    auto task = [&] {
        started.wait();
        if (!m_stop.raised()) {
            worker(sink);
        }
    };
    // Counts from 1 because the calling thread is a worker too.
    for (int i = 1; i < workers; ++i) {
        tasks.spawn(task);
    }
    started.count_down();
    if (!m_stop.raised()) {
        tasks.run([&] {
            // Candidates from file roots go out first, and only from the calling thread, so
            // m_roots needs no lock.
            pass(*m_roots, sink, 1);
            worker(sink);
        });
    }
    // The tasks hold references to locals of this function, so they are joined before it returns
    // or throws.
    if (std::string failure = tasks.join(); !failure.empty()) {
        throw std::runtime_error(failure);
    }
}

// Adds the counts from file roots, which no worker merges. The errors are moved out, so this is
// meant to be called once, also after a failed run().
WalkResult Walker::take() {
    std::lock_guard lock(m_listMutex);
    WalkResult result;
    result.candidateCount = m_candidateCount + m_roots->count;
    result.skipped = m_skipped + m_roots->skipped;
    result.errors = std::move(m_errors);
    return result;
}

} // namespace trawlex
