/*
 * Finds the on-disk ranges of a PE file's sections, hashes each with MD5 and writes the results as
 * JSON. peSectionHashes asks peLayout for the ranges, then passes each to the source's md5At.
 * peLayout reads the headers through readAt, so the same checks serve bytes in memory and an open
 * file. The result is all or nothing: one failed check, short read or missing digest gives no
 * sections at all.
 */
#include "trawlex/pe_sections.h"

#include "trawlex/digest.h"
#include "trawlex/json_writer.h"

#include <algorithm>
#include <array>

namespace trawlex {

namespace {

uint64_t roundDown(uint64_t value, uint64_t alignment) {
    return alignment == 0 ? value : value - value % alignment;
}

// Alignment 0 leaves the value alone. 700 at alignment 512 gives 1211 / 512 * 512 = 1024. Callers
// pass widened 32-bit fields, so the sum cannot wrap.
uint64_t roundUp(uint64_t value, uint64_t alignment) {
    return alignment == 0 ? value : (value + alignment - 1) / alignment * alignment;
}

bool readExact(const PeSource& source, uint64_t offset, std::span<uint8_t> dst) {
    return source.readAt(offset, dst) == static_cast<int64_t>(dst.size());
}

struct RawSection {
    uint32_t virtualAddress;
    uint32_t rawSize;
    uint32_t rawPointer;
};

} // namespace

std::optional<std::string> MemorySource::md5At(uint64_t offset, uint64_t length) const {
    const auto bytes = m_reader.bytes();
    if (!Digest::available(Digest::Kind::Md5)) {
        return std::nullopt; // a probe leaves its key out rather than failing the file
    }
    // Offset is checked first so that the subtraction cannot wrap; adding offset and length could.
    if (offset > bytes.size() || length > bytes.size() - offset) {
        return std::nullopt;
    }
    Digest md5(Digest::Kind::Md5);
    md5.update(bytes.data() + offset, length);
    return md5.hexFinal();
}

// Hashes in pieces no larger than the scratch buffer: 150 bytes through a 64-byte scratch are read
// as 64, 64 and 22. The buffer is overwritten even though the method is const, so two sources
// sharing one must not hash at the same time.
std::optional<std::string> FileSource::md5At(uint64_t offset, uint64_t length) const {
    if (m_scratch.empty() || !Digest::available(Digest::Kind::Md5)) {
        return std::nullopt;
    }
    Digest md5(Digest::Kind::Md5);
    uint64_t done = 0;
    while (done < length) {
        const size_t want =
            static_cast<size_t>(std::min<uint64_t>(length - done, m_scratch.size()));
        const int64_t got = m_reader.readAt(offset + done, m_scratch.first(want));
        if (got != static_cast<int64_t>(want)) {
            return std::nullopt;
        }
        md5.update(m_scratch.data(), want);
        done += want;
    }
    return md5.hexFinal();
}

std::optional<std::vector<PeRange>> peLayout(const PeSource& source, int64_t fileSize) {
    if (fileSize < 0) {
        return std::nullopt;
    }
    const uint64_t size = static_cast<uint64_t>(fileSize);
    std::array<uint8_t, 64> dos{};
    if (!readExact(source, 0, dos) || dos[0] != 'M' || dos[1] != 'Z') {
        return std::nullopt;
    }
    // Kept in 64 bits, so adding header sizes to a 32-bit offset cannot wrap.
    const uint64_t peOffset = le32(dos.data() + 60);
    if (size < peOffset + 24) {
        return std::nullopt;
    }
    std::array<uint8_t, 24> fileHeader{};
    if (!readExact(source, peOffset, fileHeader) || fileHeader[0] != 'P' || fileHeader[1] != 'E' ||
        fileHeader[2] != 0 || fileHeader[3] != 0) {
        return std::nullopt;
    }
    const uint16_t sectionCount = le16(fileHeader.data() + 6);
    const uint16_t optionalSize = le16(fileHeader.data() + 20);
    // The fields used below end at byte 64 of the optional header, hence the minimum size.
    if (sectionCount < 1 || sectionCount > 96 || optionalSize < 64) {
        return std::nullopt;
    }
    std::array<uint8_t, 64> optional{};
    if (!readExact(source, peOffset + 24, optional)) {
        return std::nullopt;
    }
    const uint16_t magic = le16(optional.data());
    // PE32 and PE32+ keep the four fields read below at the same offsets, so one set of reads
    // serves both.
    if (magic != 0x10B && magic != 0x20B) {
        return std::nullopt;
    }
    const uint64_t entryPoint = le32(optional.data() + 16);
    const uint64_t sectionAlignment = le32(optional.data() + 32);
    uint64_t fileAlignment = le32(optional.data() + 36);
    const uint64_t headersSize = le32(optional.data() + 60);

    std::vector<uint8_t> table(static_cast<size_t>(sectionCount) * 40);
    // The table starts after the optional header's declared size, not after the 64 bytes read
    // here.
    if (!readExact(source, peOffset + 24 + optionalSize, table)) {
        return std::nullopt;
    }
    std::vector<RawSection> raw(sectionCount);
    for (size_t i = 0; i < sectionCount; ++i) {
        const uint8_t* entry = table.data() + i * 40;
        raw[i] = {le32(entry + 12), le32(entry + 16), le32(entry + 20)};
    }

    // Linkers that claim a larger alignment but place sections on 512-byte boundaries.
    for (size_t i = 0; i < raw.size() && fileAlignment != 512; ++i) {
        // With a claimed alignment of 4096, a section at 1536 is off that boundary but on a 512
        // one, so 512 is used for the whole file. This must be settled before the rounding below.
        if (raw[i].rawSize != 0 && fileAlignment != 0 && raw[i].rawPointer % fileAlignment != 0 &&
            raw[i].rawPointer % 512 == 0) {
            fileAlignment = 512;
        }
    }

    std::vector<PeRange> kept;
    kept.reserve(raw.size());
    for (const RawSection& section : raw) {
        if (sectionAlignment != 0 && section.virtualAddress % sectionAlignment != 0) {
            return std::nullopt;
        }
        const uint64_t rawStart = roundDown(section.rawPointer, fileAlignment);
        uint64_t rawSize = roundUp(section.rawSize, fileAlignment);
        // A section with data that starts past the end of the file is dropped, unless it is the
        // only one, which rejects the file.
        if (section.rawSize != 0 && (rawStart >= size || section.rawPointer >= size)) {
            if (sectionCount == 1) {
                return std::nullopt;
            }
            continue;
        }
        // Cuts a section at the end of the file: start 1024 and size 1024 in an 1800-byte file
        // leave 776. The check above guarantees rawStart < size here, so the subtraction cannot
        // wrap.
        if (rawSize != 0 && rawStart + rawSize > size) {
            rawSize = size - rawStart;
        }
        kept.push_back({section.virtualAddress, rawStart, rawSize});
    }

    const uint64_t headersEnd = roundUp(headersSize, sectionAlignment);
    // An entry point past the headers must fall in the on-disk bytes of a kept section; one inside
    // the headers only has to lie within the file.
    if (entryPoint >= headersEnd) {
        const bool inside = std::any_of(kept.begin(), kept.end(), [&](const PeRange& r) {
            return r.rawSize != 0 && r.virtualAddress <= entryPoint &&
                   entryPoint < r.virtualAddress + r.rawSize;
        });
        if (!inside) {
            return std::nullopt;
        }
    } else if (entryPoint >= size) {
        return std::nullopt;
    }

    std::erase_if(kept, [](const PeRange& r) { return r.rawSize == 0; });
    return kept;
}

std::optional<std::vector<PeSection>> peSectionHashes(const PeSource& source, int64_t fileSize) {
    const auto layout = peLayout(source, fileSize);
    if (!layout) {
        return std::nullopt;
    }
    std::vector<PeSection> sections;
    sections.reserve(layout->size());
    for (const PeRange& range : *layout) {
        auto md5 = source.md5At(range.rawStart, range.rawSize);
        if (!md5) {
            return std::nullopt;
        }
        // The size reported is the rounded and cut one that was hashed, not the header's own
        // figure.
        sections.push_back({range.rawSize, std::move(*md5)});
    }
    return sections;
}

void appendPeSectionsJson(std::string& out, const std::vector<PeSection>& sections) {
    out.push_back('[');
    for (size_t i = 0; i < sections.size(); ++i) {
        if (i > 0) {
            out.push_back(',');
        }
        out.append("{\"size\":");
        json::appendUint(out, sections[i].size);
        out.append(",\"md5\":\"");
        out.append(sections[i].md5);
        out.append("\"}");
    }
    out.push_back(']');
}

} // namespace trawlex
