#pragma once

#include "trawlex/digest.h"
#include "trawlex/request.h"
#include "trawlex/tasks.h"
#include "trawlex/throttle.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trawlex {

constexpr size_t kHashBuffer = 1048576; // per worker: reading, type detection and PE copying

// What one worker owns: the read buffer and the digest states (MD5 only when asked for, so a
// system without MD5 can still hash).
class HashWorker {
public:
    HashWorker(bool md5, const std::optional<MotwRequest>& motw, Throttle& throttle,
               StopFlag& stop);

    // Makes `line` the finished output line (with its line feed) of item `index`; false when
    // it is an error line.
    bool hash(size_t index, const std::string& path, int64_t size, std::string& line);

private:
    // Reads the next chunk: until the buffer is full or the file ends, feeding the digests as
    // the bytes come; -1 on a read error. `left` is what the file's status says remains: once
    // that much is in, the read that would only find the end is skipped (0 or less: read until
    // the end is seen).
    int64_t readChunk(int fd, int64_t left);
    // Appends the keys after "i" to `line`; the error text, empty on success.
    std::string hashFile(const std::string& path, int64_t size, std::string& line);

    const std::optional<MotwRequest>& m_motw;
    Throttle& m_throttle;
    StopFlag& m_stop;
    std::vector<uint8_t> m_buffer;
    Digest m_sha256;
    std::optional<Digest> m_md5;
};

// Python's os.path.splitext suffix of the base name (".ZIP" for "a.b.ZIP", "" for ".zip").
std::string_view pythonSuffix(std::string_view path);

// D = requested (0 or less: processors available), at most 64 and the item count, at least 1.
int hashWorkerCount(int64_t requested, size_t items);

// The duty cycle clamped to 0.01..1; 1 when absent.
double clampDuty(const std::optional<double>& duty);

// Indices of items, largest size first, equal sizes in request order.
std::vector<size_t> hashOrder(const std::vector<HashItem>& items);

// Hash mode: streams one line per item and the summary; returns the exit status. A worker
// that fails ends the run with std::runtime_error (the caller answers with the error
// response).
int runHash(const WalkRequest& request, int outFd, int errFd, Clock& clock = systemClock());

} // namespace trawlex
