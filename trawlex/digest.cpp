/*
 * Computes SHA-256 and MD5 through OpenSSL's EVP interface, with one context per object that
 * serves many inputs in turn. The constructor leaves the state ready for update, hexFinal ends the
 * message, and reset starts the next one. The fetched algorithms are shared by all objects and
 * kept until the process ends.
 */
#include "trawlex/digest.h"

#include <stdexcept>

namespace trawlex {

namespace {

// The first call fetches both kinds, once even when several threads arrive together. A failed
// fetch is kept as null, so it is not tried again.
const EVP_MD* lookUp(Digest::Kind kind) {
    // Fetched once: implicit lookups on every init cost more than small files take to hash.
    static const EVP_MD* sha256 = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    static const EVP_MD* md5 = EVP_MD_fetch(nullptr, "MD5", nullptr);
    return kind == Digest::Kind::Sha256 ? sha256 : md5;
}

const EVP_MD* fetchDigest(Digest::Kind kind) {
    const EVP_MD* md = lookUp(kind);
    if (md == nullptr) {
        throw std::runtime_error(kind == Digest::Kind::Sha256 ? "SHA-256 unavailable"
                                                              : "MD5 unavailable");
    }
    return md;
}

} // namespace

std::string toHex(const unsigned char* bytes, size_t length) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out(length * 2, '0');
    // High nibble first: 0x3A becomes "3a".
    for (size_t i = 0; i < length; ++i) {
        out[2 * i] = kHex[bytes[i] >> 4];
        out[2 * i + 1] = kHex[bytes[i] & 0xF];
    }
    return out;
}

Digest::Digest(Kind kind)
    : m_md(fetchDigest(kind))
    , m_ctx(EVP_MD_CTX_new()) {
    if (m_ctx == nullptr) {
        throw std::runtime_error("out of memory");
    }
    reset();
}

bool Digest::available(Kind kind) {
    return lookUp(kind) != nullptr;
}

Digest::~Digest() {
    EVP_MD_CTX_free(m_ctx);
}

void Digest::reset() {
    EVP_DigestInit_ex2(m_ctx, m_md, nullptr);
}

void Digest::update(const void* data, size_t length) {
    EVP_DigestUpdate(m_ctx, data, length);
}

std::string Digest::hexFinal() {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(m_ctx, out, &length);
    return toHex(out, length);
}

} // namespace trawlex
