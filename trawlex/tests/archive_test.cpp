/*
 * Tests how a ZIP archive's central directory is turned into counts of entries, files and
 * extensions. Small builders write headers and end records byte by byte, so a case can put a wrong
 * count, size or offset at a chosen place and pass the result from memory to indexEntries,
 * findEndRecord or readZipIndex. The ZipTool fixture instead has the installed zip program pack a
 * small source tree, then reads the archives through a file descriptor, some of them after their
 * bytes were altered.
 */
#include "trawlex/archive.h"
#include "trawlex/tests/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iconv.h>
#include <openssl/evp.h>

#include <algorithm>

#include <fcntl.h>
#include <unistd.h>

namespace trawlex {
namespace {

using testing::TempDir;

// Takes valid base64 whose length is a nonzero multiple of four, since the padding count looks at
// the last two characters. "QQ==" gets a 3-byte buffer, and its two '=' signs cut that to 1 byte.
std::string base64Decode(std::string_view text) {
    std::string out(text.size() / 4 * 3, '\0');
    const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(text.data()),
                                  static_cast<int>(text.size()));
    out.resize(static_cast<size_t>(n));
    // EVP_DecodeBlock keeps the bytes that padding stands for.
    out.resize(out.size() - static_cast<size_t>(std::count(text.end() - 2, text.end(), '=')));
    return out;
}

std::span<const uint8_t> asBytes(const std::string& s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// Writes the low byte first, the order ZIP fields use: 0x0800 becomes 00 08. It overwrites in
// place, so at + 1 must already lie inside the string.
void put16(std::string& s, size_t at, uint16_t v) {
    s[at] = static_cast<char>(v & 0xFF);
    s[at + 1] = static_cast<char>(v >> 8);
}

// Low byte first as well: 0x01020304 is stored as 04 03 02 01.
void put32(std::string& s, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    }
}

// One central-directory header.
std::string centralHeader(std::string_view name, uint16_t flags = 0, uint16_t extra = 0,
                          uint16_t comment = 0) {
    // The fixed part of a central header is 46 bytes. Fields not set below stay zero, and the
    // three lengths at 28, 30 and 32 tell a reader how far the next header is.
    std::string h(46, '\0');
    h.replace(0, 4, "PK\x01\x02");
    put16(h, 8, flags);
    put16(h, 28, static_cast<uint16_t>(name.size()));
    put16(h, 30, extra);
    put16(h, 32, comment);
    h.append(name);
    // One run of filler stands for the extra field and the comment together; their separate
    // lengths are in the fields above.
    h.append(extra + comment, 'e');
    return h;
}

std::string directoryOf(const std::vector<std::string>& names) {
    std::string out;
    for (const auto& name : names) {
        out += centralHeader(name);
    }
    return out;
}

// Drops the order of the extension list, for tests that care only about the counts.
std::map<std::string, uint64_t> extensionMap(const ArchiveIndex& index) {
    return {index.extensions.begin(), index.extensions.end()};
}

struct ExtCase {
    std::string name;
    std::string ext;
};

class ExtensionOf : public ::testing::TestWithParam<ExtCase> {};

TEST_P(ExtensionOf, Rules) {
    EXPECT_EQ(extensionOf(GetParam().name), GetParam().ext) << GetParam().name;
}

// The cases fix these rules: a leading dot starts no extension, only the last path component
// counts, and letters are lowercased. Twelve characters are accepted and thirteen are not. A
// single newline may end an extension that has other characters before it, but two newlines or a
// newline alone give none. The Kelvin sign literal is split because the 'e' after \xaa would
// otherwise be read as another hex digit.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExtensionOf,
    ::testing::Values(ExtCase{"README", ""}, ExtCase{".gitignore", ""},
                      ExtCase{"dir/.gitignore", ""}, ExtCase{"photo.JPEG", "jpeg"},
                      ExtCase{"file.tar.gz", "gz"}, ExtCase{"file.abcdefghijkl", "abcdefghijkl"},
                      ExtCase{"file.abcdefghijklm", ""}, ExtCase{"a.b/c", ""},
                      ExtCase{"dir.d/file.Mp3", "mp3"}, ExtCase{"name.", ""}, ExtCase{"x.t_t", ""},
                      ExtCase{"x.caf\xc3\xa9", ""},
                      ExtCase{"x.\xe2\x84\xaa"
                              "ey",
                              "key"}, // Kelvin sign
                      ExtCase{"x.txt\n", "txt\n"}, ExtCase{"x.txt\n\n", ""}, ExtCase{"x.\n", ""}));

