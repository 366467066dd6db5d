/*
 * Runs the directory walker over real trees and checks which files it lists, with what sizes and
 * stamps, and what it reports as errors or counts as skipped. The walk helper queues the roots,
 * lets the workers run into a collecting sink and returns the raw JSON text with the walker's
 * result; listed then parses that text and checks the candidate count against it. A few tests go
 * through testing::runRequest instead, to pin down the response text.
 */
#include "trawlex/tests/test_support.h"
#include "trawlex/walker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <map>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

namespace trawlex {
namespace {

using testing::TempDir;

// A candidate as the response shows it.
struct Listed {
    std::string path;
    int64_t size = 0;
    double newest = 0;
};

// What a walk gave: the candidates' text as the workers passed it on, and the rest.
struct Walked {
    std::string text;
    WalkResult result;
    const std::vector<WalkError>& errors() const { return result.errors; }
};

// Keeps what the workers pass on.
class Collect : public CandidateSink {
public:
    // Several workers may call this at once, so the append is locked. Emptying the caller's string
    // keeps objects already taken from being passed on again if the string is filled further.
    bool put(std::string& text) override {
        std::lock_guard lock(m_mutex);
        m_text += text;
        text.clear();
        return true;
    }
    std::string m_text;

private:
    std::mutex m_mutex;
};

Walked run(Walker& walker, int workers) {
    Collect sink;
    walker.run(workers, sink);
    return {sink.m_text, walker.take()};
}

Walked walk(const WalkRequest& request) {
    Walker walker(request);
    for (const std::string& root : request.roots) {
        walker.start(root);
    }
    return run(walker, walkWorkers(request.workers));
}

// The candidates of a walk, read back from their JSON text.
std::vector<Listed> listed(const Walked& walked) {
    // Every object comes with a comma in front.
    const std::string text = "[" + (walked.text.empty() ? "" : walked.text.substr(1)) + "]";
    // The parser owns the memory that the array and its strings refer to, so it has to outlive the
    // loop, and each path is copied out.
    simdjson::dom::parser parser;
    simdjson::dom::array array;
    EXPECT_EQ(parser.parse(text).get(array), simdjson::SUCCESS) << text;
    std::vector<Listed> out;
    for (simdjson::dom::object object : array) {
        Listed c;
        c.path = std::string(std::string_view(object["path"]));
        c.size = int64_t(object["size"]);
        double newest = 0;
        // Without stamps the member is missing and the lookup gives an error, which leaves 0 in
        // place.
        if (object["newest"].get(newest) == simdjson::SUCCESS) {
            c.newest = newest;
        }
        out.push_back(std::move(c));
    }
    EXPECT_EQ(static_cast<int64_t>(out.size()), walked.result.candidateCount);
    return out;
}

// A path listed twice ends up as one entry, so a test that expects duplicates has to count
// listed() instead.
std::map<std::string, int64_t> bySize(const Walked& walked) {
    std::map<std::string, int64_t> out;
    for (const Listed& c : listed(walked)) {
        out[c.path] = c.size;
    }
    return out;
}

// bind creates the entry in the file system, and it stays there after the descriptor is closed. An
// ASSERT in this helper ends only the helper, not the SetUp that called it.
void makeSocket(const std::string& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), sizeof addr.sun_path);
    path.copy(addr.sun_path, path.size());
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    close(fd);
}

// A tree with one of everything a directory can hold.
class WalkTree : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir.write("a.txt", "12345");
        m_dir.write("sub/deep/b.bin", std::string(300, 'x'));
        m_dir.write("sub/empty.dat", "");
        m_dir.write("sub/\x01weird<&>.txt", "w");
        // Neither 0xFF nor 0xFE can occur in UTF-8, so this name has to be repaired before it can
        // go into JSON.
        m_dir.write(std::string("bad\xff\xfename.txt"), "zz");
        m_dir.mkdir("emptydir");
        ASSERT_EQ(symlink((m_dir / "a.txt").c_str(), (m_dir / "link-file").c_str()), 0);
        ASSERT_EQ(symlink(m_dir.path().c_str(), (m_dir / "sub/link-up").c_str()), 0);
        ASSERT_EQ(symlink((m_dir / "loop2").c_str(), (m_dir / "loop1").c_str()), 0);
        ASSERT_EQ(symlink((m_dir / "loop1").c_str(), (m_dir / "loop2").c_str()), 0);
        ASSERT_EQ(symlink((m_dir / "nowhere").c_str(), (m_dir / "dangling").c_str()), 0);
        ASSERT_EQ(mkfifo((m_dir / "fifo").c_str(), 0600), 0);
        makeSocket(m_dir / "sock");
    }

    TempDir m_dir;
};

