#include "trawlex/trawlex.h"

#include "trawlex/hash.h"
#include "trawlex/json_writer.h"
#include "trawlex/request.h"
#include "trawlex/sniff.h"
#include "trawlex/text.h"
#include "trawlex/walker.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <vector>

#include <unistd.h>

namespace trawlex {

namespace {

// The walk response, written while the walk runs: the candidates as the workers pass them
// on (whoever passes a piece while no write is under way writes everything waiting), the rest
// once the walk is over. Nothing is written before the first candidate, so a walk that fails
// before finding any can still answer with the error response.
class WalkResponse : public CandidateSink {
public:
    explicit WalkResponse(int fd)
        : m_fd(fd) {}

    bool put(std::string& text) override {
        std::unique_lock lock(m_mutex);
        m_room.wait(lock, [&] { return m_waiting.size() < kMaxWaiting || m_error != 0; });
        if (m_error != 0) {
            text.clear();
            return false;
        }
        m_waiting.push_back(std::move(text));
        text = takeSpare();
        if (m_writing) {
            return true;
        }
        m_writing = true;
        while (!m_waiting.empty() && m_error == 0) {
            std::string piece = std::move(m_waiting.front());
            m_waiting.pop_front();
            const bool first = !m_started;
            m_started = true;
            lock.unlock();
            m_room.notify_all();
            int error = first ? writeAll(m_fd, "{\"candidates\":[") : 0;
            if (error == 0) {
                // Every object comes with a comma in front; the very first one's is left out.
                error = writeAll(m_fd, std::string_view(piece).substr(first ? 1 : 0));
            }
            piece.clear();
            lock.lock();
            m_spare.push_back(std::move(piece));
            m_error = error;
        }
        m_writing = false;
        if (m_error != 0) {
            lock.unlock();
            m_room.notify_all();
            return false;
        }
        return true;
    }

    bool started() const { return m_started; }
    int error() const { return m_error; }

    // The rest of the response (the candidates' start too when there were none); false when
    // it could not be written. `fatal` is the error of a walk that failed once under way.
    bool finish(const WalkResult& result, const std::string* fatal) {
        FdOutput out(m_fd);
        std::string& buf = out.buffer();
        if (!m_started) {
            buf.append("{\"candidates\":[");
            m_started = true;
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
                m_error = out.error();
                return false;
            }
        }
        buf.append("],\"skipped\":");
        json::appendInt(buf, result.skipped);
        buf.append(",\"error\":");
        if (fatal != nullptr) {
            json::appendString(buf, *fatal);
        } else {
            buf.append("null");
        }
        buf.append("}\n");
        if (!out.flush()) {
            m_error = out.error();
            return false;
        }
        return true;
    }

private:
    // At most this many pieces wait while one is written (a slow reader slows the walk down
    // instead of filling memory).
    static constexpr size_t kMaxWaiting = 16;

    std::string takeSpare() {
        if (m_spare.empty()) {
            return {};
        }
        std::string spare = std::move(m_spare.back());
        m_spare.pop_back();
        return spare;
    }

    const int m_fd;
    std::mutex m_mutex;
    std::condition_variable m_room;
    std::deque<std::string> m_waiting;
    std::vector<std::string> m_spare;
    bool m_writing = false;
    bool m_started = false;
    int m_error = 0;
};

int encodeFailure(int errFd, int err) {
    const std::string line = "encode response: " + errnoText(err) + "\n";
    [[maybe_unused]] ssize_t ignored = write(errFd, line.data(), line.size());
    return 1;
}

} // namespace

int failWith(const std::string& message, int outFd, int errFd) {
    WalkResponse out(outFd);
    if (!out.finish(WalkResult{}, &message)) {
        return encodeFailure(errFd, out.error());
    }
    return 1;
}

namespace {

int writeSniffResponse(const std::vector<std::string>& paths, const std::vector<char>& flags,
                       int outFd, int errFd) {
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

int runMode(const WalkRequest& request, int outFd, int errFd) {
    switch (modeOf(request)) {
    case Mode::Hash:
        return runHash(request, outFd, errFd);
    case Mode::Sniff: {
        const std::vector<std::string>& paths = *request.sniffPaths;
        const std::vector<char> flags = sniffExecutables(paths, walkWorkers(request.workers));
        return writeSniffResponse(paths, flags, outFd, errFd);
    }
    case Mode::Walk:
        break;
    }
    Walker walker(request);
    for (const std::string& root : request.roots) {
        walker.start(root);
    }
    WalkResponse out(outFd);
    std::string failure;
    try {
        walker.run(walkWorkers(request.workers), out);
    } catch (const std::exception& e) {
        if (!out.started()) {
            throw; // nothing written yet: the usual error response
        }
        failure = e.what(); // candidates are out already: the response ends with the error
    }
    if (out.error() != 0 || !out.finish(walker.take(), failure.empty() ? nullptr : &failure)) {
        return encodeFailure(errFd, out.error());
    }
    return failure.empty() ? 0 : 1;
}

} // namespace

int runMain(std::string_view input, int outFd, int errFd) {
    std::string error;
    const std::optional<WalkRequest> request = parseRequest(input, error);
    if (!request) {
        return failWith("parse request: " + error, outFd, errFd);
    }
    try {
        return runMode(*request, outFd, errFd);
    } catch (const std::exception& e) {
        // A worker that failed or could not start, or memory that ran out: the run ends with
        // the error response instead of an abort without output.
        return failWith(e.what(), outFd, errFd);
    }
}

} // namespace trawlex
