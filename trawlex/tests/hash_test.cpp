/*
 * Tests hash mode from the request text to the output lines, and checks its throttle and settings
 * helpers on their own. Many tests write files into a TempDir, turn them into a JSON request with
 * hashRequest, run it and decode the output into Line records; the local runHash helper also
 * checks the closing summary against those records. Tests of write failures, timing and
 * concurrency instead pass a parsed request and their own descriptors to trawlex::runHash, some
 * with a Clock subclass whose sleep holds the workers and records what happened. Workers call such
 * a clock concurrently, so its shared state is kept in atomics or behind a mutex.
 */
#include "trawlex/hash.h"
#include "trawlex/pe_sections.h"
#include "trawlex/tests/test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace trawlex {
namespace {

using testing::TempDir;

constexpr int64_t kMiB = 1048576;

// One decoded output line: its keys in order and its string/number values as text.
struct Line {
    std::string raw;
    // Key order is kept here because the map below sorts its keys and would lose it.
    std::vector<std::string> keys;
    std::map<std::string, std::string> text;
    // Stays -1 for a line without "i", which is how the summary line shows up in a list of
    // indexes.
    int64_t index = -1;
};

std::vector<Line> decode(const std::string& out) {
    std::vector<Line> lines;
    // One parser serves all lines and reuses its buffers, so a parsed object is valid only until
    // the next parse; whatever a Line keeps is copied into its own strings.
    simdjson::dom::parser parser;
    for (const std::string& raw : testing::splitLines(out)) {
        Line line;
        line.raw = raw;
        simdjson::dom::object object;
        EXPECT_EQ(parser.parse(raw).get(object), simdjson::SUCCESS) << raw;
        for (auto field : object) {
            const std::string key(field.key);
            line.keys.push_back(key);
            std::string_view sv;
            if (field.value.get_string().get(sv) == simdjson::SUCCESS) {
                line.text[key] = std::string(sv);
            } else {
                // Anything but a string is kept as compact JSON text: a number 4 becomes 4 and an
                // array becomes [1000000000,5]. Strings above are stored decoded and without
                // quotes.
                line.text[key] = simdjson::minify(field.value);
            }
        }
        if (line.text.contains("i")) {
            line.index = std::stoll(line.text["i"]);
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

struct Item {
    std::string path;
    int64_t size;
};

// `extra` is spliced in after the closing bracket of the array, so it must be empty or start with
// a comma: ,"workers":1 gives {"hash":[...],"workers":1}.
std::string hashRequest(const std::vector<Item>& items, const std::string& extra = "") {
    std::string request = R"({"hash":[)";
    for (size_t i = 0; i < items.size(); ++i) {
        request += (i ? "," : "") + std::string(R"({"path":)") + testing::quoted(items[i].path) +
                   R"(,"size":)" + std::to_string(items[i].size) + "}";
    }
    request += "]" + extra + "}";
    return request;
}

// Lines by item index; checks the summary is last and counts match.
std::map<int64_t, Line> runHash(const std::vector<Item>& items, const std::string& extra = "",
                                Line* summary = nullptr) {
    const auto run = testing::runRequest(hashRequest(items, extra));
    // Failed items do not change the exit status; they are reported as lines of their own, so 0 is
    // expected even when items fail.
    EXPECT_EQ(run.status, 0) << run.err;
    std::vector<Line> lines = decode(run.out);
    EXPECT_EQ(lines.size(), items.size() + 1);
    std::map<int64_t, Line> byIndex;
    int64_t failed = 0;
    // Stops before the summary. Writing k + 1 < size() instead of k < size() - 1 matters for empty
    // output, where the unsigned subtraction would wrap round.
    for (size_t k = 0; k + 1 < lines.size(); ++k) {
        // Workers may finish in any order, so lines are matched by index and not by position. A
        // line without an index carries -1 and fails here.
        EXPECT_TRUE(lines[k].index >= 0 && lines[k].index < static_cast<int64_t>(items.size()));
        EXPECT_FALSE(byIndex.contains(lines[k].index)) << "index twice: " << lines[k].index;
        failed += lines[k].text.contains("error") ? 1 : 0;
        byIndex[lines[k].index] = lines[k];
    }
    // The EXPECT on the line count does not end the function, so empty output still gets here and
    // back() must not be called on it.
    if (!lines.empty()) {
        Line& last = lines.back();
        EXPECT_EQ(last.keys, (std::vector<std::string>{"done", "hashed", "failed", "workers",
                                                       "busy_s", "slept_s", "sections"}));
        EXPECT_EQ(last.text["failed"], std::to_string(failed));
        EXPECT_EQ(last.text["hashed"], std::to_string(items.size() - static_cast<size_t>(failed)));
        if (summary != nullptr) {
            *summary = last;
        }
    }
    return byIndex;
}

class HashContent : public ::testing::TestWithParam<int64_t> {};

TEST_P(HashContent, DigestsCoverTheWholeUnchangedFile) {
    TempDir dir;
    const std::string content = testing::pseudoRandom(static_cast<size_t>(GetParam()), 3);
    const std::string path = dir.write("f.bin", content);
    auto lines = runHash({{path, GetParam()}}, R"(,"md5":true)");
    Line& line = lines[0];
    EXPECT_EQ(line.text["sha256"], testing::sha256Hex(content));
    EXPECT_EQ(line.text["md5"], testing::md5Hex(content));
    std::vector<std::string> keys = {"i", "sha256", "md5", "mtime", "change"};
    // Random content can happen to start like a known format, so "magic" is accepted if present.
    // It then belongs at position 3, after "i", "sha256" and "md5" and before "mtime".
    if (line.text.contains("magic")) {
        keys.insert(keys.begin() + 3, "magic");
    }
    EXPECT_EQ(line.keys, keys);
}

// The sizes sit on both sides of the 1 MiB chunk boundary; 3 * kMiB + 5 gives three full chunks
// and a tail of 5 bytes.
INSTANTIATE_TEST_SUITE_P(Sizes, HashContent,
                         ::testing::Values(1, 4096, kMiB - 1, kMiB, kMiB + 1, 3 * kMiB + 5));

// In these cases `covered` is the requested size rounded up to whole 1 MiB chunks, but no more
// than the file holds, and 0 if the request is zero or negative. With 3 MiB on disk and 1 MiB + 1
// requested, two chunks are read and 2 MiB are covered.
struct CoverCase {
    std::string name;
    // Includes the four ELF bytes, so it must be at least 4; the unsigned subtraction in the test
    // would wrap below that.
    int64_t actual;
    int64_t requested;
    int64_t covered; // bytes the digest covers
};

class HashCoverage : public ::testing::TestWithParam<CoverCase> {};

// The ELF literal is split after \x7F because E is a hex digit and would otherwise be read as part
// of the escape.
TEST_P(HashCoverage, WholeChunksUntilTheRequestedSizeIsCovered) {
    TempDir dir;
    // Starts like an ELF file so that "magic" shows whether anything was read.
    const std::string content =
        "\x7F"
        "ELF" +
        testing::pseudoRandom(static_cast<size_t>(GetParam().actual) - 4, 5);
    const std::string path = dir.write("f", content);
    auto lines = runHash({{path, GetParam().requested}});
    Line& line = lines[0];
    // With nothing covered this is the digest of empty input, so a size of 0 or -5 still yields a
    // "sha256" and no error.
    EXPECT_EQ(line.text["sha256"],
              testing::sha256Hex(std::string_view(content).substr(0, GetParam().covered)));
    EXPECT_EQ(line.text.contains("magic"), GetParam().covered > 0);
    EXPECT_FALSE(line.text.contains("md5"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HashCoverage,
    ::testing::Values(CoverCase{"exact", 100, 100, 100}, CoverCase{"zero_size", 100, 0, 0},
                      CoverCase{"negative_size", 100, -5, 0}, CoverCase{"grew_small", 100, 10, 100},
                      CoverCase{"shrank", 100, 500, 100},
                      CoverCase{"grew_by_one_chunk", 3 * kMiB, kMiB + 1, 2 * kMiB},
                      CoverCase{"grew_exact_chunk", 3 * kMiB, kMiB, kMiB},
                      CoverCase{"grew_one_byte_asked", 3 * kMiB, 1, kMiB}),
    [](const auto& info) { return info.param.name; });

TEST(Hash, PerFileErrorsDoNotStopTheRun) {
    TempDir dir;
    const std::string good = dir.write("good", "abc");
    // The link leads to a good regular file, so its error shows that the link itself is judged and
    // not its target.
    const std::string link = dir / "link";
    ASSERT_EQ(symlink(good.c_str(), link.c_str()), 0);
    // A blocking open of a FIFO for reading waits until a writer appears, so a run that did not
    // refuse it by type could hang here.
    const std::string fifo = dir / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string gone = dir.write("gone", "soon");
    ASSERT_EQ(unlink(gone.c_str()), 0); // vanished between the walk and the hash
    const std::string subdir = dir.mkdir("sub");
    Line summary;
    auto lines =
        runHash({{good, 3}, {link, 3}, {fifo, 0}, {gone, 4}, {subdir, 4096}}, "", &summary);
    EXPECT_EQ(lines[0].text["sha256"], testing::sha256Hex("abc"));
    // Comparing the raw text pins down the whole error line: only "i" and "error", in that order,
    // with no partial digest.
    EXPECT_EQ(lines[1].raw,
              "{\"i\":1,\"error\":" + testing::quoted("Not a regular file: " + link) + "}");
    EXPECT_EQ(lines[2].raw,
              "{\"i\":2,\"error\":" + testing::quoted("Not a regular file: " + fifo) + "}");
    EXPECT_EQ(lines[3].raw, "{\"i\":3,\"error\":" +
                                testing::quoted("lstat " + gone + ": no such file or directory") +
                                "}");
    EXPECT_EQ(lines[4].raw,
              "{\"i\":4,\"error\":" + testing::quoted("Not a regular file: " + subdir) + "}");
    EXPECT_EQ(summary.text["failed"], "4");
}

TEST(Hash, ExactLineForAKnownFile) {
    TempDir dir;
    const std::string path = dir.write("a&b.txt", "hello\n");
    // UTIME_OMIT leaves the access time alone; the second entry sets the modification time to
    // 1000000000 s and 5 ns, the pair expected under "mtime".
    const timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 5}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    struct stat st {};
    // The change time cannot be set by hand and utimensat itself updates it, so it is read back
    // only after that call.
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // A fixed worker count keeps the summary predictable, and without a "duty_cycle" there are no
    // pauses, so the three throttle figures are 0.
    const auto run = testing::runRequest(hashRequest({{path, 6}}, R"(,"workers":1)"));
    EXPECT_EQ(
        run.out,
        "{\"i\":0,\"sha256\":\"5891b5b522d5df086d0ff0b110fbd9d21bb4fc7163af34d08286a2e846f6be03\","
        "\"mtime\":[1000000000,5],\"change\":[" +
            std::to_string(st.st_ctim.tv_sec) + "," + std::to_string(st.st_ctim.tv_nsec) +
            "]}\n{\"done\":true,\"hashed\":1,\"failed\":0,\"workers\":1,\"busy_s\":0,"
            "\"slept_s\":0,\"sections\":0}\n");
}

TEST(Hash, ManyItemsEachReportedOnce) {
    TempDir dir;
    std::vector<Item> items;
    for (int i = 0; i < 300; ++i) {
        // Sizes run from 0 to just under 5000 bytes: item 0 is empty, item 136 has 5032 % 5000 =
        // 32 bytes. The index is also the seed, so contents differ between files.
        const std::string content = testing::pseudoRandom(static_cast<size_t>(i * 37 % 5000), i);
        items.push_back(
            {dir.write("s" + std::to_string(i), content), static_cast<int64_t>(content.size())});
    }
    for (int i = 0; i < 3; ++i) {
        const std::string content =
            testing::pseudoRandom(static_cast<size_t>(2 * kMiB + i), 100 + i);
        items.push_back(
            {dir.write("big" + std::to_string(i), content), static_cast<int64_t>(content.size())});
    }
    Line summary;
    auto lines = runHash(items, R"(,"workers":3,"md5":true)", &summary);
    EXPECT_EQ(lines.size(), items.size());
    EXPECT_EQ(summary.text["workers"], "3");
    // Samples every fiftieth item; the last one, 300, is the first of the big files, so both size
    // groups are checked.
    for (size_t i = 0; i < items.size(); i += 50) {
        EXPECT_EQ(lines[static_cast<int64_t>(i)].text["sha256"],
                  testing::sha256Hex(testing::readFile(items[i].path)));
    }
}

TEST(Hash, ArchiveOnlyForZipSuffix) {
    if (std::system("command -v zip >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "zip is not installed";
    }
    TempDir dir;
    dir.write("src/one.txt", "1");
    dir.write("src/two.exe", "2");
    const std::string zip = dir / "data.zip";
    // Changing into src first keeps directory names out of the entries, and -X leaves out extra
    // file attributes.
    ASSERT_EQ(
        std::system(("cd " + dir.path() + "/src && zip -q -X " + zip + " one.txt two.exe").c_str()),
        0);
    const std::string bytes = testing::readFile(zip);
    const int64_t size = static_cast<int64_t>(bytes.size());
    const std::string jar = dir.write("data.jar", bytes);
    const std::string upper = dir.write("a.b.ZIP", bytes);
    // A name that is only a leading dot and letters has no suffix (see pythonSuffix in the
    // Settings test), so this copy gets no archive summary.
    const std::string bare = dir.write(".zip", bytes);
    auto lines = runHash({{zip, size}, {jar, size}, {upper, size}, {bare, size}});
    const std::string archive =
        R"({"entries":2,"files":2,"extensions":[["exe",1],["txt",1]],"no_extension":0,"truncated":false})";
    // Indexes 0 and 2 are data.zip and a.b.ZIP: the suffix is matched without regard to case.
    // "magic" comes from the content, so all four copies report zip.
    for (int64_t i : {0, 2}) {
        EXPECT_EQ(lines[i].text["magic"], "zip");
        EXPECT_EQ(lines[i].text["archive"], archive) << lines[i].raw;
    }
    for (int64_t i : {1, 3}) {
        EXPECT_EQ(lines[i].text["magic"], "zip");
        EXPECT_FALSE(lines[i].text.contains("archive")) << lines[i].raw;
    }
}

// Fills the file with random bytes and writes the headers over them. The section data starts at
// 0x400, so callers pass the file size less 0x400 as rawSize to make the section reach the end of
// the file: 0x2000 - 0x400 = 0x1C00, or 7168 bytes.
std::string smallPe(size_t fileSize, uint32_t rawSize) {
    std::string image = testing::pseudoRandom(fileSize, 11);
    testing::writeOneSectionPe(image, 0x1000, 0x1000, rawSize);
    return image;
}

// The 8 KiB image fits into one 1 MiB chunk, while the section of the 3 MiB image runs far beyond
// the first. Both must give the MD5 of everything from 0x400 on, even though the request does not
// ask for "md5".
TEST(Hash, PeSectionsFromMemoryAndFromTheFile) {
    TempDir dir;
    const std::string small = smallPe(0x2000, 0x1C00);
    const std::string large =
        smallPe(static_cast<size_t>(3 * kMiB), static_cast<uint32_t>(3 * kMiB - 0x400));
    const std::string smallPath = dir.write("small.exe", small);
    const std::string largePath = dir.write("large.exe", large);
    auto lines = runHash({{smallPath, static_cast<int64_t>(small.size())},
                          {largePath, static_cast<int64_t>(large.size())}});
    EXPECT_EQ(lines[0].text["magic"], "pe");
    EXPECT_EQ(lines[0].text["pe_sections"],
              "[{\"size\":7168,\"md5\":\"" +
                  testing::md5Hex(std::string_view(small).substr(0x400)) + "\"}]");
    EXPECT_EQ(lines[1].text["pe_sections"],
              "[{\"size\":" + std::to_string(large.size() - 0x400) + ",\"md5\":\"" +
                  testing::md5Hex(std::string_view(large).substr(0x400)) + "\"}]");
}

class Xattrs : public ::testing::Test {
protected:
    void SetUp() override {
        m_path = m_dir.write("stamped", "data");
        // The first attribute doubles as a probe: if the file system refuses it, skipping in SetUp
        // also keeps the test body from running.
        if (setxattr(m_path.c_str(), "user.small", "hi", 2, 0) != 0) {
            GTEST_SKIP() << "no user extended attributes on this file system";
        }
        ASSERT_EQ(setxattr(m_path.c_str(), "user.empty", "", 0, 0), 0);
        const std::string big(100, 'b');
        ASSERT_EQ(setxattr(m_path.c_str(), "user.big", big.data(), big.size(), 0), 0);
    }

    TempDir m_dir;
    std::string m_path;
};

TEST_F(Xattrs, ReadsRequestedAttributesWithinTheSizeLimit) {
    const std::string names = R"("xattrs":["user.small","user.big","user.missing","user.empty"])";
    // The limit of 10 bytes lets the 2-byte and the empty value through and drops the 100-byte
    // one; the missing name is left out without an error. Values are base64 ("hi" is aGk=) and
    // come out sorted by name, not in the order requested.
    auto limited = runHash({{m_path, 4}}, R"(,"motw":{)" + names + R"(,"max_bytes":10})");
    EXPECT_EQ(limited[0].text["motw"], R"({"user.empty":"","user.small":"aGk="})");
    EXPECT_EQ(limited[0].keys.back(), "motw");

    // Without "max_bytes" only the empty value passes, so the default limit behaves as 0.
    auto defaults = runHash({{m_path, 4}}, R"(,"motw":{)" + names + "}");
    EXPECT_EQ(defaults[0].text["motw"], R"({"user.empty":""})");

    // The limit is inclusive: a value of exactly 100 bytes passes a limit of 100.
    auto all = runHash({{m_path, 4}}, R"(,"motw":{)" + names + R"(,"max_bytes":100})");
    std::string bigValue;
    // Base64 turns 3 bytes into 4 characters: 33 groups cover 99 of the 100 bytes, and the last
    // one becomes "Yg==" with its padding.
    for (int i = 0; i < 33; ++i) {
        bigValue += "YmJi"; // "bbb"
    }
    bigValue += "Yg==";
    EXPECT_EQ(all[0].text["motw"],
              R"({"user.big":")" + bigValue + R"(","user.empty":"","user.small":"aGk="})");

    // When no requested attribute exists, the key is dropped altogether instead of holding an
    // empty object.
    auto none = runHash({{m_path, 4}}, R"(,"motw":{"xattrs":["user.missing"],"max_bytes":10})");
    EXPECT_FALSE(none[0].text.contains("motw"));
    auto absent = runHash({{m_path, 4}});
    EXPECT_FALSE(absent[0].text.contains("motw"));
}

TEST(Hash, ThrottlePausesEachItem) {
    TempDir dir;
    std::vector<Item> items;
    for (int i = 0; i < 4; ++i) {
        items.push_back({dir.write("f" + std::to_string(i), "x"), 1});
    }
    Line paced;
    // A duty of 0 is raised to 0.01 and so still makes progress. There is one pause per item,
    // hence 4 sections whichever worker took them.
    runHash(items, R"(,"duty_cycle":0,"workers":2)", &paced);
    EXPECT_EQ(paced.text["sections"], "4");
    Line full;
    // 2 is lowered to 1, which means full speed: no pause is taken and nothing is counted, not
    // even busy time.
    runHash(items, R"(,"duty_cycle":2)", &full);
    EXPECT_EQ(full.text["sections"], "0");
    EXPECT_EQ(full.text["busy_s"], "0");
    EXPECT_EQ(full.text["slept_s"], "0");
}

TEST(Hash, Settings) {
    EXPECT_EQ(clampDuty(std::nullopt), 1.0);
    EXPECT_EQ(clampDuty(0.0), 0.01);
    EXPECT_EQ(clampDuty(-1.0), 0.01);
    EXPECT_EQ(clampDuty(0.25), 0.25);
    EXPECT_EQ(clampDuty(2.0), 1.0);

    // The arguments are the wanted workers and the number of items. The result is at least 1, at
    // most 64 and no more than there are items, except that no items still gives 1.
    EXPECT_EQ(hashWorkerCount(4, 0), 1);
    EXPECT_EQ(hashWorkerCount(4, 2), 2);
    EXPECT_EQ(hashWorkerCount(100, 1000), 64);
    EXPECT_GE(hashWorkerCount(0, 1000), 1);
    EXPECT_EQ(hashWorkerCount(-1, 1), 1);

    // Largest first, with equal sizes in request order: the 9s at 1 and 4, the 5s at 0 and 2, then
    // the 0 at 3.
    EXPECT_EQ(hashOrder({{"a", 5}, {"b", 9}, {"c", 5}, {"d", 0}, {"e", 9}}),
              (std::vector<size_t>{1, 4, 0, 2, 3}));

    // Only the last dot of the file name counts and the case is kept. A leading dot, a trailing
    // dot or a dot in a directory name gives no suffix.
    EXPECT_EQ(pythonSuffix("/x/a.b.ZIP"), ".ZIP");
    EXPECT_EQ(pythonSuffix("/x/.zip"), "");
    EXPECT_EQ(pythonSuffix("/x/name."), "");
    EXPECT_EQ(pythonSuffix("/x.d/name"), "");
    EXPECT_EQ(pythonSuffix("data.zip"), ".zip");
}

TEST(Hash, ClosedOutputEndsTheRunWithStatusOne) {
    // By default SIGPIPE would kill the test process at the first write; ignored, it lets the
    // write fail with an error that the run can report.
    std::signal(SIGPIPE, SIG_IGN);
    TempDir dir;
    std::vector<Item> items;
    for (int i = 0; i < 2000; ++i) {
        items.push_back({dir.write("f" + std::to_string(i), "content"), 7});
    }
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
    close(fds[0]);
    const std::string errPath = dir / "err";
    const int errFd = open(errPath.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    std::string error;
    auto request = parseRequest(hashRequest(items, R"(,"workers":4)"), error);
    ASSERT_TRUE(request) << error;
    // The qualifier is needed: inside this namespace the plain name finds the test helper above,
    // which hides the function under test.
    EXPECT_EQ(trawlex::runHash(*request, fds[1], errFd), 1);
    close(fds[1]);
    close(errFd);
    // Four workers share the broken output, yet the message must appear exactly once.
    EXPECT_EQ(testing::readFile(errPath), "write result: broken pipe\n");
}

// A clock that only moves when told to (and by the length of every sleep).
class ManualClock : public Clock {
public:
    int64_t now() override { return m_now; }
    void sleep(int64_t nanos, StopFlag&) override {
        m_sleeps.push_back(nanos);
        // Sleeping moves the time on, so slept time comes out right whether it is taken from the
        // request or from two clock readings.
        m_now += nanos;
    }
    void advance(int64_t nanos) { m_now += nanos; }
    const std::vector<int64_t>& sleeps() const { return m_sleeps; }

private:
    int64_t m_now = 1000;
    std::vector<int64_t> m_sleeps;
};

struct PaceCase {
    std::string name;
    double duty;
    int64_t busy;
    std::optional<int64_t> sleep; // nothing: no pause at all
    // GoogleTest finds this by argument-dependent lookup and prints the case name in place of raw
    // bytes.
    friend void PrintTo(const PaceCase& c, std::ostream* os) { *os << c.name; }
};

class ThrottlePace : public ::testing::TestWithParam<PaceCase> {};

TEST_P(ThrottlePace, SleepsBusyTimesTheIdleShare) {
    ManualClock clock;
    StopFlag stop;
    Throttle throttle(GetParam().duty, clock, stop);
    const int64_t start = clock.now();
    clock.advance(GetParam().busy);
    throttle.pace(start);
    if (!GetParam().sleep) {
        EXPECT_TRUE(clock.sleeps().empty());
        EXPECT_EQ(throttle.sections(), 0);
        EXPECT_EQ(throttle.busyNanos(), 0);
        return;
    }
    EXPECT_EQ(clock.sleeps(), std::vector<int64_t>{*GetParam().sleep});
    EXPECT_EQ(throttle.busyNanos(), GetParam().busy);
    EXPECT_EQ(throttle.sleptNanos(), *GetParam().sleep);
    EXPECT_EQ(throttle.sections(), 1);
}

constexpr int64_t kSecond = 1000000000;

INSTANTIATE_TEST_SUITE_P(Cases, ThrottlePace,
                         ::testing::Values(PaceCase{"quarter_duty_sleeps_three_times_the_work",
                                                    0.25, kSecond, 3 * kSecond},
                                           PaceCase{"half_duty", 0.5, 2 * kSecond, 2 * kSecond},
                                           PaceCase{"lowest_duty", 0.01, 10000000, 990000000},
                                           PaceCase{"no_work_no_sleep", 0.5, 0, 0},
                                           PaceCase{"full_duty_never_pauses", 1.0, kSecond,
                                                    std::nullopt}),
                         [](const auto& info) { return info.param.name; });

TEST(Throttle, SystemSleepEndsWhenTheRunStops) {
    StopFlag stop;
    // Shared with the thread because that is detached: the promise must live until set_value has
    // returned, even if the test has already moved on.
    auto woke = std::make_shared<std::promise<void>>();
    std::future<void> done = woke->get_future();
    std::thread([&stop, woke] {
        systemClock().sleep(3600 * kSecond, stop);
        woke->set_value();
    }).detach();
    // This may run before or after the thread has begun its hour-long sleep; the sleep must end
    // early in both cases.
    stop.raise();
    // Waiting on a future with a bound turns a sleep that never wakes into a failure after 30 s;
    // joining the thread would hang for an hour.
    EXPECT_EQ(done.wait_for(std::chrono::seconds(30)), std::future_status::ready);
}

// Every reading is a second after the last, so each item seems to take a second of work; all
// pauses but the first wait for the run's stop flag (10 s at most) and record whether it ended
// them.
class SteppingClock : public Clock {
public:
    // fetch_add hands each caller a different reading, so two readings by one worker are at least
    // a second apart, and further apart if others read in between.
    int64_t now() override { return m_now.fetch_add(kSecond); }
    void sleep(int64_t, StopFlag& stop) override {
        // fetch_sub returns the value before the subtraction: the first caller sees 1 and passes,
        // later ones see 0 or less and wait. That one free pause lets an item finish and its write
        // fail.
        if (m_free.fetch_sub(1) > 0 || m_gaveUp) {
            return; // once a pause outlived its bound the test has failed: end quickly
        }
        // Waits before taking the mutex, so that several workers can be paused at the same time.
        const bool stopped = stop.waitFor(10 * kSecond);
        m_gaveUp = m_gaveUp || !stopped;
        std::lock_guard lock(m_mutex);
        m_blocking.push_back(stopped);
    }
    std::vector<bool> blocking() {
        std::lock_guard lock(m_mutex);
        return m_blocking;
    }

private:
    std::atomic<int64_t> m_now{0};
    std::atomic<int> m_free{1};
    std::atomic<bool> m_gaveUp{false};
    std::mutex m_mutex;
    std::vector<bool> m_blocking;
};

TEST(Hash, WriteFailureStopsSleepingWorkersAndStartsNoMoreItems) {
    TempDir dir;
    std::vector<Item> items;
    for (int i = 0; i < 50; ++i) {
        items.push_back({dir.write("f" + std::to_string(i), "x"), 1});
    }
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
    close(fds[0]); // nobody reads: the first line written fails
    const std::string errPath = dir / "err";
    const int errFd = open(errPath.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    std::string error;
    // The duty must be below 1, as at full duty the throttle would never call the clock's sleep.
    auto request = parseRequest(hashRequest(items, R"(,"workers":3,"duty_cycle":0.5)"), error);
    ASSERT_TRUE(request) << error;
    SteppingClock clock;
    std::signal(SIGPIPE, SIG_IGN);
    EXPECT_EQ(trawlex::runHash(*request, fds[1], errFd, clock), 1);
    close(fds[1]);
    close(errFd);
    EXPECT_EQ(testing::readFile(errPath), "write result: broken pipe\n");
    const std::vector<bool> blocking = clock.blocking();
    // Only items already under way when the write failed; each of their pauses was cut short.
    EXPECT_LE(blocking.size(), 3u);
    for (const bool stopped : blocking) {
        EXPECT_TRUE(stopped);
    }
}

// The first pause ends at once; later ones wait until the reader has seen a line (10 s at most)
// and record whether it had.
class StreamProbe : public Clock {
public:
    // Time stands still, so the measured work is 0; the throttle still calls sleep, with a length
    // of 0.
    int64_t now() override { return 0; }
    void sleep(int64_t, StopFlag&) override {
        std::unique_lock lock(m_mutex);
        if (m_first) {
            m_first = false;
            return;
        }
        // wait_for releases the mutex while waiting, so lineRead can get in, and returns the
        // predicate's value: true even if the line was read before the wait began, false on
        // timeout.
        m_sawLine.push_back(
            m_cv.wait_for(lock, std::chrono::seconds(10), [&] { return m_lineRead; }));
    }
    void lineRead() {
        {
            // The flag is set under the mutex so that it cannot change between a waiter's check
            // and its going to sleep, where the notification would be lost.
            std::lock_guard lock(m_mutex);
            m_lineRead = true;
        }
        m_cv.notify_all();
    }
    std::vector<bool> sawLine() {
        std::lock_guard lock(m_mutex);
        return m_sawLine;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_first = true;
    bool m_lineRead = false;
    std::vector<bool> m_sawLine;
};

TEST(Hash, ALineIsWrittenAsSoonAsItIsDone) {
    TempDir dir;
    const std::vector<Item> items = {{dir.write("a", "a"), 1}, {dir.write("b", "b"), 1}};
    std::string error;
    auto request = parseRequest(hashRequest(items, R"(,"workers":2,"duty_cycle":0.5)"), error);
    ASSERT_TRUE(request) << error;
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
    StreamProbe probe;
    std::string out;
    // Has to read while the run is in progress, since the second pause ends early only once this
    // thread has seen a newline.
    std::thread reader([&] {
        char chunk[4096];
        ssize_t n = 0;
        while ((n = read(fds[0], chunk, sizeof chunk)) > 0) {
            out.append(chunk, static_cast<size_t>(n));
            if (out.find('\n') != std::string::npos) {
                probe.lineRead();
            }
        }
    });
    // The second item's pause waits for the first item's line: it must be out by then.
    EXPECT_EQ(trawlex::runHash(*request, fds[1], fds[1], probe), 0);
    // Closing the write end is what gives the reader its end of file; joining first would wait for
    // ever.
    close(fds[1]);
    reader.join();
    close(fds[0]);
    // Two items make two pauses and the first is not recorded, which leaves one entry.
    EXPECT_EQ(probe.sawLine(), std::vector<bool>{true});
    EXPECT_EQ(testing::splitLines(out).size(), 3u) << out;
}

TEST(Hash, ItemsStartLargestFirst) {
    TempDir dir;
    std::vector<Item> items;
    for (const int64_t size : {5, 9, 5, 0, 9, 1 << 21}) {
        items.push_back({dir.write("f" + std::to_string(items.size()),
                                   std::string(static_cast<size_t>(size), 'x')),
                         size});
    }
    // One worker: lines come out in the order the items were started.
    const auto run = testing::runRequest(hashRequest(items, R"(,"workers":1)"));
    std::vector<int64_t> order;
    for (const Line& line : decode(run.out)) {
        order.push_back(line.index);
    }
    // The 2 MiB file (index 5) comes first, then the 9s, the 5s and the empty file, with ties in
    // request order. The closing -1 is the summary line.
    EXPECT_EQ(order, (std::vector<int64_t>{5, 1, 4, 0, 2, 3, -1}));
}

// Counts the workers inside a pause at once. Pauses happen inside the small-file gate; each
// waits until nine workers are pausing together, or gives up after `patience`.
class GateProbe : public Clock {
public:
    explicit GateProbe(std::chrono::milliseconds patience)
        : m_patience(patience) {}
    int64_t now() override { return 0; }
    void sleep(int64_t, StopFlag&) override {
        std::unique_lock lock(m_mutex);
        // Counted before waiting, so the ninth worker to arrive satisfies the condition for all
        // those already inside.
        m_max = std::max(m_max, ++m_inside);
        m_cv.notify_all();
        // Tests the highest count and not the current one: once nine have met, no later pause has
        // to wait.
        m_cv.wait_for(lock, m_patience, [&] { return m_max >= 9; });
        --m_inside;
    }
    int max() {
        std::lock_guard lock(m_mutex);
        return m_max;
    }

private:
    std::chrono::milliseconds m_patience;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    int m_inside = 0;
    int m_max = 0;
};

struct GateCase {
    std::string name;
    size_t itemSize;
    int items;
    std::chrono::milliseconds patience;
    bool gated; // at most 8 at once, else all 12 workers may be inside together
    friend void PrintTo(const GateCase& c, std::ostream* os) { *os << c.name; }
};

class SmallFileGate : public ::testing::TestWithParam<GateCase> {};

TEST_P(SmallFileGate, LimitsSmallItemsOnly) {
    TempDir dir;
    std::vector<Item> items;
    for (int i = 0; i < GetParam().items; ++i) {
        const std::string path = dir / ("f" + std::to_string(i));
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        // Gives the file its size without writing any data; it reads as zeros.
        ASSERT_EQ(ftruncate(fd, static_cast<off_t>(GetParam().itemSize)), 0);
        close(fd);
        items.push_back({path, static_cast<int64_t>(GetParam().itemSize)});
    }
    std::string error;
    auto request = parseRequest(hashRequest(items, R"(,"workers":12,"duty_cycle":0.5)"), error);
    ASSERT_TRUE(request) << error;
    GateProbe probe(GetParam().patience);
    // A memory file takes any amount of output without a reader, where a full pipe could block the
    // workers.
    const auto out = memfd_create("out", MFD_CLOEXEC);
    EXPECT_EQ(trawlex::runHash(*request, out, out, probe), 0);
    close(out);
    if (GetParam().gated) {
        EXPECT_LE(probe.max(), 8);
        // Without a lower bound, a run that handled items one at a time would also pass the limit
        // of 8.
        EXPECT_GE(probe.max(), 2);
    } else {
        EXPECT_GE(probe.max(), 9);
    }
}

// Small items wait out their patience in every pause: 24 items, 8 at a time, take about three
// rounds of 300 ms. Large items can wait up to 20 s but go on as soon as the ninth worker arrives,
// which 12 workers and 12 items make possible.
INSTANTIATE_TEST_SUITE_P(Cases, SmallFileGate,
                         ::testing::Values(GateCase{"small_items_at_most_eight", 100, 24,
                                                    std::chrono::milliseconds(300), true},
                                           GateCase{"large_items_pass_freely", kMiB, 12,
                                                    std::chrono::seconds(20), false}),
                         [](const auto& info) { return info.param.name; });

} // namespace
} // namespace trawlex