TEST_F(WalkTree, ListsRegularFilesAndCountsOtherEntries) {
    WalkRequest request;
    request.roots = {m_dir.path()};
    const Walked result = walk(request);
    const std::map<std::string, int64_t> expected = {
        {m_dir / "a.txt", 5},
        {m_dir / "sub/deep/b.bin", 300},
        {m_dir / "sub/empty.dat", 0},
        {m_dir / "sub/\x01weird<&>.txt", 1},
        {m_dir / "bad\xef\xbf\xbd\xef\xbf\xbdname.txt", 2}, // as written: U+FFFD per odd byte
    };
    EXPECT_EQ(bySize(result), expected);
    EXPECT_TRUE(result.errors().empty());
    EXPECT_EQ(result.result.skipped, 2); // the pipe and the socket; links count nothing
}

TEST_F(WalkTree, ResponseIsCompactJsonWithReplacedBytes) {
    const auto run =
        testing::runRequest(R"({"roots":[)" + testing::quoted(m_dir / "sub/deep") + R"(,)" +
                            testing::quoted(m_dir / "bad\xff\xfename.txt") + "]}");
    // A request cannot name the odd file: its bytes read as U+FFFD, a name that does not exist.
    EXPECT_EQ(run.status, 0);
    // A root that does not exist is reported inside the response, and the exit status stays 0.
    EXPECT_NE(run.out.find("\"message\":\"Path does not exist\""), std::string::npos) << run.out;

    const std::string deep = m_dir / "sub/deep";
    const auto ok = testing::runRequest(R"({"roots":[)" + testing::quoted(deep) + "]}");
    EXPECT_EQ(ok.status, 0);
    EXPECT_EQ(ok.out, "{\"candidates\":[{\"path\":" + testing::quoted(deep + "/b.bin") +
                          ",\"size\":300}],\"errors\":[],\"skipped\":0,\"error\":null}\n");

    const auto odd = testing::runRequest(R"({"roots":[)" + testing::quoted(m_dir.path()) +
                                         R"(],"included_extensions":["txt"]})");
    EXPECT_NE(odd.out.find("bad\\ufffd\\ufffdname.txt"), std::string::npos) << odd.out;
    EXPECT_NE(odd.out.find("\\u0001weird\\u003c\\u0026\\u003e.txt"), std::string::npos) << odd.out;
}

TEST_F(WalkTree, RootForms) {
    WalkRequest request;
    // link-file is dropped without a candidate, an error or a skip. dangling and missing give the
    // two errors, since a root link is resolved. The pipe is listed with size 0, though inside a
    // walked directory it would only count as skipped.
    request.roots = {m_dir / "a.txt",    m_dir / "fifo",    m_dir / "link-file",
                     m_dir / "dangling", m_dir / "missing", m_dir / "sub/deep/../deep/"};
    const Walked result = walk(request);
    // A file root is listed even when it is not a regular file; a link to a file is ignored.
    const std::map<std::string, int64_t> expected = {
        {m_dir / "a.txt", 5},
        {m_dir / "fifo", 0},
        {m_dir / "sub/deep/../deep/b.bin", 300}, // segments kept as given, no doubled "/"
    };
    EXPECT_EQ(bySize(result), expected);
    ASSERT_EQ(result.errors().size(), 2u);
    for (const WalkError& error : result.errors()) {
        EXPECT_EQ(error.message, "Path does not exist");
    }
    EXPECT_EQ(result.result.skipped, 0);
}

TEST_F(WalkTree, LinkedDirectoryRootIsWalked) {
    ASSERT_EQ(symlink((m_dir / "sub").c_str(), (m_dir / "sublink").c_str()), 0);
    WalkRequest request;
    request.roots = {m_dir / "sublink"};
    const Walked result = walk(request);
    // These are deep/b.bin, empty.dat and the oddly named file; link-up inside the directory is
    // still not followed.
    EXPECT_EQ(listed(result).size(), 3u);
}

// "link/.." is the parent of the link's target, not the directory holding the link: a listed
// path must name the file that was measured, so joins never clean ".." away lexically.
class WalkThroughLink : public ::testing::TestWithParam<std::string> {};