TEST(Cp437, MatchesTheCLibraryConverter) {
    iconv_t cd = iconv_open("UTF-8", "CP437");
    ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
    for (int b = 0x80; b < 0x100; ++b) {
        char in[1] = {static_cast<char>(b)};
        char out[8] = {};
        char* inPtr = in;
        char* outPtr = out;
        size_t inLeft = 1;
        size_t outLeft = sizeof out;
        // iconv moves outPtr past what it wrote, so the range from out to outPtr below is exactly
        // the UTF-8 form of this one byte, whatever its length.
        ASSERT_NE(iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft), static_cast<size_t>(-1)) << b;
        const uint8_t byte = static_cast<uint8_t>(b);
        EXPECT_EQ(decodeCp437(std::span(&byte, 1)), std::string(out, outPtr)) << b;
    }
    iconv_close(cd);
}

TEST(IndexEntries, CountsFilesExtensionsAndBundles) {
    const std::string dir = directoryOf({"MyApp.app/", "MyApp.app/Contents/MacOS/run",
                                         "myapp.APP/Info.plist", "Other.app/x.exe", "a.exe",
                                         "b.EXE", "docs\\readme", "top.app", ".app/x", "c.txt"});
    const ArchiveIndex index = indexEntries(asBytes(dir), 10, false);
    EXPECT_EQ(index.entries, 10u);
    // Only "MyApp.app/" ends in a slash, so it is an entry but not a file.
    EXPECT_EQ(index.files, 9u);
    // Bundles are counted on top of the files inside them: the extension counts add up to 8, and
    // with these 3 that makes 11, two more than the 9 files, one for each bundle.
    EXPECT_EQ(index.noExtension, 3u); // run, docs/readme, .app/x
    // Two distinct bundles (MyApp.app in two spellings, Other.app) plus the file "top.app";
    // ".app" is too short to be a bundle. Equal counts sort by name.
    EXPECT_EQ(index.extensions, (std::vector<std::pair<std::string, uint64_t>>{
                                    {"app", 3}, {"exe", 3}, {"plist", 1}, {"txt", 1}}));
    EXPECT_FALSE(index.truncated);
}

TEST(IndexEntries, Cp437AndUtf8Names) {
    std::string dir = centralHeader("caf\x82.txt");         // CP437 é
    dir += centralHeader("\xc3\x89T\xc3\x89.app/f", 0x800); // UTF-8 flag
    dir += centralHeader("\x90T\x90.APP/g");                // CP437 É, same bundle
    dir += centralHeader("x.\xe2\x84\xaa", 0x800);          // Kelvin sign
    const ArchiveIndex index = indexEntries(asBytes(dir), 4, false);
    // The two bundle names agree only after each is decoded by its own rule, chosen by the 0x800
    // flag, and then case-folded; otherwise "app" would be 2. The Kelvin sign folds to a plain
    // "k".
    EXPECT_EQ(extensionMap(index),
              (std::map<std::string, uint64_t>{{"txt", 1}, {"app", 1}, {"k", 1}}));
    // These are the files f and g inside the bundle.
    EXPECT_EQ(index.noExtension, 2u);
}

