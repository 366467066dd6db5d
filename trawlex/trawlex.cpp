#include "trawlex/trawlex.h"

#include "trawlex/hash.h"
#include "trawlex/json_writer.h"
#include "trawlex/sniff.h"
#include "trawlex/stamps_linux.h"
#include "trawlex/text.h"

#include <simdjson.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace trawlex {

// ---- request -------------------------------------------------------------------------------

namespace {

using simdjson::dom::element;
using simdjson::dom::element_type;

struct ShapeError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::string_view typeName(element_type type) {
    switch (type) {
    case element_type::ARRAY:
        return "array";
    case element_type::OBJECT:
        return "object";
    case element_type::STRING:
        return "string";
    case element_type::INT64:
    case element_type::UINT64:
    case element_type::DOUBLE:
        return "number";
    case element_type::BOOL:
        return "boolean";
    case element_type::NULL_VALUE:
        return "null";
    }
    return "value";
}

[[noreturn]] void wrongType(std::string_view where, element value, std::string_view expected) {
    throw ShapeError("cannot read " + std::string(typeName(value.type())) + " as " +
                     std::string(expected) + " in \"" + std::string(where) + "\"");
}

std::string readString(std::string_view where, element value) {
    if (value.is_null()) {
        return {};
    }
    std::string_view text;
    if (value.get_string().get(text) != simdjson::SUCCESS) {
        wrongType(where, value, "string");
    }
    return std::string(text);
}

int64_t readInt(std::string_view where, element value) {
    if (value.is_null()) {
        return 0;
    }
    if (value.type() == element_type::INT64) {
        return value.get_int64().value_unsafe();
    }
    if (value.type() == element_type::UINT64) {
        throw ShapeError("number out of range in \"" + std::string(where) + "\"");
    }
    wrongType(where, value, "integer");
}

bool readBool(std::string_view where, element value) {
    if (value.is_null()) {
        return false;
    }
    bool flag = false;
    if (value.get_bool().get(flag) != simdjson::SUCCESS) {
        wrongType(where, value, "boolean");
    }
    return flag;
}

double readReal(std::string_view where, element value) {
    double number = 0;
    if (value.get_double().get(number) == simdjson::SUCCESS) {
        return number;
    }
    switch (value.type()) {
    case element_type::INT64:
        return static_cast<double>(value.get_int64().value_unsafe());
    case element_type::UINT64:
        return static_cast<double>(value.get_uint64().value_unsafe());
    default:
        wrongType(where, value, "number");
    }
}

simdjson::dom::array readArray(std::string_view where, element value) {
    simdjson::dom::array array;
    if (value.get_array().get(array) != simdjson::SUCCESS) {
        wrongType(where, value, "array");
    }
    return array;
}

simdjson::dom::object readObject(std::string_view where, element value) {
    simdjson::dom::object object;
    if (value.get_object().get(object) != simdjson::SUCCESS) {
        wrongType(where, value, "object");
    }
    return object;
}

std::vector<std::string> readStrings(std::string_view where, element value) {
    std::vector<std::string> out;
    if (value.is_null()) {
        return out;
    }
    for (element item : readArray(where, value)) {
        out.push_back(readString(where, item));
    }
    return out;
}

MotwRequest readMotw(element value) {
    MotwRequest motw;
    for (auto field : readObject("motw", value)) {
        if (field.key == "xattrs") {
            motw.xattrs = readStrings("motw.xattrs", field.value);
        } else if (field.key == "streams") {
            motw.streams = readStrings("motw.streams", field.value);
        } else if (field.key == "max_bytes") {
            motw.maxBytes = readInt("motw.max_bytes", field.value);
        }
    }
    return motw;
}

std::vector<HashItem> readHashItems(element value) {
    std::vector<HashItem> items;
    auto array = readArray("hash", value);
    items.reserve(array.size());
    for (element entry : array) {
        HashItem item;
        if (!entry.is_null()) {
            for (auto field : readObject("hash", entry)) {
                if (field.key == "path") {
                    item.path = readString("hash.path", field.value);
                } else if (field.key == "size") {
                    item.size = readInt("hash.size", field.value);
                }
            }
        }
        items.push_back(std::move(item));
    }
    return items;
}

} // namespace

