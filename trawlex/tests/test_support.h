#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <simdjson.h>

namespace trawlex::testing {

// A fresh directory under the system temp dir, removed with everything in it at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return m_path; }
    std::string operator/(std::string_view name) const { return m_path + "/" + std::string(name); }

    // Creates parent directories as needed.
    std::string write(std::string_view relative, std::string_view content) const;
    std::string mkdir(std::string_view relative) const;

private:
    std::string m_path;
};

void writeFile(const std::string& path, std::string_view content);
std::string readFile(const std::string& path);

struct RunOutput {
    int status = 0;
    std::string out;
    std::string err;
};

// Runs the whole program in-process on `request`.
RunOutput runRequest(std::string_view request);

// The same in a forked child, for runs that might end the process; `status` is the exit code,
// or 128 + the signal that ended the child.
RunOutput runRequestInChild(std::string_view request);

// A JSON string literal of `text`, for building requests.
std::string quoted(std::string_view text);

// Lowercase hex SHA-256 / MD5 of bytes, through OpenSSL's one-shot API.
std::string sha256Hex(std::string_view bytes);
std::string md5Hex(std::string_view bytes);

std::vector<std::string> splitLines(const std::string& text);

// Deterministic pseudo-random bytes.
std::string pseudoRandom(size_t size, uint32_t seed);

// Writes the headers of a 32-bit PE image with one section (raw data at 0x400, `rawSize` bytes,
// mapped at `rva`) over the first 0x400 bytes of `image`, which are zeroed first.
void writeOneSectionPe(std::string& image, uint32_t rva, uint32_t sectionAlignment,
                       uint32_t rawSize);

} // namespace trawlex::testing
