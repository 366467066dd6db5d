#include "trawlex/hash.h"

#include "trawlex/archive.h"
#include "trawlex/file_times.h"
#include "trawlex/json_writer.h"
#include "trawlex/motw_unix.h"
#include "trawlex/pe_sections.h"
#include "trawlex/seconds.h"
#include "trawlex/sniff.h"
#include "trawlex/text.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <numeric>
#include <stdexcept>

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

namespace trawlex {

namespace {

class FdCloser {
public:
    explicit FdCloser(int fd)
        : m_fd(fd) {}
    ~FdCloser() { close(m_fd); }
    FdCloser(const FdCloser&) = delete;
    FdCloser& operator=(const FdCloser&) = delete;

private:
    int m_fd;
};

int processorsAvailable() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0) {
            return count;
        }
    }
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<int>(online) : 1;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
               return lower(x) == lower(y);
           });
}

void appendStamp(std::string& out, std::string_view key, const TimeStamp& stamp) {
    out.append(",\"");
    out.append(key);
    out.append("\":[");
    json::appendInt(out, stamp.seconds);
    out.push_back(',');
    json::appendInt(out, stamp.nanoseconds);
    out.push_back(']');
}

constexpr std::string_view kStopped = "stopped";

// Takes finished lines from the workers and writes them in completion order. Whoever adds a
// line while no write is under way writes everything waiting in one go, so lines go out as
// soon as they are done, several at once when they come faster than they can be written,
// and no line needs a hand-off to another thread. At most `maxWaiting` lines wait.
class LineSink {
public:
    LineSink(int fd, size_t maxWaiting, StopFlag& stop)
        : m_fd(fd)
        , m_maxWaiting(maxWaiting)
        , m_stop(stop) {}

    void emit(std::string_view line, bool failed) {
        std::unique_lock lock(m_mutex);
        m_room.wait(lock, [&] { return m_lines < m_maxWaiting || ending(); });
        if (ending()) {
            return; // a write failed or a worker did: nothing more goes out
        }
        m_waiting.append(line);
        ++m_lines;
        (failed ? m_failed : m_hashed) += 1;
        if (m_writing) {
            return;
        }
        m_writing = true;
        while (!m_waiting.empty() && m_error == 0) {
            m_outgoing.swap(m_waiting);
            m_lines = 0;
            lock.unlock();
            m_room.notify_all();
            const int error = writeAll(m_fd, m_outgoing);
            m_outgoing.clear();
            lock.lock();
            if (error != 0) {
                m_error = error;
                m_waiting.clear();
                lock.unlock();
                m_stop.raise();
                wake();
                lock.lock();
            }
        }
        m_writing = false;
    }

    // Wakes workers waiting for room so that they see the stop flag.
    void wake() {
        { std::lock_guard lock(m_mutex); }
        m_room.notify_all();
    }

    // After the workers: the summary line, written at once; false after any write failure.
    bool finish(std::string_view summary) {
        std::lock_guard lock(m_mutex);
        if (m_error == 0) {
            m_error = writeAll(m_fd, summary);
        }
        return m_error == 0;
    }

    int error() const { return m_error; }
    int64_t hashed() const { return m_hashed; }
    int64_t failed() const { return m_failed; }

private:
    bool ending() const { return m_error != 0 || m_stop.raised(); }

    const int m_fd;
    const size_t m_maxWaiting;
    StopFlag& m_stop;
    std::mutex m_mutex;
    std::condition_variable m_room;
    std::string m_waiting;
    std::string m_outgoing;
    size_t m_lines = 0;
    bool m_writing = false;
    int m_error = 0;
    int64_t m_hashed = 0;
    int64_t m_failed = 0;
};

// Lets at most `slots` items through at once. A plain mutex and condition variable: a release
// wakes nobody (no system call) unless someone waits, which std::counting_semaphore does not
// promise.
class Gate {
public:
    explicit Gate(int slots)
        : m_free(slots) {}

    void acquire() {
        std::unique_lock lock(m_mutex);
        ++m_waiting;
        m_cv.wait(lock, [&] { return m_free > 0; });
        --m_waiting;
        --m_free;
    }

    void release() {
        {
            std::lock_guard lock(m_mutex);
            ++m_free;
            if (m_waiting == 0) {
                return;
            }
        }
        m_cv.notify_one();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    int m_free;
    int m_waiting = 0;
};

// A slot of the gate, given back however the item ends.
class GateSlot {
public:
    GateSlot(Gate* gate)
        : m_gate(gate) {
        if (m_gate != nullptr) {
            m_gate->acquire();
        }
    }
    ~GateSlot() {
        if (m_gate != nullptr) {
            m_gate->release();
        }
    }
    GateSlot(const GateSlot&) = delete;
    GateSlot& operator=(const GateSlot&) = delete;

private:
    Gate* m_gate;
};

} // namespace