std::optional<WalkRequest> parseRequest(std::string_view json, std::string& error) {
    // Bytes that are not UTF-8 read as U+FFFD, as the agent's own decoder treats them; the
    // parser would otherwise refuse the whole request over one odd path.
    std::string repaired;
    if (!simdjson::validate_utf8(json.data(), json.size())) {
        repaired.reserve(json.size() + 16);
        for (size_t i = 0; i < json.size();) {
            const int len = utf8SequenceLength(json, i);
            if (len == 0) {
                repaired.append("\xEF\xBF\xBD");
                ++i;
            } else {
                repaired.append(json.substr(i, static_cast<size_t>(len)));
                i += static_cast<size_t>(len);
            }
        }
        json = repaired;
    }
    simdjson::dom::parser parser;
    const simdjson::padded_string padded(json);
    element root;
    if (auto code = parser.parse(padded).get(root); code != simdjson::SUCCESS) {
        error = simdjson::error_message(code);
        return std::nullopt;
    }
    WalkRequest request;
    if (root.is_null()) {
        return request; // null decodes to the empty request
    }
    try {
        for (auto field : readObject("request", root)) {
            const std::string_view key = field.key;
            const element value = field.value;
            if (key == "roots") {
                request.roots = readStrings(key, value);
            } else if (key == "excluded_extensions") {
                request.excludedExtensions = readStrings(key, value);
            } else if (key == "included_extensions") {
                request.includedExtensions = readStrings(key, value);
            } else if (key == "excluded_directories") {
                request.excludedDirectories = readStrings(key, value);
            } else if (key == "max_size_bytes") {
                request.maxSizeBytes = readInt(key, value);
            } else if (key == "max_files") {
                request.maxFiles = readInt(key, value);
            } else if (key == "workers") {
                request.workers = readInt(key, value);
            } else if (key == "stamps") {
                request.stamps = readBool(key, value);
            } else if (key == "sniff_paths") {
                if (value.is_null()) {
                    request.sniffPaths.reset();
                } else {
                    request.sniffPaths = readStrings(key, value);
                }
            } else if (key == "hash") {
                if (value.is_null()) {
                    request.hash.reset();
                } else {
                    request.hash = readHashItems(value);
                }
            } else if (key == "md5") {
                request.md5 = readBool(key, value);
            } else if (key == "duty_cycle") {
                if (value.is_null()) {
                    request.dutyCycle.reset();
                } else {
                    request.dutyCycle = readReal(key, value);
                }
            } else if (key == "motw") {
                if (value.is_null()) {
                    request.motw.reset();
                } else {
                    request.motw = readMotw(value);
                }
            }
        }
    } catch (const ShapeError& e) {
        error = e.what();
        return std::nullopt;
    }
    return request;
}

Mode modeOf(const WalkRequest& request) {
    if (request.hash) {
        return Mode::Hash;
    }
    if (request.sniffPaths) {
        return Mode::Sniff;
    }
    return Mode::Walk;
}

int walkWorkers(int64_t requested) {
    if (requested <= 0) {
        return 8;
    }
    return requested > 64 ? 64 : static_cast<int>(requested);
}

// ---- walk ----------------------------------------------------------------------------------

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

std::string walkExtension(std::string_view name) {
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || name.find('/', dot) != std::string_view::npos) {
        return {};
    }
    return lowerUtf8(name.substr(dot + 1));
}

namespace {

std::unordered_set<std::string> toSet(const std::vector<std::string>& list, bool lower) {
    std::unordered_set<std::string> set;
    for (const std::string& entry : list) {
        set.insert(lower ? lowerUtf8(entry) : entry);
    }
    return set;
}

constexpr size_t kDirentBuffer = 32768; // about 1024 entries of typical name length

struct LinuxDirent64 {
    uint64_t d_ino;
    int64_t d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[];
};

} // namespace

struct Walker::Scratch {
    std::vector<char> dirents = std::vector<char>(kDirentBuffer);
    std::vector<Candidate> local;
    int64_t skipped = 0;
};

Walker::Walker(const WalkRequest& request)
    : m_excludedExt(toSet(request.excludedExtensions, true))
    , m_includedExt(toSet(request.includedExtensions, true))
    , m_excludedDirs(splitExcludedDirs(request.excludedDirectories))
    , m_maxSize(request.maxSizeBytes)
    , m_maxFiles(request.maxFiles)
    , m_stamps(request.stamps) {
    m_candidates.reserve(1024);
}

bool Walker::extFiltered(std::string_view name) const {
    if (m_includedExt.empty() && m_excludedExt.empty()) {
        return false;
    }
    const std::string ext = walkExtension(name);
    if (!m_includedExt.empty() && !m_includedExt.contains(ext)) {
        return true;
    }
    return m_excludedExt.contains(ext);
}

bool Walker::dirExcluded(std::string_view path, std::string_view name) const {
    if (!m_excludedDirs.names.empty() && m_excludedDirs.names.contains(std::string(name))) {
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
        if (normal.size() > suffix.size() && normal.ends_with(suffix) &&
            normal[normal.size() - suffix.size() - 1] == '/') {
            return true;
        }
    }
    return false;
}

bool Walker::overCap() const {
    return m_maxFiles > 0 && m_candidateCount.load(std::memory_order_relaxed) >= m_maxFiles;
}

