"""Runs the agent as the app does (own folder as working directory, --port, token in the
environment) and talks to it over loopback HTTP; also a stub of the service for uploads."""

import http.client
import json
import os
import secrets
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

TESTS_DIR = os.path.dirname(os.path.abspath(__file__))
SOURCE_AGENT_DIR = os.path.dirname(TESTS_DIR)
FAKE_TRAWLEX = os.path.join(TESTS_DIR, "fake_trawlex.py")
# Generous bounds for waiting on processes; nothing measures how long things take.
WAIT_S = 60
_EMPTY = object()


def bin_dir():
    return os.environ.get("OSTREL_BIN_DIR", "")


def agent_dir():
    """The laid-out copy under bin/ when CTest runs us, else the sources."""
    laid_out = os.path.join(bin_dir(), "ostrel_agents")
    if bin_dir() and os.path.isfile(os.path.join(laid_out, "agent_main.py")):
        return laid_out
    return SOURCE_AGENT_DIR


def real_trawlex():
    """bin/trawlex when it is built and answers its protocol (walk and hash), else None."""
    path = os.path.join(bin_dir(), "trawlex") if bin_dir() else ""
    if not (path and os.access(path, os.X_OK)):
        return None
    probes = {b"{}": '"candidates"', b'{"hash": []}': '"done":true'}
    for request, expected in probes.items():
        try:
            done = subprocess.run([path], input=request, capture_output=True, timeout=WAIT_S)
        except (OSError, subprocess.TimeoutExpired):
            return None
        if expected not in done.stdout.decode("utf-8", "replace").replace(" ", ""):
            return None
    return path


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_until(predicate, what):
    deadline = time.monotonic() + WAIT_S
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(0.05)
    raise AssertionError(f"gave up waiting for {what}")


class Reply:
    def __init__(self, status, body):
        self.status = status
        self.body = body
        try:
            self.json = json.loads(body)
        except ValueError:
            self.json = None


