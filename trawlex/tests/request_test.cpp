/*
 * Tests how a JSON request is read, routed to a mode and answered. parseRequest and modeOf are
 * checked directly, runRequest gives the status and output of a run inside the test process, and
 * runProcess starts the real executable through a shell to cover its streams and exit status. The
 * later tests make output or thread starts fail and check for status 1 and, where output can be
 * written, an error response as the last line. The thread start hook outlives a single run, so the
 * test that sets it must also clear it.
 */
#include "trawlex/request.h"
#include "trawlex/tasks.h"
#include "trawlex/tests/test_support.h"
#include "trawlex/trawlex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>

namespace trawlex {
namespace {

using testing::runRequest;
using testing::TempDir;

struct ModeCase {
    std::string request;
    Mode mode;
};

class RequestMode : public ::testing::TestWithParam<ModeCase> {};

// A hash list wins over sniff_paths, and a walk is what remains. A key counts when it holds a
// list, even an empty one, while null counts as absent, so a null hash beside an empty sniff_paths
// selects sniffing.
TEST_P(RequestMode, SelectedByTheRequestAlone) {
    std::string error;
    const auto request = parseRequest(GetParam().request, error);
    ASSERT_TRUE(request) << error;
    EXPECT_EQ(modeOf(*request), GetParam().mode);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RequestMode,
    ::testing::Values(ModeCase{"{}", Mode::Walk}, ModeCase{"null", Mode::Walk},
                      ModeCase{R"({"hash":[]})", Mode::Hash},
                      ModeCase{R"({"hash":[],"sniff_paths":["/x"]})", Mode::Hash},
                      ModeCase{R"({"hash":null,"sniff_paths":[]})", Mode::Sniff},
                      ModeCase{R"({"sniff_paths":null,"roots":["/"]})", Mode::Walk},
                      ModeCase{R"({"roots":["/"],"unknown":{"deep":[1,2]}})", Mode::Walk}));

TEST(Request, DecodesEveryKey) {
    std::string error;
    const auto request = parseRequest(
        R"({"roots":["/a","/b"],"excluded_extensions":["TMP"],"included_extensions":["exe"],
            "excluded_directories":["node_modules"],"max_size_bytes":100,"max_files":-1,
            "workers":3,"stamps":true,"md5":true,"duty_cycle":0.5,
            "hash":[{"path":"/x","size":12},null],
            "motw":{"xattrs":["user.a"],"streams":["Zone.Identifier"],"max_bytes":64}})",
        error);
    ASSERT_TRUE(request) << error;
    EXPECT_EQ(request->roots, (std::vector<std::string>{"/a", "/b"}));
    EXPECT_EQ(request->excludedExtensions, std::vector<std::string>{"TMP"});
    EXPECT_EQ(request->maxSizeBytes, 100);
    EXPECT_EQ(request->maxFiles, -1);
    EXPECT_EQ(request->workers, 3);
    EXPECT_TRUE(request->stamps);
    EXPECT_TRUE(request->md5);
    EXPECT_EQ(request->dutyCycle, 0.5);
    ASSERT_EQ(request->hash->size(), 2u);
    EXPECT_EQ((*request->hash)[0].path, "/x");
    EXPECT_EQ((*request->hash)[0].size, 12);
    // The null item keeps its place in the list as an entry with an empty path, so positions still
    // match those in the request.
    EXPECT_EQ((*request->hash)[1].path, "");
    ASSERT_TRUE(request->motw);
    EXPECT_EQ(request->motw->xattrs, std::vector<std::string>{"user.a"});
    EXPECT_EQ(request->motw->maxBytes, 64);
}

class BadRequest : public ::testing::TestWithParam<std::string> {};

TEST_P(BadRequest, FailsWithParseRequestAndStatusOne) {
    const auto run = runRequest(GetParam());
    EXPECT_EQ(run.status, 1);
    // With position 0, rfind can match only at the start, so this is a prefix check. The parser's
    // own wording after the prefix is left open; below, only the closing characters are pinned.
    EXPECT_EQ(
        run.out.rfind(R"({"candidates":[],"errors":[],"skipped":0,"error":"parse request: )", 0),
        0u)
        << run.out;
    EXPECT_TRUE(run.out.ends_with("\"}\n")) << run.out;
}