void Walker::addError(std::string path, std::string message) {
    std::lock_guard lock(m_listMutex);
    m_errors.push_back({std::move(path), std::move(message)});
}

void Walker::flush(Scratch& scratch) {
    if (!scratch.local.empty()) {
        std::lock_guard lock(m_listMutex);
        for (Candidate& candidate : scratch.local) {
            if (m_maxFiles <= 0 || static_cast<int64_t>(m_candidates.size()) < m_maxFiles) {
                m_candidates.push_back(std::move(candidate));
            } else {
                ++scratch.skipped;
            }
        }
        m_candidateCount.store(static_cast<int64_t>(m_candidates.size()),
                               std::memory_order_relaxed);
        scratch.local.clear();
    }
    if (scratch.skipped != 0) {
        m_skipped.fetch_add(scratch.skipped, std::memory_order_relaxed);
        scratch.skipped = 0;
    }
}

void Walker::start(const std::string& root) {
    struct stat st {};
    if (stat(root.c_str(), &st) != 0) {
        addError(root, "Path does not exist");
        return;
    }
    if (S_ISDIR(st.st_mode)) {
        std::lock_guard lock(m_stackMutex);
        m_stack.push_back({root, false});
        ++m_pending;
        return;
    }
    struct stat lst {};
    if (lstat(root.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode)) {
        return; // a link to a file is not followed
    }
    Scratch scratch;
    handleFile(root, baseName(root), st, scratch);
    flush(scratch);
}

void Walker::handleFile(std::string path, std::string_view name, const struct stat& st,
                        Scratch& scratch) {
    if (overCap() || extFiltered(name)) {
        ++scratch.skipped;
        return;
    }
    if (m_maxSize > 0 && st.st_size > m_maxSize) {
        ++scratch.skipped;
        return;
    }
    scratch.local.push_back({std::move(path), st.st_size, m_stamps ? newestTimestamp(st) : 0.0});
}

void Walker::handleEntry(int dirFd, std::string path, const char* name, Scratch& scratch) {
    // The caller already applied the filters that need only the name (before building path).
    struct stat st {};
    if (fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        std::string message = pathError("lstat", path, errno);
        addError(std::move(path), std::move(message));
        return;
    }
    if (!S_ISREG(st.st_mode)) {
        ++scratch.skipped;
        return;
    }
    if (m_maxSize > 0 && st.st_size > m_maxSize) {
        ++scratch.skipped;
        return;
    }
    scratch.local.push_back({std::move(path), st.st_size, m_stamps ? newestTimestamp(st) : 0.0});
}

namespace {

std::string joinChild(const std::string& dir, bool clean, std::string_view name) {
    if (!clean) {
        std::string joined = dir;
        joined.push_back('/');
        joined.append(name);
        return cleanPath(joined);
    }
    std::string joined;
    joined.reserve(dir.size() + 1 + name.size());
    if (dir != "/") {
        joined.append(dir);
    }
    joined.push_back('/');
    joined.append(name);
    return joined;
}

} // namespace

void Walker::readDir(const Dir& dir, std::vector<Dir>& subdirs, Scratch& scratch) {
    const int fd = open(dir.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        addError(dir.path, pathError("open", dir.path, errno));
        return;
    }
    for (;;) {
        const long n = syscall(SYS_getdents64, fd, scratch.dirents.data(), scratch.dirents.size());
        if (n == 0) {
            break;
        }
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            addError(dir.path, pathError("readdirent", dir.path, errno));
            break;
        }
        for (long off = 0; off < n;) {
            const auto* entry =
                reinterpret_cast<const LinuxDirent64*>(scratch.dirents.data() + off);
            off += entry->d_reclen;
            const char* name = entry->d_name;
            if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) {
                continue;
            }
            unsigned char type = entry->d_type;
            if (type == DT_UNKNOWN) {
                struct stat st {};
                if (fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
                    if (errno != ENOENT) { // gone since the listing: nothing to report
                        std::string path = joinChild(dir.path, dir.clean, name);
                        std::string message = pathError("lstat", path, errno);
                        addError(std::move(path), std::move(message));
                    }
                    continue;
                }
                type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISLNK(st.st_mode) ? DT_LNK : DT_REG;
            }
            if (type == DT_LNK) {
                continue;
            }
            if (type == DT_DIR) {
                std::string path = joinChild(dir.path, dir.clean, name);
                if (!dirExcluded(path, name)) {
                    subdirs.push_back({std::move(path), true});
                }
                continue;
            }
            if (overCap() || extFiltered(name)) {
                ++scratch.skipped;
                continue;
            }
            handleEntry(fd, joinChild(dir.path, dir.clean, name), name, scratch);
        }
        flush(scratch);
    }
    close(fd);
}

