#include "trawlex/trawlex.h"

#include "trawlex/hash.h"
#include "trawlex/json_writer.h"
#include "trawlex/request.h"
#include "trawlex/sniff.h"
#include "trawlex/text.h"
#include "trawlex/walker.h"

#include <exception>

#include <unistd.h>

namespace trawlex {

namespace {

bool writeWalkResponse(FdOutput& out, const WalkResult& result, const std::string* fatalError) {
    out.buffer().append("{\"candidates\":[");
    // Each candidate object is followed by a comma; the last one's is dropped.
    size_t last = result.candidates.size();
    while (last > 0 && result.candidates[last - 1].empty()) {
        --last;
    }
    for (size_t i = 0; i < last; ++i) {
        std::string_view chunk = result.candidates[i];
        if (i + 1 == last) {
            chunk.remove_suffix(1);
        }
        if (!out.append(chunk)) {
            return false;
        }
    }
    std::string& buf = out.buffer();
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
    if (!writeWalkResponse(out, WalkResult{}, &message)) {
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
    walker.run(walkWorkers(request.workers));
    const WalkResult result = walker.take();
    FdOutput out(outFd);
    if (!writeWalkResponse(out, result, nullptr)) {
        return encodeFailure(errFd, out.error());
    }
    return 0;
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
