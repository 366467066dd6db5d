"""The agent against the real stand-in service: an analysis is filed for the signed-in user,
on the user path and on the scoped path of a scheduled run; one the service refuses is an error."""

import json
import os
import queue
import re
import subprocess
import tempfile
import threading
import unittest
import urllib.error
import urllib.request

from agent_fixture import WAIT_S, Agent, bin_dir, make_tree

EMAIL = "agent.e2e@ostrel.test"
PASSWORD = "Agent-E2e-9!"


def _call(method, url, body=None, token=None):
    headers = {"Content-Type": "application/json", "Accept-Language": "en"}
    if token:
        headers["Authorization"] = f"Bearer {token}"
    data = json.dumps(body).encode() if body is not None else None
    request = urllib.request.Request(url, data=data, headers=headers, method=method)
    try:
        with urllib.request.urlopen(request, timeout=WAIT_S) as reply:
            return reply.status, reply.read().decode()
    except urllib.error.HTTPError as exc:
        return exc.code, exc.read().decode()


def _find_row(value, analysis_id):
    """The object with this id anywhere in a decoded answer."""
    if isinstance(value, dict):
        if value.get("id") == analysis_id:
            return value
        value = list(value.values())
    if isinstance(value, list):
        for item in value:
            found = _find_row(item, analysis_id)
            if found is not None:
                return found
    return None


class StandinService:
    def __init__(self):
        exe = os.path.join(bin_dir(), "ostrel_standin")
        self.data = tempfile.TemporaryDirectory()
        self.proc = subprocess.Popen([exe, "--port", "0", "--data", self.data.name, "--echo-mail"],
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.lines = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()
        origin = self.wait_for(r"listening on (http://\S+)")
        self.origin = origin.rstrip("/")
        self.base = self.origin + "/api/v1"

    def _read(self):
        for line in self.proc.stdout:
            self.lines.put(line)

    def wait_for(self, pattern):
        while True:
            try:
                line = self.lines.get(timeout=WAIT_S)
            except queue.Empty:
                raise AssertionError(f"the stand-in never printed {pattern!r}")
            match = re.search(pattern, line)
            if match:
                return match.group(1)

    def sign_up(self):
        """Registers and activates a user; returns (access token, scope token)."""
        status, body = _call("POST", self.base + "/auth/register", {
            "email": EMAIL, "name": "Agent", "surname": "Test", "birthdate": "1990-01-01",
            "password": PASSWORD, "repeatPassword": PASSWORD})
        if status != 201:
            raise AssertionError(f"register: {status} {body}")
        link = self.wait_for(r"(http://\S+/standin/activate\?token=\w+)")
        status, body = _call("GET", link)
        if status != 200:
            raise AssertionError(f"activate: {status} {body}")
        status, body = _call("POST", self.base + "/auth/login", {"email": EMAIL, "password": PASSWORD})
        if status != 200:
            raise AssertionError(f"login: {status} {body}")
        access = json.loads(body)["backendTokens"]["accessToken"]
        status, body = _call("POST", self.base + "/auth/scoped-token/create/ANALYSIS", {}, token=access)
        if status not in (200, 201):
            raise AssertionError(f"scope token: {status} {body}")
        return access, json.loads(body)["result"]

    def close(self):
        self.proc.terminate()
        try:
            self.proc.wait(WAIT_S)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        self.proc.stdout.close()
        self.data.cleanup()


class AgentAgainstStandinTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        exe = os.path.join(bin_dir(), "ostrel_standin") if bin_dir() else ""
        if not (exe and os.access(exe, os.X_OK)):
            if os.environ.get("OSTREL_STANDIN_BUILT") == "1":
                raise AssertionError(f"{exe} is missing although the build includes the stand-in")
            raise unittest.SkipTest("no built ostrel_standin in OSTREL_BIN_DIR (the app is not part of this build)")
        cls.service = StandinService()
        try:
            cls.access, cls.scope = cls.service.sign_up()
        except Exception:
            cls.service.close()
            raise
        cls.tree = tempfile.TemporaryDirectory()
        make_tree(cls.tree.name, {"a.txt": b"alpha", "b/c.txt": b"gamma"})

    @classmethod
    def tearDownClass(cls):
        cls.service.close()
        cls.tree.cleanup()

    def _analyse(self, analysis_id, **tokens):
        agent = Agent().wait_healthy()
        try:
            body = {"scan": {"paths": [self.tree.name]}, "analysis_id": analysis_id, "device_id": "e2e-host"}
            body.update(tokens)
            reply = agent.post("/analysis", body)
            return reply, agent.stdout_text(), agent.stderr_text()
        finally:
            agent.stop()

    def _listed(self, analysis_id):
        status, body = _call("GET", self.service.base + "/analysis-state?pageSize=50", token=self.access)
        self.assertEqual(status, 200, body)
        return _find_row(json.loads(body), analysis_id)

    def test_analyses_are_filed_for_the_user(self):
        cases = {
            "signed-in user": ("e2e-user-1", "manual",
                               {"access_token": self.access, "api_base_url": self.service.base}),
            "scheduled run": ("e2e-scoped-1", "automatic",
                              {"access_token": self.scope, "scope_token": self.scope,
                               "api_base_url": self.service.base + "/scoped-analysis"}),
        }
        for label, (analysis_id, kind, tokens) in cases.items():
            with self.subTest(case=label):
                reply, out, err = self._analyse(analysis_id, **tokens)
                self.assertEqual(reply.json["status"], "completed")
                self.assertIn("request.bundle done", out)
                self.assertEqual(err, "")
                row = self._listed(analysis_id)
                self.assertIsNotNone(row, f"{analysis_id} is not listed on the service")
                self.assertEqual(row["deviceId"], "e2e-host")
                self.assertEqual(row["status"], "validating")
                self.assertEqual(row["type"], kind)
                self.assertEqual(row["scan_result"]["scanned_files"], 2)

    # The service refused the result, so the analysis is an error, not a success.
    def test_a_refused_token_is_an_error_and_nothing_is_filed(self):
        reply, out, err = self._analyse("e2e-bad-1", access_token="not-a-valid-token", api_base_url=self.service.base)
        self.assertEqual(reply.json["status"], "error")
        self.assertIn("HTTP 401", reply.json["collection_errors"][-1]["message"])
        self.assertIn("HTTP 401", err)
        self.assertNotIn("not-a-valid-token", out + err + json.dumps(reply.json))
        self.assertIsNone(self._listed("e2e-bad-1"))


if __name__ == "__main__":
    unittest.main()
