#pragma once

#include "trawlex/digest.h"
#include "trawlex/motw_unix.h"
#include "trawlex/request.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trawlex {

constexpr size_t kHashBuffer = 1048576; // per worker: reading, type detection and PE copying

// Makes workers sleep so that they work only a fraction `duty` of the time.
class Throttle {
public:
    explicit Throttle(double duty)
        : m_duty(duty) {}
    // Called after each item: sleeps busy * (1/duty - 1) where busy is the time since start.
    void pace(int64_t startNanos);

    int64_t busyNanos() const { return m_busy.load(); }
    int64_t sleptNanos() const { return m_slept.load(); }
    int64_t sections() const { return m_sections.load(); }

private:
    double m_duty;
    std::atomic<int64_t> m_busy{0};
    std::atomic<int64_t> m_slept{0};
    std::atomic<int64_t> m_sections{0};
};

// What one worker owns: the read buffer and digest states.
class HashWorker {
public:
    HashWorker(bool md5, const std::optional<MotwRequest>& motw, Throttle& throttle);

    // The finished output line (with its line feed) of item `index`; `failed` tells an error line.
    std::string hash(size_t index, const std::string& path, int64_t size, bool& failed);

private:
    std::string hashFile(size_t index, const std::string& path, int64_t size, std::string& error);

    bool m_md5;
    const std::optional<MotwRequest>& m_motw;
    Throttle& m_throttle;
    std::vector<uint8_t> m_buffer;
    Digest m_sha256;
    Digest m_md5State;
};

// Python's os.path.splitext suffix of the base name (".ZIP" for "a.b.ZIP", "" for ".zip").
std::string_view pythonSuffix(std::string_view path);

// D = requested (0 or less: processors available), at most 64 and the item count, at least 1.
int hashWorkerCount(int64_t requested, size_t items);

// The duty cycle clamped to 0.01..1; 1 when absent.
double clampDuty(const std::optional<double>& duty);

// Indices of items, largest size first, equal sizes in request order.
std::vector<size_t> hashOrder(const std::vector<HashItem>& items);

// Hash mode: streams one line per item and the summary; returns the exit status.
int runHash(const WalkRequest& request, int outFd, int errFd);

} // namespace trawlex