std::optional<Walker::Dir> Walker::next() {
    std::unique_lock lock(m_stackMutex);
    m_stackCv.wait(lock, [&] { return !m_stack.empty() || m_pending == 0; });
    if (m_stack.empty()) {
        return std::nullopt;
    }
    Dir dir = std::move(m_stack.back());
    m_stack.pop_back();
    return dir;
}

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
    if (finished || pushed > 1) {
        m_stackCv.notify_all();
    } else if (pushed == 1) {
        m_stackCv.notify_one();
    }
}

void Walker::worker() {
    Scratch scratch;
    std::vector<Dir> subdirs;
    while (auto dir = next()) {
        readDir(*dir, subdirs, scratch);
        flush(scratch);
        done(subdirs);
    }
}

void Walker::run(int workers) {
    std::vector<std::thread> tasks;
    tasks.reserve(static_cast<size_t>(workers));
    for (int i = 0; i < workers; ++i) {
        tasks.emplace_back([this] { worker(); });
    }
    for (auto& task : tasks) {
        task.join();
    }
}

WalkResult Walker::take() {
    std::lock_guard lock(m_listMutex);
    WalkResult result;
    result.candidates = std::move(m_candidates);
    result.errors = std::move(m_errors);
    result.skipped = m_skipped.load();
    return result;
}

// ---- responses -----------------------------------------------------------------------------

namespace {

bool writeWalkResponse(FdOutput& out, const WalkResult& result, bool stamps,
                       const std::string* fatalError) {
    std::string& buf = out.buffer();
    buf.append("{\"candidates\":[");
    for (size_t i = 0; i < result.candidates.size(); ++i) {
        const Candidate& c = result.candidates[i];
        if (i > 0) {
            buf.push_back(',');
        }
        buf.append("{\"path\":");
        json::appendString(buf, c.path);
        buf.append(",\"size\":");
        json::appendInt(buf, c.size);
        if (stamps) {
            buf.append(",\"newest\":");
            json::appendReal(buf, c.newest);
        }
        buf.push_back('}');
        if (!out.flushIfFull()) {
            return false;
        }
    }
    buf.append("],\"errors\":[");
    for (size_t i = 0; i < result.errors.size(); ++i) {
        if (i > 0) {
            buf.push_back(',');
        }
        buf.append("{\"path\":");
        json::appendString(buf, result.errors[i].path);
        buf.append(",\"message\":");
        json::appendString(buf, result.errors[i].message);
        buf.push_back('}');
        if (!out.flushIfFull()) {
            return false;
        }
    }
    buf.append("],\"skipped\":");
    json::appendInt(buf, result.skipped);
    buf.append(",\"error\":");
    if (fatalError != nullptr) {
        json::appendString(buf, *fatalError);
    } else {
        buf.append("null");
    }
    buf.append("}\n");
    return out.flush();
}

int encodeFailure(int errFd, int err) {
    const std::string line = "encode response: " + errnoText(err) + "\n";
    [[maybe_unused]] ssize_t ignored = write(errFd, line.data(), line.size());
    return 1;
}

} // namespace

int failWith(const std::string& message, int outFd, int errFd) {
    FdOutput out(outFd);
    if (!writeWalkResponse(out, WalkResult{}, false, &message)) {
        return encodeFailure(errFd, out.error());
    }
    return 1;
}

int runMain(std::string_view input, int outFd, int errFd) {
    std::string error;
    const std::optional<WalkRequest> request = parseRequest(input, error);
    if (!request) {
        return failWith("parse request: " + error, outFd, errFd);
    }
    switch (modeOf(*request)) {
    case Mode::Hash:
        return runHash(*request, outFd, errFd);
    case Mode::Sniff: {
        const std::vector<std::string>& paths = *request->sniffPaths;
        const std::vector<char> flags = sniffExecutables(paths, walkWorkers(request->workers));
        FdOutput out(outFd);
        std::string& buf = out.buffer();
        buf.append("{\"executables\":[");
        bool first = true;
        for (size_t i = 0; i < paths.size(); ++i) {
            if (!flags[i]) {
                continue;
            }
            if (!first) {
                buf.push_back(',');
            }
            first = false;
            json::appendString(buf, paths[i]);
            if (!out.flushIfFull()) {
                return encodeFailure(errFd, out.error());
            }
        }
        buf.append("],\"error\":null}\n");
        return out.flush() ? 0 : encodeFailure(errFd, out.error());
    }
    case Mode::Walk:
        break;
    }
    Walker walker(*request);
    for (const std::string& root : request->roots) {
        walker.start(root);
    }
    walker.run(walkWorkers(request->workers));
    const WalkResult result = walker.take();
    FdOutput out(outFd);
    if (!writeWalkResponse(out, result, request->stamps, nullptr)) {
        return encodeFailure(errFd, out.error());
    }
    return 0;
}

} // namespace trawlex