// Besides broken syntax, these cover wrong shapes and number forms. An integer key takes neither
// 1.5 nor 1e3, although the latter is a whole number, and 18446744073709551615 is 2^64 - 1, too
// large for a signed 64-bit value.
INSTANTIATE_TEST_SUITE_P(Cases, BadRequest,
                         ::testing::Values("", "   ", "{", "[]", "\"text\"", "42", "{} {}",
                                           R"({"roots":"/"})", R"({"roots":[1]})",
                                           R"({"workers":1.5})", R"({"workers":"4"})",
                                           R"({"max_files":1e3})",
                                           R"({"workers":18446744073709551615})",
                                           R"({"stamps":"yes"})", R"({"hash":{}})",
                                           R"({"hash":[{"path":"/x","size":"1"}]})",
                                           R"({"motw":[]})", R"({"duty_cycle":"1"})"));

TEST(Request, InvalidUtf8ReadsAsReplacementCharacter) {
    std::string error;
    // The byte 0xFF cannot occur in UTF-8. It becomes the three bytes EF BF BD, which encode
    // U+FFFD, while the rest of the path is kept.
    const auto request = parseRequest("{\"roots\":[\"/tmp/a\xff\"]}", error);
    ASSERT_TRUE(request) << error;
    EXPECT_EQ(request->roots, std::vector<std::string>{"/tmp/a\xef\xbf\xbd"});
    // Outside strings an odd byte is still a syntax error.
    EXPECT_FALSE(parseRequest("{}\xff", error));
}

struct SurrogateCase {
    std::string name;
    std::string escaped; // JSON string body as written in the request
    std::string decoded;
    friend void PrintTo(const SurrogateCase& c, std::ostream* os) { *os << c.name; }
};

class EscapedSurrogates : public ::testing::TestWithParam<SurrogateCase> {};

// Agents escape undecodable names as lone surrogates; they read as U+FFFD, as raw invalid
// bytes do, instead of voiding the whole request.
TEST_P(EscapedSurrogates, LoneHalvesReadAsReplacementCharacter) {
    std::string error;
    const auto request = parseRequest(R"({"roots":[")" + GetParam().escaped + R"("]})", error);
    ASSERT_TRUE(request) << error;
    EXPECT_EQ(request->roots, std::vector<std::string>{GetParam().decoded});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EscapedSurrogates,
    ::testing::Values(SurrogateCase{"lone_low", R"(/tmp/a\udcff)", "/tmp/a\xef\xbf\xbd"},
                      SurrogateCase{"lone_high_at_end", R"(/x\uD800)", "/x\xef\xbf\xbd"},
                      SurrogateCase{"high_then_letter", R"(\ud800\u0041b)",
                                    "\xef\xbf\xbd"
                                    "Ab"},
                      SurrogateCase{"high_then_high", R"(\ud800\ud800)",
                                    "\xef\xbf\xbd\xef\xbf\xbd"},
                      SurrogateCase{"reversed_pair", R"(\ude00\ud83d)", "\xef\xbf\xbd\xef\xbf\xbd"},
                      SurrogateCase{"valid_pair", R"(\ud83d\ude00)", "\xf0\x9f\x98\x80"},
                      SurrogateCase{"escaped_backslash", R"(\\udcff)", R"(\udcff)"},
                      SurrogateCase{"after_escaped_quote", R"(\"\udcff)", "\"\xef\xbf\xbd"}),
    [](const auto& info) { return info.param.name; });

TEST(Request, SurrogateRepairLeavesSyntaxErrorsAlone) {
    std::string error;
    EXPECT_FALSE(parseRequest(R"({"roots":["\ud800"})", error)); // unbalanced ]
    EXPECT_FALSE(parseRequest(R"({"roots":["\udzzz"]})", error));
    EXPECT_FALSE(parseRequest(R"({"roots":["\ud800\u12"]})", error));
}

struct NulCase {
    std::string name;
    std::string key;      // request key the path goes into
    std::string expected; // output, with {p} for the JSON text of the path
    friend void PrintTo(const NulCase& c, std::ostream* os) { *os << c.name; }
};

class NulInPath : public ::testing::TestWithParam<NulCase> {};

