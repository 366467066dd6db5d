/*
 * Reads requested extended attributes from an open descriptor and writes them as a JSON object.
 * readMotw fetches the file's name list first, so fgetxattr runs only for requested names that
 * hasName finds in it. An attribute that cannot be read or exceeds maxBytes is left out without
 * failing the others. Values stay raw in the map until appendMotwJson encodes them.
 */
#include "trawlex/motw_unix.h"

#include "trawlex/json_writer.h"

#include <cerrno>
#include <cstring>

#include <openssl/evp.h>
#include <sys/xattr.h>

namespace trawlex {

namespace {

// A list over 1024 bytes fails with ERANGE; the buffer then takes the reported size and the read
// is retried, three reads at most. Failure and a file without attributes both give an empty list.
std::vector<char> listNames(int fd) {
    std::vector<char> buffer(1024);
    for (int attempt = 0; attempt < 3; ++attempt) {
        const ssize_t n = flistxattr(fd, buffer.data(), buffer.size());
        if (n >= 0) {
            buffer.resize(static_cast<size_t>(n));
            return buffer;
        }
        if (errno != ERANGE) {
            return {};
        }
        // The list grew; ask how large it is now.
        const ssize_t needed = flistxattr(fd, nullptr, 0);
        if (needed < 1) {
            return {};
        }
        buffer.assign(static_cast<size_t>(needed), 0);
    }
    return {};
}

std::string base64(const std::string& raw) {
    // Each started group of 3 bytes becomes 4 characters, plus one byte for the zero
    // EVP_EncodeBlock writes last: 5 bytes need 4 * 2 + 1 = 9. The returned count, 8, excludes
    // that zero, so the resize drops it.
    std::string out(4 * ((raw.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(raw.data()),
                                  static_cast<int>(raw.size()));
    out.resize(static_cast<size_t>(n));
    return out;
}

} // namespace

bool hasName(const std::vector<char>& list, const std::string& name) {
    size_t start = 0;
    while (start < list.size()) {
        const void* zero = std::memchr(list.data() + start, 0, list.size() - start);
        const size_t end = zero == nullptr
                               ? list.size()
                               : static_cast<size_t>(static_cast<const char*>(zero) - list.data());
        // Comparing lengths first keeps a mere prefix of a listed name from matching.
        if (end - start == name.size() &&
            std::memcmp(list.data() + start, name.data(), name.size()) == 0) {
            return true;
        }
        start = end + 1;
    }
    return false;
}

std::optional<std::map<std::string, std::string>> readMotw(int fd, const MotwRequest& request) {
    if (request.xattrs.empty()) {
        return std::nullopt;
    }
    const std::vector<char> names = listNames(fd);
    std::map<std::string, std::string> values;
    for (const std::string& name : request.xattrs) {
        if (!hasName(names, name)) {
            continue;
        }
        const ssize_t size = fgetxattr(fd, name.c_str(), nullptr, 0);
        if (size < 0 || size > request.maxBytes) {
            continue;
        }
        std::string value(static_cast<size_t>(size), '\0');
        if (size > 0) {
            // The value can change between the two calls: a shorter one is cut to what arrived,
            // one that no longer fits is skipped.
            const ssize_t got = fgetxattr(fd, name.c_str(), value.data(), value.size());
            if (got < 0) {
                continue;
            }
            value.resize(static_cast<size_t>(got));
        }
        values[name] = std::move(value);
    }
    if (values.empty()) {
        return std::nullopt;
    }
    return values;
}

void appendMotwJson(std::string& out, const std::map<std::string, std::string>& values) {
    out.push_back('{');
    bool first = true;
    for (const auto& [name, value] : values) {
        if (!first) {
            out.push_back(',');
        }
        first = false;
        json::appendString(out, name);
        out.push_back(':');
        json::appendString(out, base64(value));
    }
    out.push_back('}');
}

} // namespace trawlex
