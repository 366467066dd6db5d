// Hash mode on a system without MD5 (FIPS mode refuses it): this executable's EVP_MD_fetch
// stands in front of OpenSSL's and refuses MD5, as such a system does.
#include "trawlex/tests/test_support.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <dlfcn.h>
#include <strings.h>

extern "C" EVP_MD* EVP_MD_fetch(OSSL_LIB_CTX* ctx, const char* algorithm, const char* properties) {
    using Fetch = EVP_MD* (*)(OSSL_LIB_CTX*, const char*, const char*);
    static const auto real = reinterpret_cast<Fetch>(dlsym(RTLD_NEXT, "EVP_MD_fetch"));
    if (algorithm != nullptr && strcasecmp(algorithm, "MD5") == 0) {
        return nullptr;
    }
    return real(ctx, algorithm, properties);
}

namespace trawlex {
namespace {

using testing::TempDir;

// A PE image with one section, so that hash mode would hash its sections with MD5.
std::string smallPe() {
    std::string image(0x800, '\0');
    testing::writeOneSectionPe(image, 0x400, 0x200, 0x400);
    return image;
}

std::string request(const TempDir& dir, bool md5) {
    const std::string text = dir.write("notes.txt", "hello");
    const std::string pe = dir.write("tool.exe", smallPe());
    return R"({"hash":[{"path":)" + testing::quoted(text) + R"(,"size":5},{"path":)" +
           testing::quoted(pe) + R"(,"size":2048}],"workers":2,"md5":)" + (md5 ? "true" : "false") +
           "}";
}

TEST(NoMd5, HashingWithoutMd5StillWorks) {
    TempDir dir;
    const auto run = testing::runRequestInChild(request(dir, false));
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    const std::vector<std::string> lines = testing::splitLines(run.out);
    ASSERT_EQ(lines.size(), 3u) << run.out;
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_NE(lines[i].find("\"sha256\":"), std::string::npos) << lines[i];
        EXPECT_EQ(lines[i].find("\"md5\""), std::string::npos) << lines[i];
        // Section hashes are MD5: the probe leaves them out rather than failing the file.
        EXPECT_EQ(lines[i].find("pe_sections"), std::string::npos) << lines[i];
    }
    EXPECT_NE(run.out.find(R"("magic":"pe")"), std::string::npos) << run.out;
    EXPECT_TRUE(lines[2].starts_with(R"({"done":true,"hashed":2,"failed":0,)")) << lines[2];
}

TEST(NoMd5, AskingForMd5EndsTheRunWithTheErrorResponse) {
    TempDir dir;
    const auto run = testing::runRequestInChild(request(dir, true));
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    EXPECT_EQ(run.out, "{\"candidates\":[],\"errors\":[],\"skipped\":0,"
                       "\"error\":\"worker: MD5 unavailable\"}\n");
}

} // namespace
} // namespace trawlex