TEST(IndexEntries, HeaderLimitAndDeclaredCount) {
    std::vector<std::string> names;
    for (int i = 0; i < 6000; ++i) {
        names.push_back("f" + std::to_string(i) + ".bin");
    }
    const std::string dir = directoryOf(names);
    const ArchiveIndex index = indexEntries(asBytes(dir), 6000, false);
    // The entry count repeats the declared number, while the file count covers only the headers
    // that were read, which end at 5000.
    EXPECT_EQ(index.entries, 6000u);
    EXPECT_EQ(index.files, 5000u);
    EXPECT_TRUE(index.truncated);

    const std::string exact =
        directoryOf(std::vector<std::string>(names.begin(), names.begin() + 5000));
    // Exactly 5000 headers reach the limit with nothing left over, so the index still counts as
    // complete.
    const ArchiveIndex full = indexEntries(asBytes(exact), 5000, false);
    EXPECT_EQ(full.entries, 5000u);
    EXPECT_FALSE(full.truncated);
}

// The bytes, declared count and cut flag are the arguments of indexEntries; the last three fields
// are the expected result.
struct WalkEndCase {
    std::string name;
    std::string bytes;
    uint64_t declared;
    bool cut;
    uint64_t entries;
    uint64_t files;
    bool truncated;
};

class IndexEnd : public ::testing::TestWithParam<WalkEndCase> {};

TEST_P(IndexEnd, CompleteOrTruncated) {
    const ArchiveIndex index =
        indexEntries(asBytes(GetParam().bytes), GetParam().declared, GetParam().cut);
    EXPECT_EQ(index.entries, GetParam().entries);
    EXPECT_EQ(index.files, GetParam().files);
    EXPECT_EQ(index.truncated, GetParam().truncated);
}

// Two headers of 46 bytes plus a five-character name each, 102 bytes in all.
const std::string kTwo = directoryOf({"a.txt", "b.txt"});

// A declared count that is too high does not mark the index as truncated when the bytes end
// cleanly after a header; leftover bytes or the cut flag do. In name_past_end the second name
// loses 2 of its 5 characters, so just one file counts. In extra_past_end the header needs 46 + 5
// + 10 = 61 bytes but has 55: the name is whole and its file counts, yet the walk cannot go on
// past it.
INSTANTIATE_TEST_SUITE_P(
    Cases, IndexEnd,
    ::testing::Values(
        WalkEndCase{"exact_end", kTwo, 2, false, 2, 2, false},
        WalkEndCase{"declared_more", kTwo, 7, false, 7, 2, false},
        WalkEndCase{"cut_at_limit", kTwo, 2, true, 2, 2, true},
        WalkEndCase{"empty", "", 0, false, 0, 0, false},
        WalkEndCase{"trailing_garbage", kTwo + "junk", 2, false, 2, 2, true},
        WalkEndCase{"short_header", kTwo + std::string("PK\x01\x02", 4), 3, false, 3, 2, true},
        WalkEndCase{"name_past_end", kTwo.substr(0, kTwo.size() - 2), 2, false, 2, 1, true},
        WalkEndCase{"extra_past_end", centralHeader("a.txt", 0, 10).substr(0, 55), 1, false, 1, 1,
                    true}),
    [](const auto& info) { return info.param.name; });

TEST(IndexEntries, MoreThan64ExtensionsKeepsTheMostCommon) {
    std::vector<std::string> names;
    for (int e = 0; e < 70; ++e) {
        // Extension number e gets e % 3 + 1 files: 23 extensions have three, 23 have two and 24
        // have one. Keeping 64 of the 70 therefore drops six of those with a single file.
        for (int k = 0; k <= e % 3; ++k) {
            names.push_back("f" + std::to_string(k) + ".e" + std::to_string(e));
        }
    }
    const ArchiveIndex index = indexEntries(asBytes(directoryOf(names)), names.size(), false);
    ASSERT_EQ(index.extensions.size(), 64u);
    EXPECT_TRUE(index.truncated);
    // Among the extensions with three files (e2, e5, e8, e11 and so on) names compare as text, so
    // "e11" comes before "e2".
    EXPECT_EQ(index.extensions.front(), (std::pair<std::string, uint64_t>{"e11", 3}));
    for (size_t i = 1; i < index.extensions.size(); ++i) {
        const auto& a = index.extensions[i - 1];
        const auto& b = index.extensions[i];
        // Counts must fall, and equal counts must have strictly rising names, which also rules out
        // a repeated extension.
        EXPECT_TRUE(a.second > b.second || (a.second == b.second && a.first < b.first));
    }
}

