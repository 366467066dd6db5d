#include "trawlex/hash.h"

#include "trawlex/archive.h"
#include "trawlex/bounded_queue.h"
#include "trawlex/file_times.h"
#include "trawlex/json_writer.h"
#include "trawlex/pe_sections.h"
#include "trawlex/seconds.h"
#include "trawlex/sniff.h"
#include "trawlex/text.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <numeric>
#include <semaphore>
#include <thread>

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

// Reads until the buffer is full or the file ends; -1 on a read error.
int64_t fill(int fd, std::vector<uint8_t>& buffer) {
    size_t got = 0;
    while (got < buffer.size()) {
        const ssize_t n = read(fd, buffer.data() + got, buffer.size() - got);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return -1;
        }
        if (n == 0) {
            break;
        }
        got += static_cast<size_t>(n);
    }
    return static_cast<int64_t>(got);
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

struct Result {
    std::string line;
    bool failed = false;
};

} // namespace

void Throttle::pace(int64_t startNanos) {
    if (m_duty >= 1) {
        return;
    }
    const int64_t busy = monotonicNanos() - startNanos;
    const auto pause = static_cast<int64_t>(static_cast<double>(busy) * (1 / m_duty - 1));
    const int64_t before = monotonicNanos();
    if (pause > 0) {
        std::this_thread::sleep_for(std::chrono::nanoseconds(pause));
    }
    m_busy.fetch_add(busy);
    m_slept.fetch_add(monotonicNanos() - before);
    m_sections.fetch_add(1);
}

HashWorker::HashWorker(bool md5, const std::optional<MotwRequest>& motw, Throttle& throttle)
    : m_md5(md5)
    , m_motw(motw)
    , m_throttle(throttle)
    , m_buffer(kHashBuffer)
    , m_sha256(Digest::Kind::Sha256)
    , m_md5State(Digest::Kind::Md5) {}

std::string HashWorker::hash(size_t index, const std::string& path, int64_t size, bool& failed) {
    const int64_t start = monotonicNanos();
    std::string error;
    std::string line = hashFile(index, path, size, error);
    m_throttle.pace(start);
    failed = !error.empty();
    if (failed) {
        line.clear();
        line.append("{\"i\":");
        json::appendUint(line, index);
        line.append(",\"error\":");
        json::appendString(line, error);
        line.append("}\n");
    }
    return line;
}

