/*
 * Summarises a ZIP file from its central directory alone, without unpacking anything. The reader
 * loads the end of the file, finds the end record there, works out where the directory lies
 * (through the Zip64 records if needed) and loads it up to a size cap. The headers are then walked
 * to count files, extensions and application bundles, and the result can be written as JSON.
 * Structural damage before the walk gives no index, while trouble during the walk gives a partial
 * index marked truncated.
 */
#include "trawlex/archive.h"

#include "trawlex/json_writer.h"
#include "trawlex/text.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <set>

#include <unistd.h>

namespace trawlex {

namespace {

constexpr uint8_t kEndSig[] = {'P', 'K', 5, 6};
constexpr uint8_t kLocator64Sig[] = {'P', 'K', 6, 7};
constexpr uint8_t kEnd64Sig[] = {'P', 'K', 6, 6};
constexpr uint8_t kCentralSig[] = {'P', 'K', 1, 2};

bool hasSig(std::span<const uint8_t> bytes, size_t at, const uint8_t (&sig)[4]) {
    return at + 4 <= bytes.size() && std::memcmp(bytes.data() + at, sig, 4) == 0;
}

// Code points of bytes 0x80..0xFF in code page 437.
constexpr char16_t kCp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Needs at least one character before the suffix, so a directory called just ".app" does not
// count. Setting bit 0x20 folds ASCII letters to lower case.
bool endsWithAppIgnoringCase(std::string_view segment) {
    if (segment.size() <= 4) {
        return false;
    }
    const std::string_view tail = segment.substr(segment.size() - 4);
    return tail[0] == '.' && (tail[1] | 0x20) == 'a' && (tail[2] | 0x20) == 'p' &&
           (tail[3] | 0x20) == 'p';
}

// Key of the first application bundle directory in name ("x/My.app/..."), empty when none.
std::string appBundleKey(std::string_view name) {
    size_t start = 0;
    for (;;) {
        const size_t slash = name.find('/', start);
        if (slash == std::string_view::npos) {
            return {}; // the last segment never counts
        }
        if (endsWithAppIgnoringCase(name.substr(start, slash - start))) {
            // The key is the whole lower-cased path down to the bundle, so "x/My.app/a" and
            // "X/my.APP/b" share "x/my.app". A bundle nested inside another yields the outer one's
            // key.
            return lowerUtf8(name.substr(0, slash));
        }
        start = slash + 1;
    }
}

} // namespace

std::string decodeCp437(std::span<const uint8_t> bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (const uint8_t b : bytes) {
        if (b < 0x80) {
            out.push_back(static_cast<char>(b));
            continue;
        }
        // The table's highest code point is 0x25A0, so two or three UTF-8 bytes are enough. Byte
        // 0x80 maps to U+00C7 and comes out as C3 87.
        const char16_t cp = kCp437High[b - 0x80];
        if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

// Looks only at the last path segment and the text after its last dot: "a/Photo.JPG" gives "jpg"
// and "x.tar.gz" gives "gz". The result is empty when there is no dot, when the only dot leads the
// name, as in ".profile", or when the text is too long or not plain letters and digits.
std::string extensionOf(std::string_view name) {
    const size_t slash = name.rfind('/');
    if (slash != std::string_view::npos) {
        name.remove_prefix(slash + 1);
    }
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) {
        return {};
    }
    const std::string_view raw = name.substr(dot + 1);
    std::string ext;
    ext.reserve(raw.size());
    for (size_t i = 0; i < raw.size();) {
        const auto c = static_cast<unsigned char>(raw[i]);
        if (c < 0x80) {
            ext.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a')
                                               : static_cast<char>(c));
            ++i;
            continue;
        }
        // The Kelvin sign lower-cases to "k"; any other non-ASCII character rules it out.
        if (raw.substr(i, 3) == "\xE2\x84\xAA") {
            ext.push_back('k');
            i += 3;
            continue;
        }
        return {};
    }
    std::string_view body = ext;
    if (!body.empty() && body.back() == '\n') {
        body.remove_suffix(1);
    }
    if (body.empty() || body.size() > 12) {
        return {};
    }
    for (const char c : body) {
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) {
            return {};
        }
    }
    return ext;
}