HashWorker::HashWorker(bool md5, const std::optional<MotwRequest>& motw, Throttle& throttle,
                       StopFlag& stop)
    : m_motw(motw)
    , m_throttle(throttle)
    , m_stop(stop)
    , m_buffer(kHashBuffer)
    , m_sha256(Digest::Kind::Sha256) {
    if (md5) {
        m_md5.emplace(Digest::Kind::Md5);
    }
}

bool HashWorker::hash(size_t index, const std::string& path, int64_t size, std::string& line) {
    const int64_t start = m_throttle.active() ? m_throttle.now() : 0;
    line.clear();
    line.append("{\"i\":");
    json::appendUint(line, index);
    const size_t keys = line.size();
    const std::string error = hashFile(path, size, line);
    m_throttle.pace(start);
    if (error.empty()) {
        line.append("}\n");
        return true;
    }
    line.resize(keys);
    line.append(",\"error\":");
    json::appendString(line, error);
    line.append("}\n");
    return false;
}

int64_t HashWorker::readChunk(int fd, int64_t left) {
    // Read and digested a piece at a time, so the digests find the bytes still in the cache.
    constexpr size_t kPiece = 256 * 1024;
    size_t got = 0;
    while (got < m_buffer.size() && (left <= 0 || static_cast<int64_t>(got) < left)) {
        const size_t want = std::min(kPiece, m_buffer.size() - got);
        const ssize_t n = read(fd, m_buffer.data() + got, want);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return -1;
        }
        if (n == 0) {
            break;
        }
        m_sha256.update(m_buffer.data() + got, static_cast<size_t>(n));
        if (m_md5) {
            m_md5->update(m_buffer.data() + got, static_cast<size_t>(n));
        }
        got += static_cast<size_t>(n);
    }
    return static_cast<int64_t>(got);
}

std::string HashWorker::hashFile(const std::string& path, int64_t size, std::string& line) {
    if (path.find('\0') != std::string::npos) { // the system would read a shorter path
        return pathError("lstat", path, EINVAL);
    }
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) {
        return pathError("lstat", path, errno);
    }
    if (!S_ISREG(st.st_mode)) {
        return "Not a regular file: " + path;
    }
    // O_NONBLOCK: if a named pipe took the file's place since lstat, open must not hang.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        return pathError("open", path, errno);
    }
    FdCloser closer(fd);
    if (fstat(fd, &st) != 0) {
        return pathError("stat", path, errno);
    }
    if (!S_ISREG(st.st_mode)) {
        return "Not a regular file: " + path;
    }
    if (size > static_cast<int64_t>(kHashBuffer)) {
        posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    }

    m_sha256.reset();
    if (m_md5) {
        m_md5->reset();
    }
    std::string_view magic;
    int64_t firstChunk = 0;
    int64_t consumed = 0;
    for (int64_t remaining = size; remaining > 0;) {
        if (m_stop.raised()) {
            return std::string(kStopped);
        }
        const int64_t got = readChunk(fd, st.st_size - consumed);
        if (got < 0) {
            return pathError("read", path, errno);
        }
        if (got == 0) {
            break;
        }
        if (consumed == 0) {
            magic = sniffType(
                std::span<const uint8_t>(m_buffer.data(), std::min<size_t>(got, kSniffWindow)));
            firstChunk = got;
        }
        consumed += got;
        remaining -= got;
        if (got < static_cast<int64_t>(m_buffer.size()) ||
            (st.st_size > 0 && consumed >= st.st_size)) {
            break; // the end of the file (the status told so: no read needed to find it)
        }
    }

    line.append(",\"sha256\":\"");
    line.append(m_sha256.hexFinal());
    line.push_back('"');
    if (m_md5) {
        line.append(",\"md5\":\"");
        line.append(m_md5->hexFinal());
        line.push_back('"');
    }
    if (!magic.empty()) {
        line.append(",\"magic\":");
        json::appendString(line, magic);
    }
    const FileTimes times = fileTimes(st);
    appendStamp(line, "mtime", times.mtime);
    if (times.birth) {
        appendStamp(line, "birth", *times.birth);
    }
    if (times.change) {
        appendStamp(line, "change", *times.change);
    }
    if (magic == "zip" && equalsIgnoringCase(pythonSuffix(path), ".zip")) {
        if (auto index = readZipIndex(FdReader(fd), size)) {
            line.append(",\"archive\":");
            appendArchiveJson(line, *index);
        }
    }
    if (magic == "pe") {
        std::optional<std::vector<PeSection>> sections;
        if (size > static_cast<int64_t>(kHashBuffer)) {
            // The first chunk is no longer needed: the buffer becomes the copy buffer.
            sections = peSectionHashes(FileSource(fd, m_buffer), size);
        } else {
            sections = peSectionHashes(
                MemorySource(std::span<const uint8_t>(m_buffer.data(), firstChunk)), firstChunk);
        }
        if (sections && !sections->empty()) {
            line.append(",\"pe_sections\":");
            appendPeSectionsJson(line, *sections);
        }
    }
    if (m_motw) {
        if (auto values = readMotw(fd, *m_motw)) {
            line.append(",\"motw\":");
            appendMotwJson(line, *values);
        }
    }
    return {};
}

