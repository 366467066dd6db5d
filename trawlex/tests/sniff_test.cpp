/*
 * Tests how file types are recognized from their bytes, and sniff mode, which picks out the native
 * executables among given paths. Small builders make the byte strings, which the parameterized
 * suite hands to sniffType as plain buffers. The SniffMode tests write such strings to files and
 * pass the paths to sniffExecutables, whose flags stand in path order; one of them also sends the
 * paths through runRequest and compares the JSON answer.
 */
#include "trawlex/sniff.h"
#include "trawlex/tests/test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace trawlex {
namespace {

using testing::TempDir;

// Taking ints lets values above 0x7F and character literals mix in one list. NUL bytes are kept,
// whereas a string built from a plain literal would end at the first one.
std::string bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) {
        out.push_back(static_cast<char>(v));
    }
    return out;
}

// An "MZ" header of `size` bytes whose PE header offset is `peOffset`.
std::string mzHeader(size_t size, uint32_t peOffset) {
    // The size must be at least 64, because the PE offset sits little-endian in bytes 60 to 63:
    // 8000 (0x1F40) is stored as 40 1F 00 00.
    std::string out(size, '\0');
    out[0] = 'M';
    out[1] = 'Z';
    for (int i = 0; i < 4; ++i) {
        out[60 + i] = static_cast<char>((peOffset >> (8 * i)) & 0xFF);
    }
    return out;
}

std::string withAt(std::string base, size_t at, std::string_view text) {
    // Grows the string with zero bytes when the text ends past it; otherwise the length stays the
    // same.
    if (base.size() < at + text.size()) {
        base.resize(at + text.size());
    }
    base.replace(at, text.size(), text);
    return base;
}

struct SniffCase {
    std::string name;
    std::string input;
    // Empty when no type may be recognized.
    std::string type;
};

class SniffType : public ::testing::TestWithParam<SniffCase> {};

TEST_P(SniffType, NamesTheFileType) {
    const std::string& input = GetParam().input;
    EXPECT_EQ(sniffType(std::span(reinterpret_cast<const uint8_t*>(input.data()), input.size())),
              GetParam().type);
}

// The signature fills bytes 32769 to 32773, the last five of 32774, so dropping one byte in
// iso9660_one_short is enough to lose the type. The filler keeps the start from matching another
// signature.
const std::string kIso = withAt(std::string(32774, 'A'), 32769, "CD001");

// An MZ start counts as pe when the signature stands at the stored offset, or when an offset such
// as 8000 lies past the end of the buffer and cannot be checked; offsets 3 and 65537 are refused.
// CA FE BA BE is shared by two formats, and the big-endian number after it decides: 2 and 44 give
// macho, 0 and 0x34 (52) give java_class. With only six bytes that number is incomplete and no
// type is named.
INSTANTIATE_TEST_SUITE_P(
    Cases, SniffType,
    ::testing::Values(
        SniffCase{"empty", "", ""},
        SniffCase{"pe", withAt(mzHeader(256, 128), 128, std::string("PE\0\0", 4)), "pe"},
        SniffCase{"pe_bad_signature", withAt(mzHeader(256, 128), 128, "PX"), ""},
        SniffCase{"pe_header_beyond_buffer", mzHeader(4096, 8000), "pe"},
        SniffCase{"pe_offset_too_small", mzHeader(256, 3), ""},
        SniffCase{"pe_offset_too_large", mzHeader(256, 65537), ""},
        SniffCase{"mz_text_short", "MZ is how this note starts", ""},
        // an "MZ" start never falls through to the prefix table
        SniffCase{"mz_then_zip_signature", bytes({'M', 'Z', 'P', 'K', 3, 4}), ""},
        SniffCase{"elf", bytes({0x7F, 'E', 'L', 'F', 2, 1}), "elf"},
        SniffCase{"macho_32_be", bytes({0xFE, 0xED, 0xFA, 0xCE}), "macho"},
        SniffCase{"macho_64_le", bytes({0xCF, 0xFA, 0xED, 0xFE}), "macho"},
        SniffCase{"macho_fat64", bytes({0xCA, 0xFE, 0xBA, 0xBF}), "macho"},
        SniffCase{"cafebabe_short", bytes({0xCA, 0xFE, 0xBA, 0xBE, 0, 0}), ""},
        SniffCase{"java_class", bytes({0xCA, 0xFE, 0xBA, 0xBE, 0, 0, 0, 0x34}), "java_class"},
        SniffCase{"fat_macho", bytes({0xCA, 0xFE, 0xBA, 0xBE, 0, 0, 0, 2}), "macho"},
        SniffCase{"fat_macho_max", bytes({0xCA, 0xFE, 0xBA, 0xBE, 0, 0, 0, 44}), "macho"},
        SniffCase{"cafebabe_zero", bytes({0xCA, 0xFE, 0xBA, 0xBE, 0, 0, 0, 0}), "java_class"},
        SniffCase{"bzip2_digit0", "BZh0", "bzip2"}, SniffCase{"bzip2_digit9", "BZh91AY", "bzip2"},
        SniffCase{"bz_not_h", "BZx9", ""}, SniffCase{"bzh_short", "BZh", ""},
        SniffCase{"lnk",
                  bytes({0x4C, 0, 0, 0, 1, 0x14, 2, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46}),
                  "lnk"},
        SniffCase{"ole", bytes({0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1}), "ole"},
        SniffCase{"png", bytes({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}), "png"},
        SniffCase{"rar", bytes({'R', 'a', 'r', '!', 0x1A, 0x07, 0}), "rar"},
        SniffCase{"7z", bytes({'7', 'z', 0xBC, 0xAF, 0x27, 0x1C}), "7z"},
        SniffCase{"xz", bytes({0xFD, '7', 'z', 'X', 'Z', 0}), "xz"},
        SniffCase{"cab", bytes({'M', 'S', 'C', 'F', 0, 0, 0, 0}), "cab"},
        SniffCase{"zip_local", bytes({'P', 'K', 3, 4}), "zip"},
        SniffCase{"zip_empty", bytes({'P', 'K', 5, 6}), "zip"},
        SniffCase{"zip_spanned", bytes({'P', 'K', 7, 8}), "zip"},
        SniffCase{"pk_other", bytes({'P', 'K', 1, 2}), ""}, SniffCase{"gif87", "GIF87a", "gif"},
        SniffCase{"gif89", "GIF89a", "gif"}, SniffCase{"pdf", "%PDF-1.7", "pdf"},
        SniffCase{"rtf", "{\\rtf1", "rtf"}, SniffCase{"xar", "xar!", "xar"},
        SniffCase{"jpeg", bytes({0xFF, 0xD8, 0xFF, 0xE0}), "jpeg"},
        SniffCase{"gzip", bytes({0x1F, 0x8B}), "gzip"},
        SniffCase{"shebang", "#!/bin/sh", "shebang"}, SniffCase{"iso9660", kIso, "iso9660"},
        SniffCase{"iso9660_one_short", kIso.substr(0, 32773), ""},
        SniffCase{"text", "hello world", ""}, SniffCase{"one_byte", "#", ""}),
    [](const auto& info) { return info.param.name; });