// Searches backwards for the end record and prefers one whose comment ends exactly at the end of
// the tail, because the signature bytes may also occur inside a comment. Failing that, it returns
// the signature closest to the end.
std::optional<size_t> findEndRecord(std::span<const uint8_t> tail) {
    if (tail.size() < 22) {
        return std::nullopt;
    }
    std::optional<size_t> nearest;
    // The test decrements p before the body runs, so positions go from size - 22 down to 0 without
    // unsigned wrap; a 22-byte tail tries just position 0.
    for (size_t p = tail.size() - 22 + 1; p-- > 0;) {
        if (!hasSig(tail, p, kEndSig)) {
            continue;
        }
        const size_t commentLength = le16(tail.data() + p + 20);
        if (p + 22 + commentLength == tail.size()) {
            return p;
        }
        if (!nearest) {
            nearest = p;
        }
    }
    return nearest;
}

// Stops at the first header that cannot be read and keeps what was counted until then. The index
// counts as complete only if the walk ends exactly at the end of an uncut directory, or reaches
// the header limit with no more entries declared.
ArchiveIndex indexEntries(std::span<const uint8_t> bytes, uint64_t declaredCount, bool cut) {
    ArchiveIndex index;
    std::map<std::string, uint64_t> counts;
    std::set<std::string> bundles;
    uint64_t read = 0;
    size_t offset = 0;
    bool overrun = false; // the previous header claimed more bytes than there are
    bool complete = false;
    for (;;) {
        if (read == kMaxHeaders) {
            complete = declaredCount <= read;
            break;
        }
        // Must come before the size checks below: offset is now past the end, and bytes.size() -
        // offset would wrap to a huge value. The overrunning header itself was counted, since its
        // name was fully present.
        if (overrun) {
            break;
        }
        if (offset == bytes.size()) {
            complete = !cut;
            break;
        }
        if (bytes.size() - offset < 46 || !hasSig(bytes, offset, kCentralSig)) {
            break;
        }
        const uint8_t* header = bytes.data() + offset;
        const uint16_t flags = le16(header + 8);
        const size_t nameLength = le16(header + 28);
        const size_t extraLength = le16(header + 30);
        const size_t commentLength = le16(header + 32);
        if (nameLength > bytes.size() - offset - 46) {
            break;
        }
        const std::span<const uint8_t> rawName = bytes.subspan(offset + 46, nameLength);
        // Flag bit 0x800 marks a name stored as UTF-8, which is taken as it stands; other names
        // are decoded from code page 437.
        std::string name =
            (flags & 0x800) != 0
                ? std::string(reinterpret_cast<const char*>(rawName.data()), rawName.size())
                : decodeCp437(rawName);
        // Done before the name is examined, because the bundle, directory and extension tests all
        // split on forward slashes.
        std::replace(name.begin(), name.end(), '\\', '/');
        ++read;
        if (std::string key = appBundleKey(name); !key.empty()) {
            bundles.insert(std::move(key));
        }
        if (name.empty() || name.back() != '/') {
            ++index.files;
            std::string ext = extensionOf(name);
            if (ext.empty()) {
                ++index.noExtension;
            } else {
                ++counts[ext];
            }
        }
        const size_t next = offset + 46 + nameLength + extraLength + commentLength;
        overrun = next > bytes.size();
        offset = next;
    }
    // Each bundle directory adds one to "app" however many files it holds, so three files under
    // "My.app/" add 1, not 3. Bundles do not add to the file count.
    if (!bundles.empty()) {
        counts["app"] += bundles.size();
    }
    index.extensions.assign(counts.begin(), counts.end());
    // The map delivers extensions in alphabetical order and the stable sort keeps that order among
    // equal counts: gif 2, jpg 5, png 2 becomes jpg, gif, png.
    std::stable_sort(index.extensions.begin(), index.extensions.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    // Comes after sorting, so the rarest extensions are the ones dropped.
    if (index.extensions.size() > 64) {
        index.extensions.resize(64);
        complete = false;
    }
    index.truncated = !complete;
    index.entries = std::max(declaredCount, read);
    return index;
}

std::optional<ArchiveIndex> readZipIndex(const RandomReader& reader, int64_t size) {
    if (size < 22) {
        return std::nullopt;
    }
    const int64_t tailLength = std::min<int64_t>(size, static_cast<int64_t>(kZipTailMax));
    const int64_t tailStart = size - tailLength;
    std::vector<uint8_t> tail;
    if (!readSpan(reader, tailStart, tailLength, tail)) {
        return std::nullopt;
    }
    const std::optional<size_t> endAt = findEndRecord(tail);
    if (!endAt) {
        return std::nullopt;
    }
    const uint8_t* end = tail.data() + *endAt;
    uint64_t count = le16(end + 10);
    uint64_t dirSize = le32(end + 12);
    uint64_t declaredOffset = le32(end + 16);
    int64_t start = 0;
    const uint64_t usize = static_cast<uint64_t>(size);
    // A field with all bits set means the real value is in the Zip64 end record. Its locator is
    // expected in the 20 bytes right before the ordinary end record, and the size test keeps usize
    // - 56 from wrapping below.
    if (count == 0xFFFF || dirSize == 0xFFFFFFFF || declaredOffset == 0xFFFFFFFF) {
        if (*endAt < 20 || !hasSig(tail, *endAt - 20, kLocator64Sig) || size <= 55) {
            return std::nullopt;
        }
        const uint64_t end64At = le64(tail.data() + *endAt - 20 + 8);
        if (end64At > usize - 56) {
            return std::nullopt;
        }
        std::vector<uint8_t> end64;
        if (!readSpan(reader, static_cast<int64_t>(end64At), 56, end64) || end64.size() < 56 ||
            !hasSig(end64, 0, kEnd64Sig)) {
            return std::nullopt;
        }
        count = le64(end64.data() + 32);
        dirSize = le64(end64.data() + 40);
        declaredOffset = le64(end64.data() + 48);
        start = static_cast<int64_t>(declaredOffset);
        // An offset above INT64_MAX turns negative in the cast and is rejected here.
        if (start < 0) {
            return std::nullopt;
        }
    } else {
        // A self-extracting archive declares offsets relative to the ZIP alone; the directory
        // really sits right before the end record.
        start = tailStart + static_cast<int64_t>(*endAt) - static_cast<int64_t>(dirSize);
    }
    // dirSize is compared with the file size first, so that the subtraction cannot wrap.
    if (start < 0 || dirSize > usize || static_cast<uint64_t>(start) > usize - dirSize) {
        return std::nullopt;
    }
    const int64_t amount = static_cast<int64_t>(std::min(dirSize, kCentralDirectoryMax));
    std::vector<uint8_t> directory;
    if (!readSpan(reader, start, amount, directory)) {
        return std::nullopt;
    }
    // If no header is found at the computed position, for instance because other data lies between
    // directory and end record, the declared offset is tried. In the Zip64 case both are equal, so
    // there is no second read.
    if (dirSize != 0 && !hasSig(directory, 0, kCentralSig) &&
        static_cast<uint64_t>(start) != declaredOffset && declaredOffset <= usize - dirSize) {
        if (declaredOffset > static_cast<uint64_t>(INT64_MAX) ||
            !readSpan(reader, static_cast<int64_t>(declaredOffset), amount, directory)) {
            return std::nullopt;
        }
    }
    return indexEntries(directory, count, dirSize > kCentralDirectoryMax);
}

// Extensions are written as name and count pairs in index order, for example
// {"entries":3,"files":2,"extensions":[["jpg",2]],"no_extension":0,"truncated":false}.
void appendArchiveJson(std::string& out, const ArchiveIndex& index) {
    out.append("{\"entries\":");
    json::appendUint(out, index.entries);
    out.append(",\"files\":");
    json::appendUint(out, index.files);
    out.append(",\"extensions\":[");
    bool first = true;
    for (const auto& [ext, count] : index.extensions) {
        if (!first) {
            out.push_back(',');
        }
        first = false;
        out.push_back('[');
        json::appendString(out, ext);
        out.push_back(',');
        json::appendUint(out, count);
        out.push_back(']');
    }
    out.append("],\"no_extension\":");
    json::appendUint(out, index.noExtension);
    out.append(",\"truncated\":");
    json::appendBool(out, index.truncated);
    out.push_back('}');
}

} // namespace trawlex
