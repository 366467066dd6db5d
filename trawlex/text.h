#pragma once

#include <string>
#include <string_view>

namespace trawlex {

// Lower-cases UTF-8 text the way the walker compares names: the simple Unicode mapping of every
// code point (ICU's, so no locale is involved), invalid bytes become U+FFFD. ASCII-only text
// takes a fast path.
std::string lowerUtf8(std::string_view text);

// "{op} {path}: {reason}", the shape of every per-file error message.
std::string pathError(std::string_view op, std::string_view path, int err);

// The reason text of an errno value, starting in lower case ("no such file or directory").
std::string errnoText(int err);

// The last element of a path; "." for an empty path, "/" for a path of slashes only.
std::string_view baseName(std::string_view path);

// Number of bytes of a valid UTF-8 sequence starting at text[pos], 0 when invalid.
int utf8SequenceLength(std::string_view text, size_t pos);

} // namespace trawlex