// A path cut at a NUL names another file: it must fail like a missing one, never succeed for
// the file in front of the NUL.
TEST_P(NulInPath, FailsInsteadOfNamingTheShorterPath) {
    TempDir dir;
    // The file is four bytes long, the size given in the hash request, so a path cut at the NUL
    // would find a matching file in hash mode too.
    dir.write("f1", std::string("\x7f"
                                "ELF",
                                4)); // an executable, so sniff mode would list it
    const std::string path = dir / "f1";
    // The opening quote is at index 0, so path.size() + 1 is the closing quote and the insertion
    // lands just before it. This holds while the path needs no JSON escapes. The request then
    // names f1, a NUL and .zip.
    const std::string escaped = testing::quoted(path).insert(path.size() + 1, "\\u0000.zip");
    std::string request = "{\"" + GetParam().key + "\":[";
    request += GetParam().key == "hash" ? R"({"path":)" + escaped + R"(,"size":4})" : escaped;
    request += "]}";
    const auto run = runRequest(request);
    EXPECT_EQ(run.status, 0);
    std::string expected = GetParam().expected;
    // The outer quotes are stripped because {p} also stands in the middle of a message. The sniff
    // output has no {p}, since such a path is simply not listed.
    if (const size_t at = expected.find("{p}"); at != std::string::npos) {
        expected.replace(at, 3, escaped.substr(1, escaped.size() - 2));
    }
    EXPECT_EQ(run.out, expected);
}

// The failure belongs to the path and leaves the run's status at 0: a walk lists it under errors,
// a hash run writes a line for item 0 and counts it as failed, and sniffing leaves the path out.
INSTANTIATE_TEST_SUITE_P(
    Modes, NulInPath,
    ::testing::Values(NulCase{"walk_root", "roots",
                              R"({"candidates":[],"errors":[{"path":"{p}","message":)"
                              R"("Path does not exist"}],"skipped":0,"error":null})"
                              "\n"},
                      NulCase{"hash_item", "hash",
                              R"({"i":0,"error":"lstat {p}: invalid argument"})"
                              "\n"
                              R"({"done":true,"hashed":0,"failed":1,"workers":1,"busy_s":0,)"
                              R"("slept_s":0,"sections":0})"
                              "\n"},
                      NulCase{"sniff_path", "sniff_paths",
                              R"({"executables":[],"error":null})"
                              "\n"}),
    [](const auto& info) { return info.param.name; });

// Zero and negative counts select 8 workers; larger requests stop at 64, so 500 gives 64.
TEST(Request, WorkerCountForWalkAndSniff) {
    EXPECT_EQ(walkWorkers(0), 8);
    EXPECT_EQ(walkWorkers(-3), 8);
    EXPECT_EQ(walkWorkers(1), 1);
    EXPECT_EQ(walkWorkers(64), 64);
    EXPECT_EQ(walkWorkers(500), 64);
}

// A run without work still answers in the form of its mode: walk and sniff give one object with a
// null error, hash a done line that reports one worker.
TEST(Request, EmptyRequestsOfEachMode) {
    auto walk = runRequest("{}");
    EXPECT_EQ(walk.status, 0);
    EXPECT_EQ(walk.out, "{\"candidates\":[],\"errors\":[],\"skipped\":0,\"error\":null}\n");
    auto sniff = runRequest(R"({"sniff_paths":[]})");
    EXPECT_EQ(sniff.status, 0);
    EXPECT_EQ(sniff.out, "{\"executables\":[],\"error\":null}\n");
    auto hash = runRequest(R"({"hash":[]})");
    EXPECT_EQ(hash.status, 0);
    EXPECT_EQ(hash.out, "{\"done\":true,\"hashed\":0,\"failed\":0,\"workers\":1,\"busy_s\":0,"
                        "\"slept_s\":0,\"sections\":0}\n");
}

// The real executable: standard input, standard output, exit status.
struct ProcessOutput {
    int status;
    std::string out;
    std::string err;
};

// CTest sets OSTREL_BIN_DIR; run by hand, the binary sits in ../bin next to tests/.
std::string binDir() {
    if (const char* dir = std::getenv("OSTREL_BIN_DIR")) {
        return dir;
    }
    return std::filesystem::canonical("/proc/self/exe").parent_path().parent_path() / "bin";
}