TEST(SniffMode, FlagsNativeExecutablesInRequestOrder) {
    TempDir dir;
    const std::string pe =
        dir.write("a.exe", withAt(mzHeader(512, 128), 128, std::string("PE\0\0", 4)));
    const std::string elf =
        dir.write("tool", bytes({0x7F, 'E', 'L', 'F'}) + std::string(8000, 'x'));
    const std::string macho = dir.write("mac", bytes({0xCF, 0xFA, 0xED, 0xFE}));
    const std::string text = dir.write("notes.txt", "plain");
    const std::string zip = dir.write("z.zip", bytes({'P', 'K', 3, 4}));
    const std::string empty = dir.write("empty", "");
    // The ISO signature lies past the 4096 bytes sniff mode reads.
    const std::string iso = dir.write("disc.iso", kIso);
    const std::string link = dir / "link-to-elf";
    ASSERT_EQ(symlink(elf.c_str(), link.c_str()), 0);
    // A plain blocking open of a FIFO waits until there is a writer, so this path also shows that
    // sniffing does not hang on one.
    const std::string fifo = dir / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::vector<std::string> paths = {text,       pe,   dir / "missing", fifo,  elf, zip,
                                            dir.path(), link, macho,           empty, iso};
    const std::vector<char> flags = sniffExecutables(paths, 3);
    // Flags stand at the index of their path. The PE, ELF and Mach-O files are set, and so is the
    // link, which is followed to its ELF target; the missing path, the FIFO and the directory give
    // 0.
    const std::vector<char> expected = {0, 1, 0, 0, 1, 0, 0, 1, 1, 0, 0};
    EXPECT_EQ(flags, expected);

    std::string request = R"({"sniff_paths":[)";
    for (size_t i = 0; i < paths.size(); ++i) {
        request += (i ? "," : "") + testing::quoted(paths[i]);
    }
    // Asking for far more workers than there are paths must change neither the order nor the
    // result, and the paths that could not be sniffed leave the error null.
    request += R"(],"workers":500})";
    const auto run = testing::runRequest(request);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "{\"executables\":[" + testing::quoted(pe) + "," + testing::quoted(elf) +
                           "," + testing::quoted(link) + "," + testing::quoted(macho) +
                           "],\"error\":null}\n");
}

// A single worker must get through all 200 paths. Every third file, starting with f0, is an ELF,
// so a result stored at a wrong index shows up.
TEST(SniffMode, ManyPathsFewWorkers) {
    TempDir dir;
    std::vector<std::string> paths;
    for (int i = 0; i < 200; ++i) {
        paths.push_back(
            dir.write("f" + std::to_string(i), i % 3 == 0 ? bytes({0x7F, 'E', 'L', 'F'}) : "x"));
    }
    const std::vector<char> flags = sniffExecutables(paths, 1);
    for (int i = 0; i < 200; ++i) {
        EXPECT_EQ(flags[i], i % 3 == 0 ? 1 : 0) << i;
    }
}

} // namespace
} // namespace trawlex
