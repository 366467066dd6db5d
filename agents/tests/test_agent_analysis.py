"""Analyses end to end: real files, trawlex (fake and, once built, real), markers, busy, cancel."""

import hashlib
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest

from agent_fixture import (FAKE_TRAWLEX, SOURCE_AGENT_DIR, Agent, StubService, agent_dir, bin_dir, make_tree,
                           markers_in_order, numbers_on, real_trawlex, wait_until)

sys.path.insert(0, SOURCE_AGENT_DIR)
import agent_trawlex  # noqa: E402

FIXTURE = {
    "a.txt": b"hello\n",
    "empty.dat": b"",
    "nested/deeper/b.bin": bytes(range(256)) * 5000,  # crosses trawlex's 1 MiB read buffer
    "nested/c.json": b'{"x": "<&>"}',
    "spaced name/\u00e9t\u00e9 <1>.txt": b"summer",
}

MARKERS = [
    "request.analysis start",
    "analysis.collect_phase start",
    "scan.yara start",
    "scan.yara done",
    "scan.clamav start",
    "scan.clamav done",
    "scan.embedded_domains start",
    "scan.embedded_domains done",
    "file_hash.discover start",
    "file_hash.discover done",
    "file_hash.hash start",
    "file_hash.hash_progress",
    "file_hash.hash done",
    "scan.enqueue_upload",
    "analysis done",
]


# Analyses only count once the service has them: the ones that should complete go to a stub.
_SERVICE = None


def setUpModule():
    global _SERVICE
    _SERVICE = StubService()


def tearDownModule():
    _SERVICE.close()


def uploaded(body):
    return dict(body, access_token="test-access", api_base_url=_SERVICE.base)


def trawlex_variants():
    variants = {"fake": FAKE_TRAWLEX}
    real = real_trawlex()
    if real:
        variants["real"] = real
    return variants