std::string endRecord(uint16_t count, uint32_t dirSize, uint32_t dirOffset,
                      std::string_view comment) {
    // An end record is 22 bytes before its comment. The count is written twice, at 8 for this disk
    // and at 10 for the whole archive; the disk numbers stay zero.
    std::string r(22, '\0');
    r.replace(0, 4, "PK\x05\x06");
    put16(r, 8, count);
    put16(r, 10, count);
    put32(r, 12, dirSize);
    put32(r, 16, dirOffset);
    put16(r, 20, static_cast<uint16_t>(comment.size()));
    return r + std::string(comment);
}

TEST(FindEndRecord, ExactEndWinsOverNearest) {
    // A comment that itself contains an end-record signature near the end.
    // (its own comment length does not reach the end exactly)
    std::string fake = std::string("PK\x05\x06", 4) + std::string(16, '\0') + "zz";
    // The embedded record is 22 bytes long, so it has room to be taken for a real one. Its length
    // field reads "zz", 0x7A7A or 31354, which points far past the end, while the real record at
    // 30 ends exactly at 30 + 22 + 32 = 84.
    std::string comment = std::string(10, 'c') + fake;
    const std::string tail = std::string(30, 'x') + endRecord(0, 0, 0, comment);
    EXPECT_EQ(findEndRecord(asBytes(tail)), 30u);
    // Without the exact match, the nearest record with room for 22 bytes is taken.
    const std::string tail2 = std::string(30, 'x') + endRecord(0, 0, 0, "") + "trailing";
    // Here the record ends at 52 but the data at 60, so its comment length of 0 does not match the
    // end.
    EXPECT_EQ(findEndRecord(asBytes(tail2)), 30u);
    // These are 4 + 17 = 21 bytes, one too few for a record.
    EXPECT_EQ(findEndRecord(asBytes(std::string("PK\x05\x06", 4) + std::string(17, 0))),
              std::nullopt);
    EXPECT_EQ(findEndRecord(asBytes(std::string(100, 'x'))), std::nullopt);
}

TEST(ReadZipIndex, SmallHandMadeArchives) {
    // A directory right before the end record.
    const std::string dir = directoryOf({"a.txt", "sub/", "sub/b.TXT"});
    // The filler in front is 9 bytes long, so the declared offset of 9 is the true start of the
    // directory.
    const std::string file =
        "LOCALDATA" + dir + endRecord(3, static_cast<uint32_t>(dir.size()), 9, "");
    auto index = readZipIndex(MemoryReader(asBytes(file)), static_cast<int64_t>(file.size()));
    ASSERT_TRUE(index);
    EXPECT_EQ(index->entries, 3u);
    EXPECT_EQ(index->files, 2u);
    // "a.txt" and "b.TXT" fall under one lowercase key, and "sub/" adds nothing.
    EXPECT_EQ(extensionMap(*index), (std::map<std::string, uint64_t>{{"txt", 2}}));

    // Directory size larger than the file, and files too small to hold an end record.
    const std::string bad = endRecord(1, 1000, 0, "");
    // The record claims 1000 directory bytes in a file of 22.
    EXPECT_FALSE(readZipIndex(MemoryReader(asBytes(bad)), 22));
    EXPECT_FALSE(readZipIndex(MemoryReader(asBytes(file)), 21));
    // An empty archive.
    const std::string empty = endRecord(0, 0, 0, "");
    index = readZipIndex(MemoryReader(asBytes(empty)), 22);
    ASSERT_TRUE(index);
    // An archive without entries yields an index full of zeros, which differs from the missing
    // index of the two cases above.
    EXPECT_EQ(index->entries, 0u);
    EXPECT_FALSE(index->truncated);
}

