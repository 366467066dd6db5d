/*
 * Checks peSectionHashes against PE images built in memory. A PeSpec describes the headers and
 * section table, buildPe turns it into bytes, and peSectionHashes reads them through a
 * MemorySource or, from a real file, a FileSource. The parameterized suite compares sizes and MD5
 * values with ranges written out by hand, or expects no result where the image must be refused.
 * Two further tests cover a file larger than the read buffer and an image cut short at many
 * lengths.
 */
#include "trawlex/pe_sections.h"
#include "trawlex/tests/test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace trawlex {
namespace {

struct SectionSpec {
    uint32_t virtualAddress;
    uint32_t rawSize;
    uint32_t rawPointer;
};

struct PeSpec {
    std::vector<SectionSpec> sections;
    uint32_t entryPoint = 0x1000;
    size_t fileSize = 0x1000;
    uint32_t fileAlignment = 0x200;
    uint32_t sectionAlignment = 0x1000;
    uint32_t headersSize = 0x400;
    uint16_t magic = 0x10B;
    uint16_t optionalSize = 224;
    uint32_t peOffset = 0x80;
    int sectionCount = -1; // -1: the number of sections given
};

// Both put helpers overwrite bytes in place, low byte first as PE fields are stored, so the string
// must already reach past the field: put32 of 0x400 writes 00 04 00 00.
void put16(std::string& s, size_t at, uint16_t v) {
    s[at] = static_cast<char>(v & 0xFF);
    s[at + 1] = static_cast<char>(v >> 8);
}

void put32(std::string& s, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    }
}

// A PE image with pseudo-random section contents.
std::string buildPe(const PeSpec& layout) {
    const size_t tableAt = layout.peOffset + 24 + layout.optionalSize;
    // Makes room for the whole table even when fileSize is smaller, so the writes below stay in
    // bounds; the final resize cuts the image to the asked length. With peOffset 0xFF0 the table
    // ends at 4368, and the cut to 4096 leaves the signature but not the full file header.
    std::string image =
        testing::pseudoRandom(std::max(layout.fileSize, tableAt + 40 * layout.sections.size()), 7);
    std::fill(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(tableAt), '\0');
    image[0] = 'M';
    image[1] = 'Z';
    put32(image, 60, layout.peOffset);
    image.replace(layout.peOffset, 4, std::string("PE\0\0", 4));
    const int count =
        layout.sectionCount < 0 ? static_cast<int>(layout.sections.size()) : layout.sectionCount;
    put16(image, layout.peOffset + 6, static_cast<uint16_t>(count));
    put16(image, layout.peOffset + 20, layout.optionalSize);
    const size_t opt = layout.peOffset + 24;
    // The last field written ends at byte 64 of the optional header; in a shorter one these writes
    // would run into the section table. The offsets used are the same in PE32 and PE32+, so one
    // set of writes serves both.
    if (layout.optionalSize >= 64) {
        put16(image, opt, layout.magic);
        put32(image, opt + 16, layout.entryPoint);
        put32(image, opt + 32, layout.sectionAlignment);
        put32(image, opt + 36, layout.fileAlignment);
        put32(image, opt + 60, layout.headersSize);
    }
    for (size_t i = 0; i < layout.sections.size(); ++i) {
        const size_t at = tableAt + 40 * i;
        // The table area still holds random bytes. Zeroing the entry leaves its name, virtual size
        // and flags at zero, so only the three fields set next carry information.
        std::fill(image.begin() + static_cast<std::ptrdiff_t>(at),
                  image.begin() + static_cast<std::ptrdiff_t>(at + 40), '\0');
        put32(image, at + 12, layout.sections[i].virtualAddress);
        put32(image, at + 16, layout.sections[i].rawSize);
        put32(image, at + 20, layout.sections[i].rawPointer);
    }
    image.resize(layout.fileSize);
    return image;
}

using Ranges = std::vector<std::pair<uint64_t, uint64_t>>; // raw start, raw size

struct LayoutCase {
    std::string name;
    PeSpec layout;
    // No value means that the call must give no result at all, unlike a shorter list, which is
    // what a dropped section leaves behind.
    std::optional<Ranges> expected;
};

class PeLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(PeLayout, SectionsOnDiskAndTheirHashes) {
    const std::string image = buildPe(GetParam().layout);
    const MemorySource source(
        std::span(reinterpret_cast<const uint8_t*>(image.data()), image.size()));
    const auto sections = peSectionHashes(source, static_cast<int64_t>(image.size()));
    const auto& expected = GetParam().expected;
    ASSERT_EQ(sections.has_value(), expected.has_value());
    if (!expected) {
        return;
    }
    ASSERT_EQ(sections->size(), expected->size());
    for (size_t i = 0; i < expected->size(); ++i) {
        const auto [start, size] = (*expected)[i];
        EXPECT_EQ((*sections)[i].size, size) << i;
        // The contents are pseudo-random, so hashing the expected slice of the same image exposes
        // a wrong start offset, which the size alone would not show.
        EXPECT_EQ((*sections)[i].md5, testing::md5Hex(std::string_view(image).substr(start, size)))
            << i;
    }
}

// The default entry point suits a first section placed at 0x1000. Cases without a usable section
// pass 0x10, inside the headers, so that the entry point is not what makes them fail.
PeSpec layout(std::vector<SectionSpec> sections, size_t fileSize, uint32_t entry = 0x1000) {
    PeSpec s;
    s.sections = std::move(sections);
    s.fileSize = fileSize;
    s.entryPoint = entry;
    return s;
}

PeSpec with(PeSpec s, auto change) {
    change(s);
    return s;
}

// Raw ranges are widened to the 0x200 file alignment: 0x410 with size 0x300 becomes 0x400 with
// size 0x400. They also end with the file, so 0x1000 bytes from 0x400 in a 0x900-byte file leave
// 0x500. A file alignment of 0x1000 gives the same ranges as 0x200, and zero turns rounding off.
// In the two table cases, 96 entries end at 376 + 96 * 40 = 4216, past the 4096-byte file, while
// 97 entries end at 4256, inside 8192 bytes, so there the count itself is refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, PeLayout,
    ::testing::Values(
        LayoutCase{"two_sections",
                   layout({{0x1000, 0x400, 0x400}, {0x2000, 0x200, 0x800}}, 0xA00, 0x1010),
                   Ranges{{0x400, 0x400}, {0x800, 0x200}}},
        LayoutCase{"raw_range_rounded_to_file_alignment", layout({{0x1000, 0x300, 0x410}}, 0x1000),
                   Ranges{{0x400, 0x400}}},
        LayoutCase{"cut_at_end_of_file", layout({{0x1000, 0x1000, 0x400}}, 0x900),
                   Ranges{{0x400, 0x500}}},
        LayoutCase{"only_section_beyond_end", layout({{0x1000, 0x200, 0x2000}}, 0x1000, 0x10),
                   std::nullopt},
        LayoutCase{"bad_section_dropped",
                   layout({{0x1000, 0x200, 0x400}, {0x2000, 0x200, 0x4000}}, 0x1000),
                   Ranges{{0x400, 0x200}}},
        LayoutCase{"file_alignment_repaired",
                   with(layout({{0x1000, 0x1F0, 0x400}, {0x2000, 0x200, 0x600}}, 0x1000),
                        [](PeSpec& s) { s.fileAlignment = 0x1000; }),
                   Ranges{{0x400, 0x200}, {0x600, 0x200}}},
        LayoutCase{
            "zero_file_alignment",
            with(layout({{0x1000, 0x13, 0x401}}, 0x1000), [](PeSpec& s) { s.fileAlignment = 0; }),
            Ranges{{0x401, 0x13}}},
        LayoutCase{"misaligned_virtual_address", layout({{0x1800, 0x200, 0x400}}, 0x1000, 0x1800),
                   std::nullopt},
        LayoutCase{"entry_outside_every_section", layout({{0x1000, 0x200, 0x400}}, 0x1000, 0x5000),
                   std::nullopt},
        LayoutCase{"entry_in_headers", layout({{0x1000, 0x200, 0x400}}, 0x1000, 0x10),
                   Ranges{{0x400, 0x200}}},
        LayoutCase{"entry_in_headers_past_file",
                   with(layout({{0x10000, 0x200, 0x400}}, 0x1000, 0x5000),
                        [](PeSpec& s) { s.headersSize = 0x9000; }),
                   std::nullopt},
        LayoutCase{"empty_sections_left_out",
                   layout({{0x1000, 0, 0}, {0x2000, 0x200, 0x400}}, 0x1000, 0x2000),
                   Ranges{{0x400, 0x200}}},
        LayoutCase{"pe32_plus",
                   with(layout({{0x1000, 0x200, 0x400}}, 0x1000),
                        [](PeSpec& s) {
                            // Both fields change together, as the PE32+ header is longer: the
                            // section table moves from 0x178 to 0x188, where a reader that assumed
                            // 224 bytes would miss it.
                            s.magic = 0x20B;
                            s.optionalSize = 240;
                        }),
                   Ranges{{0x400, 0x200}}},
        LayoutCase{
            "unknown_magic",
            with(layout({{0x1000, 0x200, 0x400}}, 0x1000), [](PeSpec& s) { s.magic = 0x107; }),
            std::nullopt},
        LayoutCase{
            "optional_header_too_small",
            with(layout({{0x1000, 0x200, 0x400}}, 0x1000), [](PeSpec& s) { s.optionalSize = 60; }),
            std::nullopt},
        LayoutCase{"no_sections", layout({}, 0x1000, 0x10), std::nullopt},
        LayoutCase{
            "too_many_sections",
            with(layout({{0x1000, 0x200, 0x400}}, 0x2000), [](PeSpec& s) { s.sectionCount = 97; }),
            std::nullopt},
        LayoutCase{
            "section_table_past_end",
            with(layout({{0x1000, 0x200, 0x400}}, 0x1000), [](PeSpec& s) { s.sectionCount = 96; }),
            std::nullopt},
        LayoutCase{
            "header_offset_past_end",
            with(layout({{0x1000, 0x200, 0x400}}, 0x1000), [](PeSpec& s) { s.peOffset = 0xFF0; }),
            std::nullopt}),
    [](const auto& info) { return info.param.name; });