def _alive(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    # A zombie is dead for our purpose.
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().split(") ", 1)[1][0] != "Z"
    except OSError:
        return False


class AnalysisResultTest(unittest.TestCase):
    def test_real_trawlex_takes_part(self):
        if not bin_dir():
            self.skipTest("run outside the build (no OSTREL_BIN_DIR): only the fake trawlex takes part")
        self.assertIsNotNone(real_trawlex(), f"{bin_dir()}/trawlex is missing or does not answer its protocol")

    def test_hashes_match_an_independent_computation(self):
        for name, trawlex in trawlex_variants().items():
            with self.subTest(trawlex=name), tempfile.TemporaryDirectory() as root:
                files = make_tree(root, FIXTURE)
                agent = Agent(trawlex=trawlex).wait_healthy()
                try:
                    reply = agent.post("/analysis", uploaded({"scan": {"paths": [root]}, "analysis_id": "a-1"}))
                    self.assertEqual(reply.status, 200, reply.body)
                    result = reply.json
                    self.assertEqual(result["analysis_id"], "a-1")
                    self.assertEqual(result["status"], "completed")
                    self.assertEqual(result["collection_errors"], [])
                    scan = result["scan_result"]
                    got = {h["path"]: h["sha256"] for h in scan["file_hashes"]}
                    expected = {p: hashlib.sha256(d).hexdigest() for p, d in files.items()}
                    self.assertEqual(got, expected)
                    sizes = {h["path"]: h["size_bytes"] for h in scan["file_hashes"]}
                    self.assertEqual(sizes, {p: len(d) for p, d in files.items()})
                    self.assertEqual(scan["scanned_files"], len(files))
                    self.assertEqual(scan["total_bytes"], sum(len(d) for d in files.values()))
                    self.assertEqual(sorted(result["observables"]["file_hashes"]), sorted(set(expected.values())))
                    for entry in scan["file_hashes"]:
                        self.assertRegex(entry.get("modified_at", ""), r"^\d{4}-\d\d-\d\dT")

                    out = agent.stdout_text()
                    self.assertEqual(markers_in_order(out, MARKERS), [])
                    discovered = numbers_on(out, "file_hash.discover done")
                    self.assertEqual(discovered["candidates"], len(files))
                    self.assertEqual(discovered["bytes"], scan["total_bytes"])
                    progress = numbers_on(out, "file_hash.hash_progress")
                    self.assertEqual(progress["processed_bytes"], progress["total_bytes"])
                    self.assertEqual(progress["total_bytes"], scan["total_bytes"])
                    self.assertEqual(agent.stderr_text(), "")
                finally:
                    agent.stop()

    def test_missing_roots_are_reported_not_fatal(self):
        with tempfile.TemporaryDirectory() as root:
            make_tree(root, {"ok.txt": b"ok"})
            present, missing = os.path.join(root, "ok.txt"), os.path.join(root, "missing")
            for name, trawlex in trawlex_variants().items():
                with self.subTest(trawlex=name):
                    agent = Agent(trawlex=trawlex).wait_healthy()
                    try:
                        result = agent.post("/analysis", uploaded({"scan": {"paths": [present, missing]}})).json
                        self.assertEqual(result["status"], "completed")
                        scan = result["scan_result"]
                        self.assertEqual([h["path"] for h in scan["file_hashes"]], [present])
                        self.assertEqual([e["path"] for e in scan["errors"]], [missing])
                        self.assertTrue(scan["errors"][0]["message"])
                    finally:
                        agent.stop()

    def test_default_scope_is_home_without_caches(self):
        for name, trawlex in trawlex_variants().items():
            with self.subTest(trawlex=name), tempfile.TemporaryDirectory() as tmp:
                log_path = os.path.join(tmp, "requests.log")
                agent = Agent(trawlex=trawlex, env={"FAKE_TRAWLEX_LOG": log_path}).wait_healthy()
                try:
                    make_tree(agent.home, {"doc.txt": b"doc", ".cache/big.bin": b"cache", "sub/.cache/x": b"x",
                                           "notes/todo.md": b"todo"})
                    result = agent.post("/analysis", uploaded({"scan": {"paths": ["", "  "]}})).json
                    self.assertEqual(result["status"], "completed")
                    paths = sorted(os.path.relpath(h["path"], agent.home) for h in result["scan_result"]["file_hashes"])
                    self.assertEqual(paths, ["doc.txt", os.path.join("notes", "todo.md")])
                    if name == "fake":
                        with open(log_path) as f:
                            walk = json.loads(f.readline())
                        self.assertEqual(walk["roots"], [agent.home])
                        self.assertIn(".cache", walk["excluded_directories"])
                finally:
                    agent.stop()

    def test_trawlex_failures_give_an_error_result(self):
        cases = {
            "walk fails": ({"FAKE_TRAWLEX_FAIL": "walk"}, FAKE_TRAWLEX, "trawlex walk failed: simulated fatal failure"),
            "hash fails": ({"FAKE_TRAWLEX_FAIL": "hash"}, FAKE_TRAWLEX, "trawlex hash failed: simulated fatal failure"),
            "not found": ({}, "/nonexistent/trawlex", "trawlex not found"),
        }
        with tempfile.TemporaryDirectory() as root:
            make_tree(root, {"a.txt": b"a"})
            for label, (env, trawlex, message) in cases.items():
                with self.subTest(case=label):
                    agent = Agent(trawlex=trawlex, env=env).wait_healthy()
                    try:
                        if label == "not found":
                            caps = agent.get("/health").json["capabilities"]
                            self.assertIs(caps["full_analysis"]["available"], False)
                        reply = agent.post("/analysis", {"scan": {"paths": [root]}})
                        self.assertEqual(reply.status, 200)
                        self.assertEqual(reply.json["status"], "error")
                        self.assertIn(message, reply.json["collection_errors"][0]["message"])
                        self.assertIn(message, agent.stderr_text())
                        health = agent.get("/health").json
                        self.assertEqual(health["status"], "idle")
                        self.assertIn(message, health["last_error"])
                    finally:
                        agent.stop()


class BusyAndCancelTest(unittest.TestCase):
    """A slowed trawlex keeps the analysis running long enough to poke at it."""

    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.root = os.path.join(self.tmp.name, "tree")
        make_tree(self.root, {f"f{i:03}.txt": b"x" * i for i in range(200)})
        self.pidfile = os.path.join(self.tmp.name, "trawlex.pid")
        self.agent = Agent(env={"FAKE_TRAWLEX_HASH_DELAY_S": "0.5", "FAKE_TRAWLEX_PIDFILE": self.pidfile})
        self.agent.wait_healthy()

    def tearDown(self):
        self.agent.stop()
        self.tmp.cleanup()

    def _start_hashing(self):
        """Starts a long analysis; returns (pending answer, pid of the hashing trawlex)."""
        pending = self.agent.analyse_async({"scan": {"paths": [self.root]}, "analysis_id": "long-1"})
        pid = wait_until(lambda: _read_int(self.pidfile + ".hash"), "trawlex to start hashing")
        return pending, pid

    def test_busy_agent_answers_409_and_keeps_health_and_cancel_responsive(self):
        pending, _ = self._start_hashing()
        self.assertEqual(self.agent.get("/health").json["status"], "scanning")
        second = self.agent.post("/analysis", {"scan": {"paths": [self.root]}})
        self.assertEqual(second.status, 409)
        self.assertEqual(second.json["error"], "busy")
        self.assertTrue(second.json["message"])
        cancel = self.agent.post("/scan/cancel")
        self.assertIs(cancel.json["cancelled"], True)
        self.assertEqual(cancel.json["analysis_id"], "long-1")
        self.assertEqual(pending.result().json["status"], "cancelled")

    def test_cancel_stops_trawlex_and_answers_the_analysis_as_cancelled(self):
        pending, pid = self._start_hashing()
        self.assertTrue(_alive(pid))
        cancel = self.agent.post("/scan/cancel")
        self.assertEqual(cancel.status, 200)
        self.assertIs(cancel.json["cancelled"], True)
        reply = pending.result()
        self.assertEqual(reply.status, 200)
        result = reply.json
        self.assertEqual(result["status"], "cancelled")
        self.assertEqual(result["analysis_id"], "long-1")
        self.assertEqual(result["scan_result"]["status"], "cancelled")
        self.assertLess(result["scan_result"]["scanned_files"], 200)
        wait_until(lambda: not _alive(pid), "trawlex to be gone")
        self.assertNotIn("analysis done", self.agent.stdout_text())
        self.assertEqual(self.agent.get("/health").json["status"], "idle")
        # The agent takes the next analysis normally.
        self.assertIs(self.agent.post("/scan/cancel").json["cancelled"], False)
        with tempfile.TemporaryDirectory() as small:
            make_tree(small, {"one.txt": b"1"})
            self.assertEqual(self.agent.post("/analysis", uploaded({"scan": {"paths": [small]}})).json["status"], "completed")

    def test_stopping_the_agent_mid_analysis_leaves_no_trawlex_behind(self):
        for how in ("shutdown", "sigterm"):
            with self.subTest(how=how):
                if how == "sigterm":  # a fresh agent for the second way of stopping
                    self.tearDown()
                    self.setUp()
                _, pid = self._start_hashing()
                if how == "shutdown":
                    self.assertEqual(self.agent.post("/shutdown").status, 200)
                else:
                    self.agent.proc.send_signal(signal.SIGTERM)
                self.assertEqual(self.agent.proc.wait(60), 0)
                wait_until(lambda: not _alive(pid), "trawlex to be gone")


# Starts the agent (argv[2:]) as its child with a pipe on its stdin, writes the agent's pid to
# argv[1], closes that pipe on a "close" line, and otherwise waits to be killed.
_PARENT = """
import os, subprocess, sys, time
pidfile, args = sys.argv[1], sys.argv[2:]
agent = subprocess.Popen(args, stdin=subprocess.PIPE)
with open(pidfile + ".tmp", "w") as f:
    f.write(str(agent.pid))
os.rename(pidfile + ".tmp", pidfile)
for line in sys.stdin:
    if line.strip() == "close":
        agent.stdin.close()
time.sleep(3600)
"""


class _ChildOf:
    """The agent started by the parent process, seen through its pid."""

    def __init__(self, pid):
        self.pid = pid
        self.returncode = None

    def poll(self):
        return None if _alive(self.pid) else 0


class AgentUnderParent(Agent):
    """The agent as the child of a separate parent process (the app's place)."""

    def _spawn(self):
        self.stdout = tempfile.TemporaryFile()
        self.stderr = tempfile.TemporaryFile()
        pidfile = os.path.join(self.home, "agent.pid")
        if os.path.exists(pidfile):
            os.remove(pidfile)
        self.parent = subprocess.Popen(
            [sys.executable, "-c", _PARENT, pidfile, sys.executable, "agent_main.py", "--port", str(self.port)],
            cwd=agent_dir(), env=self.env, stdin=subprocess.PIPE, stdout=self.stdout, stderr=self.stderr,
        )
        self.proc = _ChildOf(wait_until(lambda: _read_int(pidfile), "the parent to start the agent"))

    def stop(self):
        if self.parent.poll() is None:
            self.parent.kill()
            self.parent.wait()
        self.parent.stdin.close()
        if _alive(self.proc.pid):
            os.kill(self.proc.pid, signal.SIGKILL)
        self.stdout.close()
        self.stderr.close()
        shutil.rmtree(self.home, ignore_errors=True)


class ParentGoneTest(unittest.TestCase):
    """An app that dies without stopping its agent (a crash, kill -9) must not leave the agent or
    its trawlex running."""

    def test_agent_and_trawlex_end_with_their_parent(self):
        cases = {
            "parent killed": ({}, "kill"),
            "parent killed, stdin watched": ({"OSTREL_AGENT_EXIT_ON_STDIN_EOF": "1"}, "kill"),
            "stdin closed": ({"OSTREL_AGENT_EXIT_ON_STDIN_EOF": "1"}, "close"),
        }
        for name, (env, how) in cases.items():
            with self.subTest(name), tempfile.TemporaryDirectory() as tmp:
                root = os.path.join(tmp, "tree")
                make_tree(root, {f"f{i:03}.txt": b"x" * i for i in range(200)})
                pidfile = os.path.join(tmp, "trawlex.pid")
                agent = AgentUnderParent(env=dict(env, FAKE_TRAWLEX_HASH_DELAY_S="0.5",
                                                  FAKE_TRAWLEX_PIDFILE=pidfile))
                try:
                    agent.wait_healthy()
                    agent.analyse_async({"scan": {"paths": [root]}, "analysis_id": "orphan-1"})
                    trawlex = wait_until(lambda: _read_int(pidfile + ".hash"), "trawlex to start hashing")
                    if how == "kill":
                        agent.parent.kill()
                        agent.parent.wait()
                    else:
                        agent.parent.stdin.write(b"close\n")
                        agent.parent.stdin.flush()
                    wait_until(lambda: not _alive(agent.proc.pid), "the agent to end")
                    wait_until(lambda: not _alive(trawlex), "trawlex to end")
                finally:
                    agent.stop()

    def test_a_closed_stdin_is_ignored_unless_asked(self):
        with tempfile.TemporaryDirectory():
            agent = AgentUnderParent()
            try:
                agent.wait_healthy()
                agent.parent.stdin.write(b"close\n")
                agent.parent.stdin.flush()
                # Health still answers after the pipe closed (a terminal or a test runner may
                # give the agent a closed stdin).
                for _ in range(5):
                    self.assertEqual(agent.get("/health").status, 200)
            finally:
                agent.stop()


class TrawlexLookupTest(unittest.TestCase):
    def test_lookup_order(self):
        with tempfile.TemporaryDirectory() as tmp:
            app = os.path.join(tmp, "app")
            script_dir = os.path.join(app, "ostrel_agents")
            os.makedirs(script_dir)

            def place(path, executable=True):
                os.makedirs(os.path.dirname(path), exist_ok=True)
                shutil.copy(FAKE_TRAWLEX, path)
                os.chmod(path, 0o755 if executable else 0o644)
                return path

            beside_script = place(os.path.join(app, "trawlex"))
            resources = os.path.join(tmp, "res", "inner")
            in_resources = place(os.path.join(resources, "trawlex"))
            above_resources = place(os.path.join(tmp, "res2", "trawlex"))
            not_executable = place(os.path.join(tmp, "plain", "trawlex"), executable=False)
            cases = {
                "override wins": ({"OSTREL_TRAWLEX": above_resources, "OSTREL_APP_RESOURCES": resources}, above_resources),
                "a wrong override does not fall back": ({"OSTREL_TRAWLEX": os.path.join(tmp, "nope")}, None),
                "a non-executable override is refused": ({"OSTREL_TRAWLEX": not_executable}, None),
                "inside the resources folder": ({"OSTREL_APP_RESOURCES": resources}, in_resources),
                "beside the resources folder": ({"OSTREL_APP_RESOURCES": os.path.join(tmp, "res2", "x")}, above_resources),
                "beside the agent folder": ({}, beside_script),
                "blank variables are ignored": ({"OSTREL_TRAWLEX": " ", "OSTREL_APP_RESOURCES": ""}, beside_script),
            }
            for label, (env, expected) in cases.items():
                with self.subTest(case=label):
                    self.assertEqual(agent_trawlex.locate(env, script_dir), expected)
            os.remove(beside_script)
            self.assertIsNone(agent_trawlex.locate({}, script_dir))

    def test_the_laid_out_agent_finds_the_built_trawlex_by_itself(self):
        if not bin_dir():
            self.skipTest("run outside the build (no OSTREL_BIN_DIR)")
        self.assertEqual(agent_dir(), os.path.join(bin_dir(), "ostrel_agents"), "the build did not lay out the agent")
        agent = Agent(trawlex=None, env={"OSTREL_TRAWLEX": None}).wait_healthy()
        try:
            self.assertIs(agent.get("/health").json["capabilities"]["full_analysis"]["available"], True)
            with tempfile.TemporaryDirectory() as root:
                files = make_tree(root, {"x.txt": b"x"})
                result = agent.post("/analysis", {"scan": {"paths": [root]}}).json
            self.assertEqual({h["path"]: h["sha256"] for h in result["scan_result"]["file_hashes"]},
                             {p: hashlib.sha256(d).hexdigest() for p, d in files.items()})
        finally:
            agent.stop()


def _read_int(path):
    try:
        with open(path) as f:
            return int(f.read().strip() or 0)
    except (OSError, ValueError):
        return 0


if __name__ == "__main__":
    unittest.main()