class Agent:
    """One agent process. `env` entries override the inherited environment (None removes)."""

    def __init__(self, env=None, trawlex=FAKE_TRAWLEX):
        self.token = secrets.token_hex(32)
        self.port = free_port()
        self.home = tempfile.mkdtemp(prefix="agent-home-")
        full_env = dict(os.environ)
        full_env.update({"OSTREL_AGENT_TOKEN": self.token, "HOME": self.home, "PYTHONUNBUFFERED": "1"})
        full_env.pop("OSTREL_API_BASE_URL", None)
        full_env.pop("OSTREL_APP_RESOURCES", None)
        if trawlex:
            full_env["OSTREL_TRAWLEX"] = trawlex
        for key, value in (env or {}).items():
            if value is None:
                full_env.pop(key, None)
            else:
                full_env[key] = value
        self.env = full_env
        self._spawn()

    def _spawn(self):
        self.stdout = tempfile.TemporaryFile()
        self.stderr = tempfile.TemporaryFile()
        self.proc = subprocess.Popen(
            [sys.executable, "agent_main.py", "--port", str(self.port)],
            cwd=agent_dir(), env=self.env, stdout=self.stdout, stderr=self.stderr,
        )

    def wait_healthy(self):
        def healthy():
            if self.proc.poll() is not None:
                raise AssertionError(f"agent exited with {self.proc.returncode}: {self.stderr_text()}")
            try:
                return self.get("/health").status == 200
            except OSError:
                return False

        for attempt in range(3):
            try:
                wait_until(healthy, "the agent to answer /health")
                return self
            except AssertionError:
                # Other test runs on this machine pick ports too; a lost race is retried.
                if attempt == 2 or "cannot listen" not in self.stderr_text():
                    raise
                self.stdout.close()
                self.stderr.close()
                self.port = free_port()
                self._spawn()
        return self

    def request(self, method, path, body=None, token=True, headers=None, raw=None, timeout=WAIT_S):
        conn = http.client.HTTPConnection("127.0.0.1", self.port, timeout=timeout)
        try:
            all_headers = dict(headers or {})
            if token is True:
                all_headers["X-Agent-Token"] = self.token
            elif isinstance(token, str):
                all_headers["X-Agent-Token"] = token
            data = raw
            if body is not None:
                data = json.dumps(body).encode()
            if data is not None:
                all_headers["Content-Type"] = "application/json"
            conn.request(method, path, body=data, headers=all_headers)
            reply = conn.getresponse()
            return Reply(reply.status, reply.read().decode("utf-8"))
        finally:
            conn.close()

    def get(self, path, **kw):
        return self.request("GET", path, **kw)

    def post(self, path, body=_EMPTY, **kw):
        if body is _EMPTY:
            body = None if "raw" in kw else {}
        return self.request("POST", path, body=body, **kw)

    def analyse_async(self, body):
        """Starts POST /analysis in a thread; `.result()` gives its Reply."""
        box = {}

        def run():
            try:
                box["reply"] = self.post("/analysis", body)
            except Exception as exc:  # surfaced by result()
                box["error"] = exc

        thread = threading.Thread(target=run, daemon=True)
        thread.start()

        class Pending:
            @staticmethod
            def result():
                thread.join(WAIT_S)
                if "error" in box:
                    raise box["error"]
                if "reply" not in box:
                    raise AssertionError("/analysis did not answer")
                return box["reply"]

        return Pending()

    def wait_status(self, status):
        return wait_until(lambda: self.get("/health").json["status"] == status, f"health status {status}")

    def stdout_text(self):
        self.stdout.seek(0)
        return self.stdout.read().decode("utf-8", "replace")

    def stderr_text(self):
        self.stderr.seek(0)
        return self.stderr.read().decode("utf-8", "replace")

    def stop(self):
        if self.proc.poll() is None:
            try:
                self.post("/shutdown", timeout=5)
            except OSError:
                pass
            try:
                self.proc.wait(WAIT_S)
            except subprocess.TimeoutExpired:
                self.proc.send_signal(signal.SIGKILL)
                self.proc.wait()
        self.stdout.close()
        self.stderr.close()
        shutil.rmtree(self.home, ignore_errors=True)


def make_tree(root, files):
    """Writes {relative path: bytes} under root; returns {absolute path: bytes}."""
    written = {}
    for rel, data in files.items():
        path = os.path.join(root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
        written[path] = data
    return written


def markers_in_order(text, markers):
    """The markers that are missing or out of order in text (empty when all fine)."""
    problems, position = [], 0
    for marker in markers:
        found = text.find(marker, position)
        if found < 0:
            problems.append(marker)
        else:
            position = found + len(marker)
    return problems


def numbers_on(text, marker):
    """name=integer pairs of the last line that holds marker."""
    lines = [line for line in text.splitlines() if marker in line]
    if not lines:
        return {}
    pairs = {}
    for word in lines[-1].split():
        name, sep, value = word.partition("=")
        if sep and value.lstrip("-").isdigit():
            pairs[name] = int(value)
    return pairs


class StubService:
    """Records every request; answers with `status` (and `location` for redirects)."""

    def __init__(self, status=201, location=None):
        self.requests = []
        self.status = status
        self.location = location
        stub = self

        class Handler(BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def _any(self):
                length = int(self.headers.get("Content-Length") or 0)
                body = self.rfile.read(length) if length else b""
                stub.requests.append({"method": self.command, "path": self.path,
                                      "headers": {k.lower(): v for k, v in self.headers.items()}, "body": body})
                payload = json.dumps({"message": "stored"} if stub.status < 300 else {"message": "stub says no"}).encode()
                self.send_response(stub.status)
                if stub.location:
                    self.send_header("Location", stub.location)
                self.send_header("Content-Type", "application/json")
                self.send_header("Content-Length", str(len(payload)))
                self.end_headers()
                self.wfile.write(payload)

            do_GET = do_POST = _any

        self.server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.base = f"http://127.0.0.1:{self.server.server_address[1]}/api/v1"
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def close(self):
        self.server.shutdown()
        self.server.server_close()