TEST_P(WalkThroughLink, EveryListedPathNamesTheMeasuredFile) {
    TempDir dir;
    dir.write("real/deep/x.txt", "twelve bytes");
    dir.write("real/other.bin", std::string(7, 'o'));
    // Cleaning "link/../deep" as text would give this directory, while the system resolves link to
    // real/deep first and arrives at real/deep. The three files have 12, 7 and 18 bytes, so a
    // mix-up also shows in the size check.
    dir.write("deep/decoy.txt", "not under the root");
    ASSERT_EQ(symlink("real/deep", (dir / "link").c_str()), 0);
    WalkRequest request;
    request.roots = {dir / GetParam()};
    const Walked result = walk(request);
    ASSERT_FALSE(listed(result).empty());
    EXPECT_TRUE(result.errors().empty());
    for (const Listed& c : listed(result)) {
        EXPECT_TRUE(c.path.starts_with(dir / GetParam())) << c.path;
        struct stat st {};
        ASSERT_EQ(lstat(c.path.c_str(), &st), 0) << c.path;
        EXPECT_EQ(st.st_size, c.size) << c.path;
        EXPECT_EQ(c.path.find("decoy"), std::string::npos) << c.path;
    }
}

INSTANTIATE_TEST_SUITE_P(Roots, WalkThroughLink,
                         ::testing::Values("link/..", "link/../", "link/../deep", "link/./.."));

struct FilterCase {
    // Becomes part of the test's name, so it may hold only letters, digits and underscores.
    std::string name;
    std::vector<std::string> excludedExt;
    std::vector<std::string> includedExt;
    std::vector<std::string> excludedDirs;
    std::vector<std::string> expected; // relative paths listed
    int64_t skipped;                   // seen but not listed (pruned directories are not seen)
};

class WalkFilters : public ::testing::TestWithParam<FilterCase> {};

// Listed and skipped files add up to the files outside pruned directories. With no pruning and two
// extensions included, 2 of the 13 are listed and 11 skipped.
TEST_P(WalkFilters, PruneAndFilter) {
    TempDir dir;
    const std::vector<std::string> files = {"keep.txt",
                                            "archive.TAR.GZ",
                                            ".bashrc",
                                            "noext",
                                            "trailing.",
                                            "x.tmp",
                                            "node_modules/a.js",
                                            "Node_Modules/b.js",
                                            "src/node_modules/c.js",
                                            "Library/Caches/d.db",
                                            "home/library/caches/e.db",
                                            "Library/CachesX/f.db",
                                            "caches/g.db"};
    for (const auto& f : files) {
        dir.write(f, "x");
    }
    WalkRequest request;
    request.roots = {dir.path()};
    request.excludedExtensions = GetParam().excludedExt;
    request.includedExtensions = GetParam().includedExt;
    request.excludedDirectories = GetParam().excludedDirs;
    const Walked result = walk(request);
    std::vector<std::string> relative;
    for (const Listed& c : listed(result)) {
        relative.push_back(c.path.substr(dir.path().size() + 1));
    }
    // Workers pass candidates on in no fixed order.
    std::sort(relative.begin(), relative.end());
    std::vector<std::string> expected = GetParam().expected;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(relative, expected);
    EXPECT_EQ(result.result.skipped, GetParam().skipped);
}

// A plain name prunes only on an exact match, so Node_Modules stays. A path such as library/caches
// ignores case but compares whole segments at the end of a directory's path: Library/Caches and
// home/library/caches go, while Library/CachesX and a caches directory without library above it
// stay.
const std::vector<std::string> kAllButPruned = {
    "keep.txt",          "archive.TAR.GZ",       ".bashrc",    "noext", "trailing.", "x.tmp",
    "Node_Modules/b.js", "Library/CachesX/f.db", "caches/g.db"};

INSTANTIATE_TEST_SUITE_P(
    Cases, WalkFilters,
    ::testing::Values(
        FilterCase{"dirs_by_name_and_suffix",
                   {},
                   {},
                   {"node_modules", "/Library/Caches/"},
                   kAllButPruned,
                   0},
        FilterCase{
            "backslash_suffix", {}, {}, {"node_modules", "\\library\\caches"}, kAllButPruned, 0},
        FilterCase{"dotted_extension_never_matches",
                   {".tmp"},
                   {},
                   {"node_modules", "Library/Caches", "Node_Modules"},
                   {"keep.txt", "archive.TAR.GZ", ".bashrc", "noext", "trailing.", "x.tmp",
                    "Library/CachesX/f.db", "caches/g.db"},
                   0},
        FilterCase{"excluded_extensions_ignore_case",
                   {"TMP", "gz", "BASHRC", ""},
                   {},
                   {"node_modules", "Node_Modules", "Library", "library", "caches"},
                   {"keep.txt"},
                   5},
        FilterCase{
            "included_extensions", {}, {"GZ", "txt"}, {}, {"keep.txt", "archive.TAR.GZ"}, 11},
        FilterCase{"included_then_excluded",
                   {"txt"},
                   {"txt", "db"},
                   {"Library", "home"},
                   {"caches/g.db"},
                   9}),
    [](const auto& info) { return info.param.name; });