std::string HashWorker::hashFile(size_t index, const std::string& path, int64_t size,
                                 std::string& error) {
    struct stat st {};
    if (path.find('\0') != std::string::npos) { // the system would read a shorter path
        error = pathError("lstat", path, EINVAL);
        return {};
    }
    if (lstat(path.c_str(), &st) != 0) {
        error = pathError("lstat", path, errno);
        return {};
    }
    if (!S_ISREG(st.st_mode)) {
        error = "Not a regular file: " + path;
        return {};
    }
    // O_NONBLOCK: if a named pipe took the file's place since lstat, open must not hang.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        error = pathError("open", path, errno);
        return {};
    }
    FdCloser closer(fd);
    if (fstat(fd, &st) != 0) {
        error = pathError("stat", path, errno);
        return {};
    }
    if (!S_ISREG(st.st_mode)) {
        error = "Not a regular file: " + path;
        return {};
    }
    if (size > static_cast<int64_t>(kHashBuffer)) {
        posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    }

    m_sha256.reset();
    if (m_md5) {
        m_md5State.reset();
    }
    std::string_view magic;
    int64_t firstChunk = 0;
    bool first = true;
    for (int64_t remaining = size; remaining > 0;) {
        const int64_t got = fill(fd, m_buffer);
        if (got < 0) {
            error = pathError("read", path, errno);
            return {};
        }
        if (got == 0) {
            break;
        }
        if (first) {
            magic = sniffType(
                std::span<const uint8_t>(m_buffer.data(), std::min<size_t>(got, kSniffWindow)));
            firstChunk = got;
            first = false;
        }
        m_sha256.update(m_buffer.data(), static_cast<size_t>(got));
        if (m_md5) {
            m_md5State.update(m_buffer.data(), static_cast<size_t>(got));
        }
        remaining -= got;
        if (got < static_cast<int64_t>(m_buffer.size())) {
            break;
        }
    }

    std::string line;
    line.reserve(256);
    line.append("{\"i\":");
    json::appendUint(line, index);
    line.append(",\"sha256\":\"");
    line.append(m_sha256.hexFinal());
    line.push_back('"');
    if (m_md5) {
        line.append(",\"md5\":\"");
        line.append(m_md5State.hexFinal());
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
    line.append("}\n");
    return line;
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

int runHash(const WalkRequest& request, int outFd, int errFd) {
    const std::vector<HashItem>& items = *request.hash;
    const int workers = hashWorkerCount(request.workers, items.size());
    const size_t capacity = static_cast<size_t>(workers) * 4;
    Throttle throttle(clampDuty(request.dutyCycle));
    const std::vector<size_t> order = hashOrder(items);

    BoundedQueue<size_t> work(capacity);
    BoundedQueue<Result> results(capacity);
    std::counting_semaphore<64> smallFiles(std::min(workers, 8));
    std::atomic<bool> stop{false};

    std::thread feeder([&] {
        for (const size_t index : order) {
            if (stop.load(std::memory_order_relaxed)) {
                break;
            }
            work.push(index);
        }
        work.close();
    });
    std::vector<std::thread> pool;
    pool.reserve(static_cast<size_t>(workers));
    for (int w = 0; w < workers; ++w) {
        pool.emplace_back([&] {
            HashWorker worker(request.md5, request.motw, throttle);
            while (auto index = work.pop()) {
                if (stop.load(std::memory_order_relaxed)) {
                    continue; // drain so the feeder can finish
                }
                const HashItem& item = items[*index];
                Result result;
                // Small files are limited in number so that the big ones keep running.
                const bool gated = item.size < static_cast<int64_t>(kHashBuffer);
                if (gated) {
                    smallFiles.acquire();
                }
                result.line = worker.hash(*index, item.path, item.size, result.failed);
                if (gated) {
                    smallFiles.release();
                }
                results.push(std::move(result));
            }
        });
    }
    std::thread closer([&] {
        for (auto& task : pool) {
            task.join();
        }
        results.close();
    });

    FdOutput out(outFd);
    bool writeFailed = false;
    int64_t hashed = 0;
    int64_t failed = 0;
    for (;;) {
        std::optional<Result> result = results.tryPop();
        if (!result) {
            // Nothing waiting: let the reader see what is done so far.
            if (!writeFailed && !out.flush()) {
                writeFailed = true;
                stop = true;
            }
            result = results.pop();
            if (!result) {
                break;
            }
        }
        if (writeFailed) {
            continue;
        }
        (result->failed ? failed : hashed) += 1;
        out.buffer().append(result->line);
        if (!out.flushIfFull()) {
            writeFailed = true;
            stop = true;
        }
    }
    feeder.join();
    closer.join();

    if (!writeFailed) {
        std::string& buf = out.buffer();
        buf.append("{\"done\":true,\"hashed\":");
        json::appendInt(buf, hashed);
        buf.append(",\"failed\":");
        json::appendInt(buf, failed);
        buf.append(",\"workers\":");
        json::appendInt(buf, workers);
        buf.append(",\"busy_s\":");
        json::appendReal(buf, nanosToSeconds(throttle.busyNanos()));
        buf.append(",\"slept_s\":");
        json::appendReal(buf, nanosToSeconds(throttle.sleptNanos()));
        buf.append(",\"sections\":");
        json::appendInt(buf, throttle.sections());
        buf.append("}\n");
        writeFailed = !out.flush();
    }
    if (writeFailed) {
        const std::string message = "write result: " + errnoText(out.error()) + "\n";
        [[maybe_unused]] ssize_t ignored = write(errFd, message.data(), message.size());
        return 1;
    }
    return 0;
}

} // namespace trawlex