TEST(PeSections, FileSourceMatchesMemorySourceForLargeFiles) {
    // Sections larger than the 1 MiB copy buffer.
    PeSpec s = layout({{0x1000, 0x180000, 0x400}, {0x182000, 0x80000, 0x180400}}, 0x200400);
    const std::string image = buildPe(s);
    testing::TempDir dir;
    const std::string path = dir.write("big.exe", image);
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    std::vector<uint8_t> scratch(1048576);
    const auto fromFile =
        peSectionHashes(FileSource(fd, scratch), static_cast<int64_t>(image.size()));
    const auto fromMemory = peSectionHashes(
        MemorySource(std::span(reinterpret_cast<const uint8_t*>(image.data()), image.size())),
        static_cast<int64_t>(image.size()));
    ASSERT_TRUE(fromFile);
    ASSERT_TRUE(fromMemory);
    ASSERT_EQ(fromFile->size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ((*fromFile)[i].size, (*fromMemory)[i].size);
        EXPECT_EQ((*fromFile)[i].md5, (*fromMemory)[i].md5);
    }
    close(fd);
    // A file that shrank below the size the walk saw: the last range cannot be read whole.
    const std::string shortPath = dir.write("short.exe", image.substr(0, image.size() - 4096));
    const int shortFd = open(shortPath.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(shortFd, 0);
    // The size argument still names the full length, so the second section is not clipped as in
    // cut_at_end_of_file. Its last 4096 bytes are missing, and the whole call must give no result
    // instead of a hash of the remainder.
    EXPECT_FALSE(peSectionHashes(FileSource(shortFd, scratch), static_cast<int64_t>(image.size())));
    close(shortFd);
}

TEST(PeSections, EveryTruncationIsHandled) {
    const std::string image =
        buildPe(layout({{0x1000, 0x400, 0x400}, {0x2000, 0x200, 0x800}}, 0xA00, 0x1010));
    // Steps of 7 give 366 lengths from 0 to 2555, which cut the image in the headers, the section
    // table and both sections. An absent result is accepted, but a reported section may not be
    // larger than the bytes present.
    for (size_t length = 0; length <= image.size(); length += 7) {
        const MemorySource source(
            std::span(reinterpret_cast<const uint8_t*>(image.data()), length));
        const auto sections = peSectionHashes(source, static_cast<int64_t>(length));
        if (sections) {
            for (const PeSection& section : *sections) {
                EXPECT_LE(section.size, length);
            }
        }
    }
}

} // namespace
} // namespace trawlex