TEST(Walk, NonAsciiNamesCompareWithoutALocale) {
    // The C locale is set so that a match on these names cannot come from locale-based case rules.
    std::setlocale(LC_ALL, "C");
    TempDir dir;
    dir.write("x.\xc3\x84\xc3\x96", "x");          // x.ÄÖ
    dir.write("Library/Cach\xc3\x89s/z.bin", "z"); // Library/CachÉs
    dir.write("y.txt", "y");
    WalkRequest request;
    request.roots = {dir.path()};
    request.excludedExtensions = {"\xc3\xa4\xc3\xb6"};       // äö
    request.excludedDirectories = {"library/cach\xc3\xa9s"}; // library/cachés
    const Walked result = walk(request);
    EXPECT_EQ(bySize(result), (std::map<std::string, int64_t>{{dir / "y.txt", 1}}));
    // The file with the excluded extension is counted; the one in the pruned directory was never
    // seen.
    EXPECT_EQ(result.result.skipped, 1);
}

TEST(Walk, ExtensionRules) {
    EXPECT_EQ(walkExtension("archive.TAR.GZ"), "gz");
    EXPECT_EQ(walkExtension(".bashrc"), "bashrc");
    EXPECT_EQ(walkExtension("trailing."), "");
    EXPECT_EQ(walkExtension("noext"), "");
}

// Outer separators are cut first. What still contains one becomes a suffix, in lower case with
// forward slashes; the rest are names, and an entry of separators only is dropped.
TEST(Walk, SplitExcludedDirs) {
    const ExcludedDirs dirs =
        splitExcludedDirs({"node_modules", "/Library/Caches/", "\\Win\\Temp\\", "///", "", ".git"});
    EXPECT_EQ(dirs.names, (TextSet{"node_modules", ".git"}));
    EXPECT_EQ(dirs.suffixes, (std::vector<std::string>{"library/caches", "win/temp"}));
}

class WalkLimit : public ::testing::TestWithParam<int> {};

// With 200 files and up to 64 workers, the limit must hold exactly, neither exceeded by a race nor
// missed.
TEST_P(WalkLimit, FileLimitIsExactUnderConcurrency) {
    TempDir dir;
    for (int d = 0; d < 20; ++d) {
        for (int f = 0; f < 10; ++f) {
            dir.write("d" + std::to_string(d) + "/f" + std::to_string(f), "x");
        }
    }
    WalkRequest request;
    request.roots = {dir.path()};
    request.maxFiles = 10;
    request.workers = GetParam();
    const Walked result = walk(request);
    EXPECT_EQ(listed(result).size(), 10u);
    // Directories not yet read when the limit was hit are never listed; what was seen but not
    // listed is skipped.
    EXPECT_GE(result.result.skipped, 0);
    EXPECT_LE(result.result.skipped, 190);
}

INSTANTIATE_TEST_SUITE_P(Workers, WalkLimit, ::testing::Values(1, 2, 8, 64));

TEST(Walk, FileLimitSurplusCountsAsSkipped) {
    TempDir dir;
    for (int f = 0; f < 50; ++f) {
        dir.write("f" + std::to_string(f), "x");
    }
    WalkRequest request;
    request.roots = {dir.path()};
    request.maxFiles = 10;
    const Walked result = walk(request);
    EXPECT_EQ(listed(result).size(), 10u);
    // All 50 files lie in one directory, which is read to its end after the limit is reached, so
    // the surplus is exactly 40.
    EXPECT_EQ(result.result.skipped, 40);
}

TEST(Walk, SizeLimit) {
    TempDir dir;
    dir.write("small", std::string(10, 'x'));
    dir.write("exact", std::string(100, 'x'));
    dir.write("large", std::string(101, 'x'));
    WalkRequest request;
    request.roots = {dir.path()};
    request.maxSizeBytes = 100;
    const Walked limited = walk(request);
    EXPECT_EQ(listed(limited).size(), 2u);
    // The limit itself is allowed: 100 bytes pass and 101 are skipped.
    EXPECT_EQ(limited.result.skipped, 1);
    // 0 means no limit.
    request.maxSizeBytes = 0;
    EXPECT_EQ(listed(walk(request)).size(), 3u);
}