// `prefix` runs in the shell before the program starts (limits, for instance).
ProcessOutput runProcess(const std::string& input, const std::string& prefix = "") {
    testing::TempDir dir;
    testing::writeFile(dir / "in.json", input);
    // The prefix runs in the same shell, so limits it sets carry over to the program. Paths are
    // put in unquoted and must hold no spaces or shell characters. Both outputs are read back
    // while dir is still in scope.
    const std::string command = prefix + binDir() + "/trawlex < " + (dir / "in.json") + " > " +
                                (dir / "out") + " 2> " + (dir / "err");
    const int raw = std::system(command.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, testing::readFile(dir / "out"),
            testing::readFile(dir / "err")};
}

// A root that does not exist is part of a normal answer with status 0; the request that cannot be
// parsed is what gives status 1.
TEST(Process, AnswersOnStdoutWithStatus) {
    auto ok = runProcess("{}");
    EXPECT_EQ(ok.status, 0);
    EXPECT_EQ(ok.out, "{\"candidates\":[],\"errors\":[],\"skipped\":0,\"error\":null}\n");
    EXPECT_EQ(ok.err, "");

    auto bad = runProcess("{\"roots\":");
    EXPECT_EQ(bad.status, 1);
    EXPECT_TRUE(bad.out.starts_with(
        R"({"candidates":[],"errors":[],"skipped":0,"error":"parse request: )"));

    testing::TempDir dir;
    auto missing = runProcess(R"({"roots":[)" + testing::quoted(dir / "none") + "]}");
    EXPECT_EQ(missing.status, 0);
    EXPECT_EQ(missing.out,
              "{\"candidates\":[],\"errors\":[{\"path\":" + testing::quoted(dir / "none") +
                  ",\"message\":\"Path does not exist\"}],\"skipped\":0,\"error\":null}\n");
}

TEST(Process, UnwritableOutputIsFatal) {
    // /dev/full refuses every write with ENOSPC.
    const std::string walkCmd = "echo '{}' | " + binDir() + "/trawlex > /dev/full 2>/dev/null";
    // A pipeline's status is that of its last command, here the program and not echo.
    int raw = std::system(walkCmd.c_str());
    EXPECT_EQ(WEXITSTATUS(raw), 1);

    const int outFd = open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(outFd, 0);
    testing::TempDir dir;
    const std::string errPath = dir / "err";
    const int errFd = open(errPath.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    // The three runs share errFd, so their messages collect in one file in call order. The
    // comparison at the end also pins which operation failed: the hash run reports "write result",
    // the other two "encode response".
    EXPECT_EQ(runMain("{}", outFd, errFd), 1);
    EXPECT_EQ(runMain(R"({"hash":[]})", outFd, errFd), 1);
    // Candidates are written while the walk runs: the first failed write ends it.
    for (int i = 0; i < 3000; ++i) {
        dir.write("tree/d" + std::to_string(i % 30) + "/f" + std::to_string(i), "x");
    }
    EXPECT_EQ(runMain(R"({"roots":[)" + testing::quoted(dir / "tree") + "]}", outFd, errFd), 1);
    close(outFd);
    close(errFd);
    EXPECT_EQ(testing::readFile(errPath),
              "encode response: no space left on device\nwrite result: no space left on device\n"
              "encode response: no space left on device\n");
}

class ThreadStartRefused : public ::testing::TestWithParam<std::string> {};

// glibc sizes thread stacks from the stack limit: one larger than the address space makes every
// thread start fail, as a system out of threads or memory does.
TEST_P(ThreadStartRefused, EndsWithTheErrorResponse) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "ThreadSanitizer cannot lay out its memory under such a stack limit";
#endif
    testing::TempDir dir;
    const std::string a = dir.write("a", "1");
    const std::string b = dir.write("b", "2");
    std::string request = GetParam();
    for (const auto& [key, path] : {std::pair{"{a}", a}, std::pair{"{b}", b}}) {
        // Searching again from the start replaces repeated keys as well, as in the sniff request.
        // It ends because the quoted path does not contain the key.
        for (size_t at = request.find(key); at != std::string::npos; at = request.find(key)) {
            request.replace(at, 3, testing::quoted(path));
        }
    }
    // ulimit -s counts KiB: 1099511627776 is 2^40, so the soft limit asks for 2^50 bytes of stack,
    // far above the 2^47 bytes of a usual x86-64 user address space. If the shell refuses the
    // limit it exits with 77 before the program starts, which becomes a skip below.
    const auto run = runProcess(request, "ulimit -S -s 1099511627776 2>/dev/null || exit 77; ");
    if (run.status == 77) {
        GTEST_SKIP() << "the stack limit cannot be raised here";
    }
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(
        run.out.starts_with(R"({"candidates":[],"errors":[],"skipped":0,"error":"start worker: )"))
        << run.out;
    EXPECT_TRUE(run.out.ends_with("\"}\n")) << run.out;
    // A single line in total means that no hash result or partial walk output came before the
    // error response.
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1) << run.out;
}

INSTANTIATE_TEST_SUITE_P(
    Modes, ThreadStartRefused,
    ::testing::Values(
        R"({"roots":[{a},{b}],"workers":2})",
        R"({"sniff_paths":[{a},{b},{a},{b},{a},{b},{a},{b},{a},{b},{a},{b},{a},{b},{a},{b},{a},{b}],"workers":2})",
        R"({"hash":[{"path":{a},"size":1},{"path":{b},"size":1}],"workers":2})"));

struct PartialStartCase {
    std::string name;
    std::string request; // {dir} stands for a directory holding f0..f39
    friend void PrintTo(const PartialStartCase& c, std::ostream* os) { *os << c.name; }
};

class PartialThreadStart : public ::testing::TestWithParam<PartialStartCase> {};

// The first worker thread starts, the second is refused: the started one must be stopped and
// joined (neither left waiting for work nor destroyed while running) and the run answered with
// the error response.
TEST_P(PartialThreadStart, StopsTheStartedWorkersAndAnswersWithTheError) {
    TempDir dir;
    std::string paths;
    std::string items;
    // Writes one-byte files, f5 for instance into d1, and builds the path list and the hash items
    // alongside; size 1 matches the content.
    for (int i = 0; i < 40; ++i) {
        const std::string path =
            dir.write("d" + std::to_string(i % 4) + "/f" + std::to_string(i), "x");
        paths += (i ? "," : "") + testing::quoted(path);
        items +=
            (i ? "," : "") + std::string(R"({"path":)") + testing::quoted(path) + R"(,"size":1})";
    }
    std::string request = GetParam().request;
    // The replacements bring their own quotes, so the templates have none around the keys. The
    // keys differ in length, hence the size taken from the key itself.
    for (const auto& [key, text] : {std::pair{"{dir}", testing::quoted(dir.path())},
                                    std::pair{"{paths}", paths}, std::pair{"{items}", items}}) {
        if (const size_t at = request.find(key); at != std::string::npos) {
            request.replace(at, std::string_view(key).size(), text);
        }
    }
    int starts = 0;
    // Throwing on the second call imitates the error that std::thread raises when the system has
    // no thread to give. The counter is a local captured by reference, so the hook must be cleared
    // before the test returns; left in place it would also act on later runs.
    setThreadStartHook([&] {
        if (++starts == 2) {
            throw std::system_error(EAGAIN, std::generic_category());
        }
    });
    const auto run = runRequest(request);
    setThreadStartHook({});
    EXPECT_EQ(run.status, 1);
    const std::vector<std::string> lines = testing::splitLines(run.out);
    ASSERT_FALSE(lines.empty());
    // Hash lines finished by the started worker may come first; the error response is last.
    EXPECT_EQ(lines.back(), R"({"candidates":[],"errors":[],"skipped":0,)"
                            R"("error":"start worker: resource temporarily unavailable"})");
    // A done line would present the stopped hash run as complete.
    EXPECT_EQ(run.out.find("\"done\""), std::string::npos) << run.out;
}

INSTANTIATE_TEST_SUITE_P(
    Modes, PartialThreadStart,
    ::testing::Values(PartialStartCase{"walk", R"({"roots":[{dir}],"workers":4})"},
                      PartialStartCase{"sniff", R"({"sniff_paths":[{paths}],"workers":4})"},
                      PartialStartCase{"hash", R"({"hash":[{items}],"workers":4})"}),
    [](const auto& info) { return info.param.name; });

} // namespace
} // namespace trawlex
