/*
 * Turns the request JSON into a WalkRequest and derives the mode and worker count from it.
 * parseRequest repairs undecodable text, parses it with simdjson, then hands each known key to a
 * typed reader; unknown keys are ignored. The readers report a wrong type by throwing ShapeError,
 * which parseRequest turns into its error text, so that exception does not leave it. Strings are
 * copied out of the parsed document, so the request outlives the parser.
 */
#include "trawlex/request.h"

#include "trawlex/text.h"

#include <simdjson.h>

#include <stdexcept>

namespace trawlex {

namespace {

using simdjson::dom::element;
using simdjson::dom::element_type;

// A type of its own, so that the catch in parseRequest takes only shape errors and lets others,
// such as failed allocations, pass.
struct ShapeError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::string_view typeName(element_type type) {
    switch (type) {
    case element_type::ARRAY:
        return "array";
    case element_type::OBJECT:
        return "object";
    case element_type::STRING:
        return "string";
    case element_type::INT64:
    case element_type::UINT64:
    case element_type::DOUBLE:
        return "number";
    case element_type::BOOL:
        return "boolean";
    case element_type::NULL_VALUE:
        return "null";
    }
    return "value";
}

// Must stay noreturn: readInt and readReal end in this call without returning a value. A string in
// max_files gives: cannot read string as integer in "max_files".
[[noreturn]] void wrongType(std::string_view where, element value, std::string_view expected) {
    throw ShapeError("cannot read " + std::string(typeName(value.type())) + " as " +
                     std::string(expected) + " in \"" + std::string(where) + "\"");
}

// Null reads as the empty string, just as readInt gives 0 and readBool false for it.
std::string readString(std::string_view where, element value) {
    if (value.is_null()) {
        return {};
    }
    std::string_view text;
    if (value.get_string().get(text) != simdjson::SUCCESS) {
        wrongType(where, value, "string");
    }
    return std::string(text);
}

int64_t readInt(std::string_view where, element value) {
    if (value.is_null()) {
        return 0;
    }
    if (value.type() == element_type::INT64) {
        return value.get_int64().value_unsafe();
    }
    // simdjson uses UINT64 only for integers too large for int64_t: 9223372036854775807 is
    // accepted, 9223372036854775808 is out of range. A number written as 1.0 is a double and fails
    // as a wrong type.
    if (value.type() == element_type::UINT64) {
        throw ShapeError("number out of range in \"" + std::string(where) + "\"");
    }
    wrongType(where, value, "integer");
}

bool readBool(std::string_view where, element value) {
    if (value.is_null()) {
        return false;
    }
    bool flag = false;
    if (value.get_bool().get(flag) != simdjson::SUCCESS) {
        wrongType(where, value, "boolean");
    }
    return flag;
}

// Integers are accepted too, so 1 reads as 1.0. Null is a wrong type here, unlike in readInt;
// parseRequest handles it before calling.
double readReal(std::string_view where, element value) {
    double number = 0;
    if (value.get_double().get(number) == simdjson::SUCCESS) {
        return number;
    }
    switch (value.type()) {
    case element_type::INT64:
        return static_cast<double>(value.get_int64().value_unsafe());
    case element_type::UINT64:
        return static_cast<double>(value.get_uint64().value_unsafe());
    default:
        wrongType(where, value, "number");
    }
}

// Null is refused here and in readObject, so callers that allow it must test for it first.
simdjson::dom::array readArray(std::string_view where, element value) {
    simdjson::dom::array array;
    if (value.get_array().get(array) != simdjson::SUCCESS) {
        wrongType(where, value, "array");
    }
    return array;
}

simdjson::dom::object readObject(std::string_view where, element value) {
    simdjson::dom::object object;
    if (value.get_object().get(object) != simdjson::SUCCESS) {
        wrongType(where, value, "object");
    }
    return object;
}

std::vector<std::string> readStrings(std::string_view where, element value) {
    std::vector<std::string> out;
    if (value.is_null()) {
        return out;
    }
    for (element item : readArray(where, value)) {
        // A null inside the list becomes an empty string, so positions in the result match the
        // input.
        out.push_back(readString(where, item));
    }
    return out;
}

MotwRequest readMotw(element value) {
    MotwRequest motw;
    // A key that is absent keeps the MotwRequest default, while an explicit null gives an empty
    // list or, for max_bytes, 0.
    for (auto field : readObject("motw", value)) {
        if (field.key == "xattrs") {
            motw.xattrs = readStrings("motw.xattrs", field.value);
        } else if (field.key == "streams") {
            motw.streams = readStrings("motw.streams", field.value);
        } else if (field.key == "max_bytes") {
            motw.maxBytes = readInt("motw.max_bytes", field.value);
        }
    }
    return motw;
}

std::vector<HashItem> readHashItems(element value) {
    std::vector<HashItem> items;
    auto array = readArray("hash", value);
    items.reserve(array.size());
    for (element entry : array) {
        HashItem item;
        if (!entry.is_null()) {
            for (auto field : readObject("hash", entry)) {
                if (field.key == "path") {
                    item.path = readString("hash.path", field.value);
                } else if (field.key == "size") {
                    item.size = readInt("hash.size", field.value);
                }
            }
        }
        // Added even for a null entry, which gives a default HashItem, so the items match the
        // input array in count and order.
        items.push_back(std::move(item));
    }
    return items;
}

} // namespace

namespace {

// Bytes that are not UTF-8 become U+FFFD; nothing when the text is valid.
std::optional<std::string> repairUtf8(std::string_view json) {
    if (simdjson::validate_utf8(json.data(), json.size())) {
        return std::nullopt;
    }
    std::string repaired;
    // Each bad byte grows from one byte to three, so the spare 16 bytes cover eight of them before
    // the string has to grow.
    repaired.reserve(json.size() + 16);
    for (size_t i = 0; i < json.size();) {
        const int len = utf8SequenceLength(json, i);
        if (len == 0) {
            repaired.append("\xEF\xBF\xBD");
            // Moves on by a single byte, so a valid character right after a bad byte is still
            // found.
            ++i;
        } else {
            repaired.append(json.substr(i, static_cast<size_t>(len)));
            i += static_cast<size_t>(len);
        }
    }
    return repaired;
}

// The UTF-16 unit of the escape "\uXXXX" starting at `at`, or -1.
int escapedUnit(std::string_view json, size_t at) {
    // The length test also covers a start past the end, which happens when repairLoneSurrogates
    // looks for a second escape after the last one.
    if (at + 6 > json.size() || json[at] != '\\' || json[at + 1] != 'u') {
        return -1;
    }
    int unit = 0;
    for (size_t k = at + 2; k < at + 6; ++k) {
        const char c = json[k];
        int digit = 0;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else if (c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else {
            return -1;
        }
        // Builds the value digit by digit: the digits 00e9 give 0, 0, 14, then 14 * 16 + 9 = 233.
        unit = unit * 16 + digit;
    }
    return unit;
}

bool isHighSurrogate(int unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool isLowSurrogate(int unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// Escaped UTF-16 halves that do not form a pair become "\ufffd" (agents write undecodable
// names that way); the second escape of a broken pair is read on its own. Nothing when there
// is no such escape. Anything else, including syntax errors, is left for the parser.
std::optional<std::string> repairLoneSurrogates(std::string_view json) {
    if (json.find("\\u") == std::string_view::npos) {
        return std::nullopt;
    }
    std::string repaired;
    size_t copied = 0;
    bool changed = false;
    bool inString = false;
    // Copies lazily: text is appended to repaired only when a lone half is found, and copied marks
    // the first input byte not yet carried over. Valid input therefore costs a scan and no copy.
    for (size_t i = 0; i < json.size(); ++i) {
        // Only unescaped quotes get here, because the escape branch below steps over the character
        // after a backslash. Without that, an escaped quote would flip inString.
        if (json[i] == '"') {
            inString = !inString;
            continue;
        }
        if (json[i] != '\\' || !inString) {
            continue;
        }
        const int unit = escapedUnit(json, i);
        if (unit < 0) {
            ++i; // a two-character escape such as \" or \\ (or an error the parser reports)
            continue;
        }
        // A valid pair is 12 characters; adding 11 and the loop's own increment lands just after
        // it. At the end of the text escapedUnit gives -1, which is not a low half, so a trailing
        // high half counts as lone.
        if (isHighSurrogate(unit) && isLowSurrogate(escapedUnit(json, i + 6))) {
            i += 11;
            continue;
        }
        if (isHighSurrogate(unit) || isLowSurrogate(unit)) {
            repaired.append(json.substr(copied, i - copied));
            repaired.append("\\ufffd");
            copied = i + 6;
            changed = true;
        }
        i += 5;
    }
    if (!changed) {
        return std::nullopt;
    }
    // Carries over the text after the last replaced escape.
    repaired.append(json.substr(copied));
    return repaired;
}

} // namespace

// Leaves error untouched on success. When a key is repeated the last one wins, and a later null
// clears an optional set earlier.
std::optional<WalkRequest> parseRequest(std::string_view json, std::string& error) {
    // Undecodable text reads as U+FFFD, as the agent's own decoder treats it; the parser would
    // otherwise refuse the whole request over one odd path.
    const std::optional<std::string> utf8 = repairUtf8(json);
    if (utf8) {
        // json now points into utf8, and later perhaps into surrogates, so both must live until
        // padded has copied the text.
        json = *utf8;
    }
    const std::optional<std::string> surrogates = repairLoneSurrogates(json);
    if (surrogates) {
        json = *surrogates;
    }
    // root and the values under it refer to memory the parser owns, so it has to stay alive until
    // the fields are read.
    simdjson::dom::parser parser;
    const simdjson::padded_string padded(json);
    element root;
    if (auto code = parser.parse(padded).get(root); code != simdjson::SUCCESS) {
        error = simdjson::error_message(code);
        return std::nullopt;
    }
    WalkRequest request;
    if (root.is_null()) {
        return request; // null decodes to the empty request
    }
    try {
        // A root that is not an object, such as an array, throws here and is reported under the
        // name "request".
        for (auto field : readObject("request", root)) {
            const std::string_view key = field.key;
            const element value = field.value;
            if (key == "roots") {
                request.roots = readStrings(key, value);
            } else if (key == "excluded_extensions") {
                request.excludedExtensions = readStrings(key, value);
            } else if (key == "included_extensions") {
                request.includedExtensions = readStrings(key, value);
            } else if (key == "excluded_directories") {
                request.excludedDirectories = readStrings(key, value);
            } else if (key == "max_size_bytes") {
                request.maxSizeBytes = readInt(key, value);
            } else if (key == "max_files") {
                request.maxFiles = readInt(key, value);
            } else if (key == "workers") {
                request.workers = readInt(key, value);
            } else if (key == "stamps") {
                request.stamps = readBool(key, value);
            } else if (key == "sniff_paths") {
                // Null and an empty list differ: null leaves the optional unset, while [] sets it
                // to an empty list, which modeOf still takes as Sniff. The same holds for hash.
                if (value.is_null()) {
                    request.sniffPaths.reset();
                } else {
                    request.sniffPaths = readStrings(key, value);
                }
            } else if (key == "hash") {
                if (value.is_null()) {
                    request.hash.reset();
                } else {
                    request.hash = readHashItems(value);
                }
            } else if (key == "md5") {
                request.md5 = readBool(key, value);
            } else if (key == "duty_cycle") {
                if (value.is_null()) {
                    request.dutyCycle.reset();
                } else {
                    request.dutyCycle = readReal(key, value);
                }
            } else if (key == "motw") {
                if (value.is_null()) {
                    request.motw.reset();
                } else {
                    request.motw = readMotw(value);
                }
            }
        }
    } catch (const ShapeError& e) {
        error = e.what();
        return std::nullopt;
    }
    return request;
}

// hash is tested first, so a request with both hash and sniff_paths runs as Hash. Only whether
// they are set counts, not whether they hold entries.
Mode modeOf(const WalkRequest& request) {
    if (request.hash) {
        return Mode::Hash;
    }
    if (request.sniffPaths) {
        return Mode::Sniff;
    }
    return Mode::Walk;
}

int walkWorkers(int64_t requested) {
    if (requested <= 0) {
        return 8;
    }
    // Compared as int64_t before the cast, so a huge value becomes 64 instead of being narrowed: 0
    // gives 8, 20 stays 20, 100 gives 64.
    return requested > 64 ? 64 : static_cast<int>(requested);
}

} // namespace trawlex