TEST(Walk, NewestIsTheLaterOfChangeAndModification) {
    TempDir dir;
    const std::string future = dir.write("future", "x");
    const std::string past = dir.write("past", "x");
    const timespec ahead[2] = {{0, UTIME_OMIT}, {4102444800, 500000000}}; // 2100-01-01
    // Setting the modification time back moves the change time to now, so for this file the change
    // time is the later one; for the other file it is the modification time in 2100.
    const timespec behind[2] = {{0, UTIME_OMIT}, {1000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, future.c_str(), ahead, 0), 0);
    ASSERT_EQ(utimensat(AT_FDCWD, past.c_str(), behind, 0), 0);
    // Read after utimensat, because that call itself updates the change time.
    struct stat st {};
    ASSERT_EQ(stat(past.c_str(), &st), 0);

    WalkRequest request;
    request.roots = {dir.path()};
    request.stamps = true;
    const Walked result = walk(request);
    ASSERT_EQ(listed(result).size(), 2u);
    for (const Listed& c : listed(result)) {
        if (c.path == future) {
            EXPECT_EQ(c.newest, 4102444800.5);
        } else {
            EXPECT_EQ(c.newest, st.st_ctim.tv_sec + st.st_ctim.tv_nsec / 1e9);
        }
    }
    const auto run =
        testing::runRequest(R"({"roots":[)" + testing::quoted(future) + R"(],"stamps":true})");
    EXPECT_NE(run.out.find("\"size\":1,\"newest\":4102444800.5}"), std::string::npos) << run.out;
}

TEST(Walk, DirectoryThatVanishesIsReportedAndTheWalkGoesOn) {
    TempDir dir;
    dir.write("stay/file", "x");
    const std::string gone = dir.mkdir("gone");
    WalkRequest request;
    Walker walker(request);
    walker.start(dir / "stay");
    walker.start(gone); // queued now, removed before the workers read it
    ASSERT_EQ(rmdir(gone.c_str()), 0);
    const Walked result = run(walker, 2);
    EXPECT_EQ(listed(result).size(), 1u);
    ASSERT_EQ(result.errors().size(), 1u);
    EXPECT_EQ(result.errors()[0].path, gone);
    // The message differs from the "Path does not exist" of a root already missing at start,
    // because here the failure comes when a worker opens the directory.
    EXPECT_EQ(result.errors()[0].message, "open " + gone + ": no such file or directory");
}

// Root reads every directory through two capabilities; without them (in the calling thread,
// and so in the workers it starts) it meets permission errors as anyone else does.
bool dropReadAnyDirectory() {
    // Version 3 of this interface splits the capabilities over two 32-bit words, and pid 0 means
    // the calling thread.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (syscall(SYS_capget, &header, data) != 0) {
        return false;
    }
    for (const int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) {
        // cap / 32 picks the word and cap % 32 the bit: CAP_DAC_OVERRIDE is 1, so it clears mask
        // 0x2 in data[0]. Starting from what capget read leaves the other capabilities as they
        // were.
        data[cap / 32].effective &= ~(1u << (cap % 32));
    }
    return syscall(SYS_capset, &header, data) == 0;
}

TEST(Walk, UnreadableDirectory) {
    TempDir dir;
    dir.write("locked/inner", "x");
    ASSERT_EQ(chmod((dir / "locked").c_str(), 0), 0);
    WalkRequest request;
    request.roots = {dir.path()};
    Walked result;
    bool dropped = false;
    // Capabilities belong to a thread, so dropping them in a short-lived one leaves the rest of
    // the tests with theirs. join makes sure dropped and result are set before they are read.
    std::thread([&] {
        dropped = dropReadAnyDirectory();
        if (dropped) {
            result = walk(request);
        }
    }).join();
    ASSERT_TRUE(dropped);
    ASSERT_EQ(result.errors().size(), 1u);
    EXPECT_EQ(result.errors()[0].message, "open " + (dir / "locked") + ": permission denied");
}

TEST(Walk, DeepTreeWithManyWorkers) {
    TempDir dir;
    std::string rel;
    // Each directory holds 3 files and at most one subdirectory, so 64 workers have little to
    // share out, and the walk must not end while a directory still being read can add another.
    for (int depth = 0; depth < 40; ++depth) {
        rel += "d" + std::to_string(depth) + "/";
        for (int f = 0; f < 3; ++f) {
            dir.write(rel + "f" + std::to_string(f), "x");
        }
    }
    WalkRequest request;
    request.roots = {dir.path(), dir.path()}; // a root given twice is walked twice
    request.workers = 64;
    const Walked result = walk(request);
    // 40 levels with 3 files make 120, and both roots count.
    EXPECT_EQ(listed(result).size(), 240u);
}

} // namespace
} // namespace trawlex
