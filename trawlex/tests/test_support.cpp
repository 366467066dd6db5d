/*
 * Gives tests scratch directories, whole program runs with captured output, reference digests,
 * repeatable input bytes and a minimal PE header. Both run helpers send the program's two outputs
 * to in-memory files and read them back once the run is over, one calling runMain directly and the
 * other in a forked child. A TempDir owns its directory, so a test must keep the object alive
 * while it uses paths taken from it.
 */
#include "trawlex/tests/test_support.h"

#include "trawlex/trawlex.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

namespace trawlex::testing {

namespace fs = std::filesystem;

TempDir::TempDir() {
    std::string pattern = (fs::temp_directory_path() / "trawlex-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    m_path = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    // Restore permissions a test may have taken away so everything can be removed.
    for (auto it = fs::recursive_directory_iterator(m_path, ec); !ec && it != fs::end(it);
         it.increment(ec)) {
        // Adding owner rights here, before the iterator advances into the directory, is what lets
        // it be opened. Links are left out because is_directory follows them, and the change would
        // land on their target.
        if (it->is_directory(ec) && !it->is_symlink(ec)) {
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
        }
    }
    fs::remove_all(m_path, ec);
}

std::string TempDir::write(std::string_view relative, std::string_view content) const {
    const fs::path full = fs::path(m_path) / relative;
    fs::create_directories(full.parent_path());
    writeFile(full.string(), content);
    return full.string();
}

std::string TempDir::mkdir(std::string_view relative) const {
    const fs::path full = fs::path(m_path) / relative;
    fs::create_directories(full);
    return full.string();
}

void writeFile(const std::string& path, std::string_view content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

namespace {

std::string drain(int fd) {
    std::string text;
    // Writing left the offset at the end, also when a child did it, since both processes share one
    // offset.
    lseek(fd, 0, SEEK_SET);
    char chunk[65536];
    ssize_t n = 0;
    while ((n = read(fd, chunk, sizeof chunk)) > 0) {
        text.append(chunk, static_cast<size_t>(n));
    }
    close(fd);
    return text;
}

} // namespace

RunOutput runRequest(std::string_view request) {
    // A memory file takes all output before anyone reads, where a full pipe would block runMain.
    const int outFd = memfd_create("trawlex-out", MFD_CLOEXEC);
    const int errFd = memfd_create("trawlex-err", MFD_CLOEXEC);
    if (outFd < 0 || errFd < 0) {
        throw std::runtime_error("memfd_create failed");
    }
    RunOutput result;
    result.status = runMain(request, outFd, errFd);
    result.out = drain(outFd);
    result.err = drain(errFd);
    return result;
}

RunOutput runRequestInChild(std::string_view request) {
    const int outFd = memfd_create("trawlex-out", MFD_CLOEXEC);
    const int errFd = memfd_create("trawlex-err", MFD_CLOEXEC);
    if (outFd < 0 || errFd < 0) {
        throw std::runtime_error("memfd_create failed");
    }
    const pid_t pid = fork();
    if (pid < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid == 0) {
        // _exit skips the exit handlers and stdio buffers the child copied from the test process.
        _exit(runMain(request, outFd, errFd));
    }
    int raw = 0;
    while (waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
    }
    RunOutput result;
    // For example, a child ended by SIGKILL (9) gives 137.
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    result.out = drain(outFd);
    result.err = drain(errFd);
    return result;
}

// Only quotes and backslashes are escaped; other bytes, control characters included, pass through
// as they are.
std::string quoted(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out.push_back('\\');
        }
        out.push_back(c);
    }
    out.push_back('"');
    return out;
}

namespace {

std::string digestHex(std::string_view bytes, const EVP_MD* md) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), out, &length, md, nullptr);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        hex.push_back(kHex[out[i] >> 4]);
        hex.push_back(kHex[out[i] & 0xF]);
    }
    return hex;
}

} // namespace

std::string sha256Hex(std::string_view bytes) {
    return digestHex(bytes, EVP_sha256());
}

std::string md5Hex(std::string_view bytes) {
    return digestHex(bytes, EVP_md5());
}

// A final newline adds no empty line, while a doubled one in the middle does: "a\n\nb\n" gives
// "a", "" and "b".
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::string pseudoRandom(size_t size, uint32_t seed) {
    std::string out(size, '\0');
    // The + 1 keeps seed 0 from starting at zero, a state the shifts below could never leave. Seed
    // 0 starts at 1, which becomes 0x42021, so its first byte is 0x21.
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        out[i] = static_cast<char>(x & 0xFF);
    }
    return out;
}

void writeOneSectionPe(std::string& image, uint32_t rva, uint32_t sectionAlignment,
                       uint32_t rawSize) {
    // The image must already hold at least 0x400 bytes.
    std::fill(image.begin(), image.begin() + 0x400, '\0');
    auto put = [&](size_t at, uint32_t v, int n) {
        // Lowest byte first: 0x10B in two bytes is written as 0B 01.
        for (int i = 0; i < n; ++i) {
            image[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
        }
    };
    image[0] = 'M';
    image[1] = 'Z';
    put(60, 0x80, 4);
    image.replace(0x80, 4, std::string("PE\0\0", 4));
    put(0x80 + 6, 1, 2);
    put(0x80 + 20, 224, 2);
    // The 4-byte signature and 20-byte file header come first, so the optional header starts at
    // 152 and, with its 224 bytes, puts the section table at 376.
    const size_t opt = 0x80 + 24;
    put(opt, 0x10B, 2);
    put(opt + 16, rva, 4);
    put(opt + 32, sectionAlignment, 4);
    put(opt + 36, 0x200, 4);
    put(opt + 60, 0x400, 4);
    const size_t table = opt + 224;
    put(table + 12, rva, 4);
    put(table + 16, rawSize, 4);
    put(table + 20, 0x400, 4);
}

} // namespace trawlex::testing
