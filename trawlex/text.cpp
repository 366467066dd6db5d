/*
 * Checks, decodes and lower-cases UTF-8, words errno messages and takes the last element of a
 * path. Lower-casing non-ASCII text goes one sequence at a time: utf8SequenceLength finds its
 * length, decodeAt turns it into a code point, and appendUtf8 writes the mapped one. decodeAt
 * checks nothing itself, so a sequence has to be measured as valid first.
 */
#include "trawlex/text.h"

#include <cstring>

#include <unicode/uchar.h>

namespace trawlex {

namespace {

// Splits the code point into 6-bit groups behind a lead byte: U+00E9 becomes C3 A9.
void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

char32_t decodeAt(std::string_view text, size_t pos, int len) {
    auto b = [&](size_t k) { return static_cast<unsigned char>(text[pos + k]); };
    switch (len) {
    case 1:
        return b(0);
    case 2:
        return ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
    case 3:
        return ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
    default:
        return ((b(0) & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
    }
}

} // namespace

// pos must lie inside the text, since the first byte is read without a check.
int utf8SequenceLength(std::string_view text, size_t pos) {
    const size_t left = text.size() - pos;
    auto at = [&](size_t k) { return static_cast<unsigned char>(text[pos + k]); };
    const unsigned char c = at(0);
    if (c < 0x80) {
        return 1;
    }
    auto cont = [&](size_t k, unsigned char lo = 0x80, unsigned char hi = 0xBF) {
        // The bounds test comes first, so a sequence cut off at the end fails without reading past
        // it.
        return k < left && at(k) >= lo && at(k) <= hi;
    };
    // C0 and C1 could only begin overlong forms, so they fall through to 0, as do stray
    // continuation bytes.
    if (c >= 0xC2 && c <= 0xDF) {
        return cont(1) ? 2 : 0;
    }
    if (c >= 0xE0 && c <= 0xEF) {
        unsigned char lo = 0x80, hi = 0xBF;
        if (c == 0xE0) {
            // A smaller second byte would encode a value below 0x800, which belongs in fewer
            // bytes.
            lo = 0xA0;
        } else if (c == 0xED) {
            hi = 0x9F; // no surrogates
        }
        return cont(1, lo, hi) && cont(2) ? 3 : 0;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        unsigned char lo = 0x80, hi = 0xBF;
        if (c == 0xF0) {
            lo = 0x90;
        } else if (c == 0xF4) {
            // Keeps the value at or below U+10FFFF.
            hi = 0x8F;
        }
        return cont(1, lo, hi) && cont(2) && cont(3) ? 4 : 0;
    }
    return 0;
}

std::string lowerUtf8(std::string_view text) {
    std::string out(text);
    bool ascii = true;
    for (char& ch : out) {
        if (static_cast<unsigned char>(ch) >= 0x80) {
            ascii = false;
            break;
        }
        if (ch >= 'A' && ch <= 'Z') {
            ch = static_cast<char>(ch - 'A' + 'a');
        }
    }
    if (ascii) {
        return out;
    }
    // The partly lowered copy is dropped and everything is rebuilt from text, which is unchanged.
    out.clear();
    for (size_t i = 0; i < text.size();) {
        const int len = utf8SequenceLength(text, i);
        if (len == 0) {
            appendUtf8(out, 0xFFFD);
            // One bad byte gives one U+FFFD: FF FE becomes two.
            ++i;
            continue;
        }
        const char32_t cp = decodeAt(text, i, len);
        appendUtf8(out, static_cast<char32_t>(u_tolower(static_cast<UChar32>(cp))));
        i += static_cast<size_t>(len);
    }
    return out;
}

std::string errnoText(int err) {
    char buf[256];
    // This form of strerror_r may return a message of its own and leave buf unused, so only msg is
    // read.
    const char* msg = strerror_r(err, buf, sizeof buf);
    std::string text(msg);
    // Two capitalised words stay as they are ("I/O error" reads better than "i/O error").
    if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z' && !(text.size() > 1 && text[1] == '/')) {
        text[0] = static_cast<char>(text[0] - 'A' + 'a');
    }
    return text;
}

std::string pathError(std::string_view op, std::string_view path, int err) {
    std::string out;
    out.reserve(op.size() + path.size() + 40);
    out.append(op).append(" ").append(path).append(": ").append(errnoText(err));
    return out;
}

// Apart from ".", the result points into path and is valid only as long as that text: "/a/b//"
// gives "b".
std::string_view baseName(std::string_view path) {
    if (path.empty()) {
        return ".";
    }
    while (path.size() > 1 && path.back() == '/') {
        path.remove_suffix(1);
    }
    if (path == "/") {
        return path;
    }
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

} // namespace trawlex
