#pragma once

#include <openssl/evp.h>

#include <cstddef>
#include <string>

namespace trawlex {

// One reusable EVP digest state (SHA-256 or MD5).
class Digest {
public:
    enum class Kind { Sha256, Md5 };
    // Throws when the system offers no such digest (MD5 under FIPS rules, for instance).
    explicit Digest(Kind kind);
    static bool available(Kind kind);
    ~Digest();
    Digest(const Digest&) = delete;
    Digest& operator=(const Digest&) = delete;

    void reset();
    void update(const void* data, size_t length);
    // Lowercase hex of the digest; the state must be reset before reuse.
    std::string hexFinal();

private:
    const EVP_MD* m_md; // first: a missing digest throws before the context exists
    EVP_MD_CTX* m_ctx;
};

std::string toHex(const unsigned char* bytes, size_t length);

} // namespace trawlex