std::string_view pythonSuffix(std::string_view path) {
    const std::string_view base = path.substr(path.rfind('/') + 1);
    const size_t dot = base.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == base.size()) {
        return {};
    }
    return base.substr(dot);
}

int hashWorkerCount(int64_t requested, size_t items) {
    int64_t count = requested <= 0 ? processorsAvailable() : requested;
    count = std::min<int64_t>(count, 64);
    count = std::min<int64_t>(count, static_cast<int64_t>(items));
    return static_cast<int>(std::max<int64_t>(count, 1));
}

double clampDuty(const std::optional<double>& duty) {
    if (!duty) {
        return 1;
    }
    return std::clamp(*duty, 0.01, 1.0);
}

std::vector<size_t> hashOrder(const std::vector<HashItem>& items) {
    std::vector<size_t> order(items.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return items[a].size > items[b].size; });
    return order;
}

int runHash(const WalkRequest& request, int outFd, int errFd, Clock& clock) {
    const std::vector<HashItem>& items = *request.hash;
    const int workers = hashWorkerCount(request.workers, items.size());
    const std::vector<size_t> order = hashOrder(items);
    StopFlag stop;
    Throttle throttle(clampDuty(request.dutyCycle), clock, stop);
    LineSink sink(outFd, static_cast<size_t>(workers) * 4, stop);
    // Small files are limited in number so that the big ones keep running; with 8 workers or
    // fewer the limit can never bite and the gate is left out.
    constexpr int kSmallAtOnce = 8;
    Gate smallFiles(kSmallAtOnce);
    Gate* const gate = workers > kSmallAtOnce ? &smallFiles : nullptr;
    // Workers take the next index in largest-first order from one counter: no queue, no
    // hand-off per item.
    std::atomic<size_t> next{0};

    auto work = [&] {
        HashWorker worker(request.md5, request.motw, throttle, stop);
        std::string line;
        while (!stop.raised()) {
            const size_t k = next.fetch_add(1, std::memory_order_relaxed);
            if (k >= order.size()) {
                break;
            }
            const HashItem& item = items[order[k]];
            bool hashed = false;
            {
                const GateSlot slot(item.size < static_cast<int64_t>(kHashBuffer) ? gate : nullptr);
                hashed = worker.hash(order[k], item.path, item.size, line);
            }
            sink.emit(line, !hashed);
        }
    };
    TaskGroup tasks(stop, [&] { sink.wake(); });
    for (int w = 1; w < workers; ++w) {
        tasks.spawn(work);
    }
    tasks.run(work); // the calling thread is one of the D workers
    const std::string failure = tasks.join();
    if (!failure.empty()) {
        throw std::runtime_error(failure);
    }

    if (sink.error() == 0) {
        std::string summary;
        summary.append("{\"done\":true,\"hashed\":");
        json::appendInt(summary, sink.hashed());
        summary.append(",\"failed\":");
        json::appendInt(summary, sink.failed());
        summary.append(",\"workers\":");
        json::appendInt(summary, workers);
        summary.append(",\"busy_s\":");
        json::appendReal(summary, nanosToSeconds(throttle.busyNanos()));
        summary.append(",\"slept_s\":");
        json::appendReal(summary, nanosToSeconds(throttle.sleptNanos()));
        summary.append(",\"sections\":");
        json::appendInt(summary, throttle.sections());
        summary.append("}\n");
        sink.finish(summary);
    }
    if (sink.error() != 0) {
        const std::string message = "write result: " + errnoText(sink.error()) + "\n";
        [[maybe_unused]] ssize_t ignored = write(errFd, message.data(), message.size());
        return 1;
    }
    return 0;
}

} // namespace trawlex