struct RetryCase {
    std::string name;
    size_t gap;                    // bytes between the directory and the end record
    int64_t declaredShift;         // declared offset minus the directory's real offset
    std::optional<uint64_t> files; // nothing: no index at all
    bool truncated;
    // gtest picks this up to print the parameter, so failures show the case's name.
    friend void PrintTo(const RetryCase& c, std::ostream* os) { *os << c.name; }
};

class DeclaredOffsetRetry : public ::testing::TestWithParam<RetryCase> {};

// When the directory is not right before the end record (bytes in between), the position the
// end record implies holds no header; the declared offset is tried next.
TEST_P(DeclaredOffsetRetry, ReadsTheDirectoryWhereTheArchiveSaysItIs) {
    const std::string dir = directoryOf({"a.txt", "b.exe", "c/"});
    const std::string prefix = "LOCAL-ENTRIES";
    // The directory takes 3 * 46 + 12 = 150 bytes and starts at 13. With a gap of 40 the end
    // record sits at 203 and implies a start of 203 - 150 = 53, which is inside the first header;
    // only a declared offset with shift 0 leads to 13.
    const auto declared =
        static_cast<uint32_t>(static_cast<int64_t>(prefix.size()) + GetParam().declaredShift);
    const std::string file = prefix + dir + std::string(GetParam().gap, 'g') +
                             endRecord(3, static_cast<uint32_t>(dir.size()), declared, "");
    const auto index = readZipIndex(MemoryReader(asBytes(file)), static_cast<int64_t>(file.size()));
    ASSERT_EQ(index.has_value(), GetParam().files.has_value());
    if (!index) {
        return;
    }
    // This holds even in the cases where no header is found, because the entry count comes from
    // the end record.
    EXPECT_EQ(index->entries, 3u);
    EXPECT_EQ(index->files, *GetParam().files);
    EXPECT_EQ(index->truncated, GetParam().truncated);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DeclaredOffsetRetry,
    ::testing::Values(
        // Found at the declared offset: a complete index.
        RetryCase{"bytes_before_the_end_record", 40, 0, 2, false},
        // The declared offset holds no header either: the walk stops at once.
        RetryCase{"declared_offset_also_wrong", 40, 5, 0, true},
        // No retry when the declared offset leaves no room for the directory.
        RetryCase{"declared_offset_past_the_room", 40, 100000, 0, true},
        // Without a gap the implied position is right and the declared one is not used.
        RetryCase{"directory_right_before_the_end", 0, 7, 2, false}),
    [](const auto& info) { return info.param.name; });

TEST(ReadZipIndex, FuzzFindings) {
    // An end record declaring an empty directory inside a damaged archive (read of 0 bytes).
    const std::string emptyDirectory =
        base64Decode("UEsDBAoAAAAAAGZQSwMECgAAAAAAZiCPXcTyx/"
                     "YCAAAAAgAAABEAAABNeS5hcHAvSW5mby5wCgAAAAAAZiCPXQeh6t0C"
                     "AAAAAgAAAAUAAABhLnR4dGEwUEsBAh4DCgAAAAAAZiCPXQAAAAAAAAAAAAAAAAcAAAAAAAAAAAAQA"
                     "O1BAQIeeHRhMFBL"
                     "AFBLAwQAAAAAAABAAF0AAAAAAAAAAAADCgAAAAAAZiCPXQeh6t0CAAAAAgAAAAUAAAAEAAAAAQAAA"
                     "KSBVgAAAGEudHh0"
                     "UEsFBgAAAAADKQAAAAAAAAAAAwCnAAAAewAAAAAA");
    const auto index = readZipIndex(MemoryReader(asBytes(emptyDirectory)),
                                    static_cast<int64_t>(emptyDirectory.size()));
    // An index has to be returned here: an empty directory is a valid result, not a failure to
    // read one.
    ASSERT_TRUE(index);
    EXPECT_EQ(index->entries, 0u);
    EXPECT_FALSE(index->truncated);
}

