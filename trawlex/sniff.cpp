#include "trawlex/sniff.h"

#include "trawlex/reader.h"
#include "trawlex/tasks.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace trawlex {

namespace {

struct Prefix {
    std::string_view bytes;
    std::string_view type;
};

using namespace std::string_view_literals;

// First match wins.
constexpr Prefix kPrefixes[] = {
    {"\x7F\x45\x4C\x46"sv, "elf"},
    {"\x4C\x00\x00\x00\x01\x14\x02\x00\x00\x00\x00\x00\xC0\x00\x00\x00\x00\x00\x00\x46"sv, "lnk"},
    {"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"sv, "ole"},
    {"\x89\x50\x4E\x47\x0D\x0A\x1A\x0A"sv, "png"},
    {"\x52\x61\x72\x21\x1A\x07"sv, "rar"},
    {"\x37\x7A\xBC\xAF\x27\x1C"sv, "7z"},
    {"\xFD\x37\x7A\x58\x5A\x00"sv, "xz"},
    {"\x4D\x53\x43\x46\x00\x00\x00\x00"sv, "cab"},
    {"\x50\x4B\x03\x04"sv, "zip"},
    {"\x50\x4B\x05\x06"sv, "zip"},
    {"\x50\x4B\x07\x08"sv, "zip"},
    {"\x47\x49\x46\x38\x37\x61"sv, "gif"},
    {"\x47\x49\x46\x38\x39\x61"sv, "gif"},
    {"\x25\x50\x44\x46\x2D"sv, "pdf"},
    {"\x7B\x5C\x72\x74\x66"sv, "rtf"},
    {"\x78\x61\x72\x21"sv, "xar"},
    {"\xFF\xD8\xFF"sv, "jpeg"},
    {"\x1F\x8B"sv, "gzip"},
    {"\x23\x21"sv, "shebang"},
};

bool startsWith(std::span<const uint8_t> bytes, std::string_view prefix) {
    return bytes.size() >= prefix.size() &&
           std::memcmp(bytes.data(), prefix.data(), prefix.size()) == 0;
}

} // namespace

std::string_view sniffType(std::span<const uint8_t> bytes) {
    const size_t n = bytes.size();
    if (n == 0) {
        return "";
    }
    if (startsWith(bytes, "MZ")) {
        if (n >= 64) {
            const uint32_t peOffset = le32(bytes.data() + 60);
            if (peOffset >= 4 && peOffset <= 65536) {
                if (n >= static_cast<size_t>(peOffset) + 4) {
                    return startsWith(bytes.subspan(peOffset), "PE\0\0"sv) ? "pe" : "";
                }
                return "pe"; // the signature lies beyond what was read
            }
        }
        return "";
    }
    if (n >= 4) {
        const uint32_t magic = be32(bytes.data());
        switch (magic) {
        case 0xFEEDFACE:
        case 0xCEFAEDFE:
        case 0xFEEDFACF:
        case 0xCFFAEDFE:
        case 0xCAFEBABF:
            return "macho";
        case 0xCAFEBABE: {
            // Fat Mach-O binaries and Java classes share this magic; the architecture count
            // of a fat binary is small, a class file's version is not.
            if (n < 8) {
                return "";
            }
            const uint32_t next = be32(bytes.data() + 4);
            return next >= 1 && next <= 44 ? "macho" : "java_class";
        }
        default:
            break;
        }
        if (startsWith(bytes, "BZh") && bytes[3] >= '0' && bytes[3] <= '9') {
            return "bzip2";
        }
    }
    for (const Prefix& prefix : kPrefixes) {
        if (startsWith(bytes, prefix.bytes)) {
            return prefix.type;
        }
    }
    if (n >= kSniffWindow && std::memcmp(bytes.data() + 32769, "CD001", 5) == 0) {
        return "iso9660";
    }
    return "";
}

bool sniffFile(const std::string& path, std::span<uint8_t> buffer) {
    if (path.find('\0') != std::string::npos) { // the system would read a shorter path
        return false;
    }
    // O_NONBLOCK: a named pipe must not stall the worker; it is rejected by fstat below.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        return false;
    }
    struct stat st {};
    bool result = false;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        size_t got = 0;
        bool failed = false;
        // Once the status's size is in, the read that would only find the end is skipped.
        while (got < buffer.size() && (st.st_size <= 0 || static_cast<off_t>(got) < st.st_size)) {
            const ssize_t r = read(fd, buffer.data() + got, buffer.size() - got);
            if (r < 0) {
                if (errno == EINTR) {
                    continue;
                }
                failed = true;
                break;
            }
            if (r == 0) {
                break;
            }
            got += static_cast<size_t>(r);
        }
        if (!failed) {
            const std::string_view type = sniffType(buffer.first(got));
            result = type == "pe" || type == "elf" || type == "macho";
        }
    }
    close(fd);
    return result;
}

std::vector<char> sniffExecutables(const std::vector<std::string>& paths, int workers) {
    std::vector<char> flags(paths.size(), 0);
    if (paths.empty()) {
        return flags;
    }
    // No more threads than there are batches of paths; each takes the next batch of indices
    // from one counter, so no path is handed from thread to thread.
    constexpr size_t kBatch = 16;
    const size_t batches = (paths.size() + kBatch - 1) / kBatch;
    const int tasks = static_cast<int>(std::clamp<size_t>(batches, 1, std::max(workers, 1)));
    std::atomic<size_t> next{0};
    StopFlag stop;
    auto work = [&] {
        std::vector<uint8_t> buffer(4096);
        while (!stop.raised()) {
            const size_t first = next.fetch_add(kBatch, std::memory_order_relaxed);
            if (first >= paths.size()) {
                break;
            }
            const size_t last = std::min(first + kBatch, paths.size());
            for (size_t i = first; i < last; ++i) {
                flags[i] = sniffFile(paths[i], buffer) ? 1 : 0;
            }
        }
    };
    TaskGroup group(stop);
    for (int t = 1; t < tasks; ++t) {
        group.spawn(work);
    }
    group.run(work);
    if (std::string failure = group.join(); !failure.empty()) {
        throw std::runtime_error(failure);
    }
    return flags;
}

} // namespace trawlex
