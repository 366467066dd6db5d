/*
 * Checks the JSON writers and the text helpers against fixed pairs of input and expected output.
 * The cases for strings, numbers and lowercasing are tables, each run through a test body that
 * makes a single call. The JSON writers append to a string owned by the caller, so those tests
 * start with an empty one and compare all of it, quotes included.
 */
#include "trawlex/json_writer.h"
#include "trawlex/text.h"

#include <gtest/gtest.h>

#include <clocale>

namespace trawlex {
namespace {

// Holds std::string and not a char pointer so that an input may contain a zero byte; such a case
// has to give its length, as the one with 3 bytes does.
struct StringCase {
    std::string input;
    std::string expected;
};

class JsonString : public ::testing::TestWithParam<StringCase> {};

TEST_P(JsonString, EscapesLikeTheStandardEncoder) {
    std::string out;
    json::appendString(out, GetParam().input);
    EXPECT_EQ(out, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JsonString,
    ::testing::Values(StringCase{"plain/path.txt", "\"plain/path.txt\""},
                      StringCase{"a<b>c&d", "\"a\\u003cb\\u003ec\\u0026d\""},
                      StringCase{"q\"b\\s", "\"q\\\"b\\\\s\""},
                      StringCase{"\n\r\t\b\f", "\"\\n\\r\\t\\b\\f\""},
                      StringCase{std::string("\x01\x1f\x00", 3), "\"\\u0001\\u001f\\u0000\""},
                      StringCase{"\x7f", "\"\x7f\""},
                      // valid multi-byte text passes through
                      StringCase{"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80",
                                 "\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\""},
                      // every invalid byte becomes one replacement
                      StringCase{"bad\xffname", "\"bad\\ufffdname\""},
                      StringCase{"\xe2\x82", "\"\\ufffd\\ufffd\""},
                      StringCase{"\xc0\xaf", "\"\\ufffd\\ufffd\""},            // overlong
                      StringCase{"\xed\xa0\x80", "\"\\ufffd\\ufffd\\ufffd\""}, // surrogate
                      StringCase{"\xf4\x90\x80\x80", "\"\\ufffd\\ufffd\\ufffd\\ufffd\""},
                      StringCase{"x\xe2\x80\xa8y\xe2\x80\xa9", "\"x\\u2028y\\u2029\""}));

struct RealCase {
    double value;
    std::string expected;
};

class JsonReal : public ::testing::TestWithParam<RealCase> {};

TEST_P(JsonReal, ShortestRoundTripText) {
    std::string out;
    json::appendReal(out, GetParam().value);
    EXPECT_EQ(out, GetParam().expected);
}

// Plain notation holds up to 1e20 and down to 1e-6; 1e21 and 1e-7 switch to an exponent, which has
// a sign when positive and no leading zeros.
INSTANTIATE_TEST_SUITE_P(Cases, JsonReal,
                         ::testing::Values(RealCase{0, "0"}, RealCase{1, "1"},
                                           RealCase{0.25, "0.25"}, RealCase{-3.5, "-3.5"},
                                           RealCase{1700000000.1234567, "1700000000.1234567"},
                                           RealCase{1e20, "100000000000000000000"},
                                           RealCase{1e21, "1e+21"}, RealCase{1e-6, "0.000001"},
                                           RealCase{1e-7, "1e-7"}, RealCase{2.5e-10, "2.5e-10"}));

// The result may differ in length from the input: the 3-byte Kelvin sign becomes a 1-byte k, and
// the invalid byte 0xFF becomes the 3-byte replacement character.
struct LowerCase {
    std::string input;
    std::string expected;
};

class LowerUtf8 : public ::testing::TestWithParam<LowerCase> {};

// Names are compared the same way whatever locale the process runs in (a system without
// C.UTF-8 must not fall back to ASCII-only folding).
TEST_P(LowerUtf8, FoldsUnicodeInThePlainCLocale) {
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(lowerUtf8(GetParam().input), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LowerUtf8,
    ::testing::Values(LowerCase{"Library/CACHES", "library/caches"},
                      LowerCase{"\xc3\x89T\xc3\x89", "\xc3\xa9t\xc3\xa9"},               // ÉTÉ
                      LowerCase{"\xce\xa3\xce\x91\xce\xa3", "\xcf\x83\xce\xb1\xcf\x83"}, // ΣΑΣ
                      LowerCase{"\xe2\x84\xaa", "k"}, // Kelvin sign
                      LowerCase{"\xc4\xb0", "i"},     // dotted I
                      LowerCase{"\xd0\x96\xf0\x90\x90\x80",
                                "\xd0\xb6\xf0\x90\x90\xa8"}, // Ж, Deseret
                      LowerCase{"A\xff", "a\xef\xbf\xbd"}));

// Trailing slashes are dropped before the last part is taken. A path of slashes alone gives "/",
// and an empty one gives ".", so the result is not empty in either case.
TEST(Text, BaseName) {
    EXPECT_EQ(baseName("/a/b.txt"), "b.txt");
    EXPECT_EQ(baseName("/a/dir/"), "dir");
    EXPECT_EQ(baseName("name"), "name");
    EXPECT_EQ(baseName("///"), "/");
    EXPECT_EQ(baseName(""), ".");
}

} // namespace
} // namespace trawlex