// Archives made by the real zip tool.
class ZipTool : public ::testing::Test {
protected:
    void SetUp() override {
        // Skipping in SetUp also keeps the test body from running, so a machine without the tool
        // reports skips, not failures.
        if (std::system("command -v zip >/dev/null 2>&1") != 0) {
            GTEST_SKIP() << "zip is not installed (tools/install-deps.sh adds it)";
        }
        m_dir.write("src/a.txt", "alpha");
        m_dir.write("src/b.TXT", "bravo");
        m_dir.write("src/c.exe", "MZ");
        m_dir.write("src/README", "read me");
        m_dir.write("src/Tool.app/Contents/Info.plist", "<plist/>");
    }

    // Changing into src first makes the stored names relative to it, and the archive is written
    // outside src so that it does not pack itself. A failing command is recorded as a non-fatal
    // failure, since a gtest ASSERT cannot be used in a function that returns a value; the path is
    // returned either way.
    std::string zip(const std::string& name, const std::string& flags = "") {
        const std::string archive = m_dir / name;
        const std::string command = "cd " + m_dir.path() + "/src && zip -q -r -X " + flags + " " +
                                    archive + " . >/dev/null 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return archive;
    }

    // A negative size means the file's real length is measured; a caller passes its own value to
    // pretend the file was shorter when it was listed.
    std::optional<ArchiveIndex> index(const std::string& path, int64_t size = -1) {
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        EXPECT_GE(fd, 0);
        if (size < 0) {
            size = lseek(fd, 0, SEEK_END);
        }
        // The temporary reader is gone at the end of this statement, before the descriptor is
        // closed.
        auto result = readZipIndex(FdReader(fd), size);
        close(fd);
        return result;
    }

    static void expectSourceTree(const ArchiveIndex& index) {
        // Entries: a.txt b.TXT c.exe README Tool.app/ Tool.app/Contents/ Info.plist
        EXPECT_EQ(index.entries, 7u);
        EXPECT_EQ(index.files, 5u);
        EXPECT_EQ(index.noExtension, 1u);
        // The "app" count comes from the Tool.app bundle and not from a file: two txt, one exe,
        // one plist and README already make up the five files.
        EXPECT_EQ(index.extensions, (std::vector<std::pair<std::string, uint64_t>>{
                                        {"txt", 2}, {"app", 1}, {"exe", 1}, {"plist", 1}}));
        EXPECT_FALSE(index.truncated);
    }

    TempDir m_dir;
};

TEST_F(ZipTool, PlainArchive) {
    const auto result = index(zip("plain.zip"));
    ASSERT_TRUE(result);
    expectSourceTree(*result);
}

TEST_F(ZipTool, CommentFoundThroughTheExactEnd) {
    const std::string archive = m_dir / "commented.zip";
    zip("commented.zip");
    // A 40-byte comment that carries an end-record signature of its own.
    const std::string comment = std::string("PK\x05\x06", 4) + std::string(36, 'k');
    std::string bytes = testing::readFile(archive);
    // Without a comment the end record is exactly the last 22 bytes; the edit below relies on
    // that, because the comment length is then the final two bytes.
    ASSERT_EQ(bytes.substr(bytes.size() - 22, 4), std::string("PK\x05\x06", 4));
    // The length must equal the 40 bytes appended, so that the real record ends exactly at the end
    // of the file. The signature inside the comment has "kk" as its own length, 0x6B6B or 27499,
    // and does not.
    put16(bytes, bytes.size() - 2, 40);
    testing::writeFile(archive, bytes + comment);
    const auto result = index(archive);
    ASSERT_TRUE(result);
    expectSourceTree(*result);
}

TEST_F(ZipTool, TrailingData) {
    const std::string archive = zip("trailing.zip");
    const std::string bytes = testing::readFile(archive);
    testing::writeFile(archive, bytes + std::string(1000, 't'));
    ASSERT_TRUE(index(archive));
    // 65557 is 22 + 65535, the most an end record with the longest possible comment can take up.
    // With that much data appended, a search over a tail of that size meets no part of the real
    // record.
    testing::writeFile(archive, bytes + std::string(65557, 't'));
    EXPECT_FALSE(index(archive));
}

TEST_F(ZipTool, SelfExtractingArchives) {
    const std::string archive = zip("payload.zip");
    // Up to 200000 bytes of the running test binary serve as the stub, which gives the archive
    // real program bytes in front.
    const std::string stub = testing::readFile("/proc/self/exe").substr(0, 200000);
    // Offsets relative to the ZIP alone: found from the end record's position.
    const std::string sfx = m_dir / "setup.zip";
    // The offsets inside the archive are now too small by the stub's length, so the directory is
    // found by stepping back its size from the end record.
    testing::writeFile(sfx, stub + testing::readFile(archive));
    auto result = index(sfx);
    ASSERT_TRUE(result);
    expectSourceTree(*result);
    // Offsets adjusted by zip -A point at the real directory.
    ASSERT_EQ(std::system(("zip -q -A " + sfx + " >/dev/null 2>&1").c_str()), 0);
    result = index(sfx);
    ASSERT_TRUE(result);
    expectSourceTree(*result);
}

TEST_F(ZipTool, Zip64Records) {
    // zip writes ZIP64 records when it streams from standard input.
    const std::string archive = m_dir / "stream.zip";
    ASSERT_EQ(
        std::system(("printf 'streamed data' | zip -q " + archive + " - >/dev/null 2>&1").c_str()),
        0);
    std::string bytes = testing::readFile(archive);
    // Guards the test's premise: without a ZIP64 record from the tool, the checks below would not
    // exercise that path.
    ASSERT_NE(bytes.find(std::string("PK\x06\x06", 4)), std::string::npos);
    const size_t end = bytes.size() - 22;
    ASSERT_EQ(bytes.substr(end, 4), std::string("PK\x05\x06", 4));
    // Mark the classic fields as "see ZIP64", as archives over the classic limits do.
    put16(bytes, end + 8, 0xFFFF);
    // The fields at 8 and 10 hold the entry counts, 12 the directory size and 16 its offset. With
    // all of them at their maximum, the true values can come only from the ZIP64 record.
    put16(bytes, end + 10, 0xFFFF);
    put32(bytes, end + 12, 0xFFFFFFFF);
    put32(bytes, end + 16, 0xFFFFFFFF);
    testing::writeFile(archive, bytes);
    auto result = index(archive);
    ASSERT_TRUE(result);
    // The classic count now reads 65535, so a result of 1 shows that the ZIP64 record was used.
    EXPECT_EQ(result->entries, 1u);
    EXPECT_EQ(result->files, 1u);
    EXPECT_EQ(result->noExtension, 1u); // the entry is named "-"

    // A broken locator takes the index away.
    const size_t locator = bytes.rfind(std::string("PK\x06\x07", 4));
    ASSERT_NE(locator, std::string::npos);
    // This changes the third byte of the locator's signature. As the classic fields hold only
    // markers, there is no usable directory position to fall back on.
    bytes[locator + 2] = 9;
    testing::writeFile(archive, bytes);
    EXPECT_FALSE(index(archive));
}

TEST_F(ZipTool, RequestedSizeShorterThanTheFile) {
    const std::string archive = zip("plain.zip");
    // Taking off 30 bytes removes the whole 22-byte end record and 8 bytes before it.
    const int64_t size = static_cast<int64_t>(testing::readFile(archive).size());
    // The end record lies past the size the walk saw: nothing is found.
    EXPECT_FALSE(index(archive, size - 30));
    // Ten bytes are fewer than the 22 of the smallest end record.
    EXPECT_FALSE(index(archive, 10));
}

} // namespace
} // namespace trawlex
