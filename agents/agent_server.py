"""The agent's loopback HTTP interface and the state shared by its request threads."""

import ctypes
import hmac
import json
import signal
import sys
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import urlsplit

import agent_analysis
import agent_log as log
import agent_system
import agent_trawlex

MAX_BODY_BYTES = 1 << 20
# How long /scan/cancel waits for the analysis to wind down before it answers.
CANCEL_WAIT_S = 4.0

_NOT_COLLECTED = "Not collected by this agent"


def capabilities(trawlex_path):
    files = {"available": True} if trawlex_path else {"available": False, "reason": "trawlex not found"}
    missing = {"available": False, "reason": _NOT_COLLECTED}
    return {
        "desktop_agent": {"available": True, "version": agent_system.AGENT_VERSION},
        "file_hashing": dict(files),
        "device_info": True,
        "network_info": True,
        "connection_observables": dict(missing),
        "dns_cache": dict(missing),
        "browser_history": dict(missing),
        "threat_intel": dict(missing),
        "full_analysis": dict(files),
        "yara": dict(missing),
        "clamav": dict(missing),
        "external_api": dict(missing),
    }


class AgentState:
    """At most one analysis at a time, its status, and what the last one left behind."""

    def __init__(self, env):
        self.env = env
        self._lock = threading.Lock()
        self._changed = threading.Condition(self._lock)
        self._analysis = None
        self._status = "idle"
        self._last_error = None
        self._bundle = None

    def begin(self, request):
        """The new analysis, or None while another one runs."""
        with self._lock:
            if self._analysis is not None:
                return None
            analysis = agent_analysis.Analysis(
                request, agent_trawlex.locate(self.env), env=self.env, set_status=self._set_status
            )
            self._analysis = analysis
            self._status = "scanning"
            return analysis

    def _set_status(self, status):
        with self._lock:
            self._status = status

    def finish(self, analysis, result):
        with self._lock:
            if self._analysis is analysis:
                self._analysis = None
                self._status = "idle"
            errors = (result or {}).get("collection_errors") or []
            if result is None:
                self._last_error = "analysis failed unexpectedly"
            elif result.get("status") == "error" and errors:
                self._last_error = errors[0]["message"]
            else:
                self._last_error = None
            if analysis.upload_size is not None:
                self._bundle = (f"analysis-{_safe_name(analysis.analysis_id)}.json", analysis.upload_size)
            self._changed.notify_all()

    def current_id(self):
        with self._lock:
            return self._analysis.analysis_id if self._analysis else None

    def cancel(self, wait_s=CANCEL_WAIT_S):
        """True when a running analysis was stopped (waits a little for it to wind down)."""
        with self._lock:
            analysis = self._analysis
        if analysis is None or not analysis.cancel():
            return False
        with self._lock:
            self._changed.wait_for(lambda: self._analysis is not analysis, timeout=wait_s)
        return True

    def health(self):
        with self._lock:
            status, last_error = self._status, self._last_error
        return {
            "status": status,
            "last_error": last_error,
            "capabilities": capabilities(agent_trawlex.locate(self.env)),
            "agent_version": agent_system.AGENT_VERSION,
        }

    def bundle_status(self):
        with self._lock:
            bundle = self._bundle
        if bundle is None:
            return {"available": False}
        return {"available": True, "filename": bundle[0], "size_bytes": bundle[1]}


def _safe_name(text):
    return "".join(c if c.isascii() and (c.isalnum() or c in "-_") else "_" for c in text)[:80] or "analysis"


class _HttpError(Exception):
    def __init__(self, status, message, close=False):
        super().__init__(message)
        self.status = status
        self.close = close


class AgentHandler(BaseHTTPRequestHandler):
    server_version = f"OstrelAgent/{agent_system.AGENT_VERSION}"

    ROUTES = {
        "/health": ("GET", "_health"),
        "/device/info": ("GET", "_device_info"),
        "/network/info": ("GET", "_network_info"),
        "/bundle/status": ("GET", "_bundle_status"),
        "/analysis": ("POST", "_analysis"),
        "/scan/cancel": ("POST", "_cancel"),
        "/shutdown": ("POST", "_shutdown"),
    }

    def log_message(self, format, *args):
        pass  # stderr is the app's error channel; a request log would read as failures there

    def do_GET(self):
        self._dispatch("GET")

    def do_POST(self):
        self._dispatch("POST")

    def do_PUT(self):
        self._dispatch("PUT")

    def do_DELETE(self):
        self._dispatch("DELETE")

    @property
    def state(self):
        return self.server.agent_state

    def _dispatch(self, method):
        try:
            if not self._authorized():
                try:
                    self._read_body()  # an unread body would turn the answer into a reset
                except _HttpError:
                    self.close_connection = True
                raise _HttpError(401, "missing or wrong X-Agent-Token")
            body = self._read_body() if method in ("POST", "PUT") else b""
            route = self.ROUTES.get(urlsplit(self.path).path)
            if route is None:
                raise _HttpError(404, "no such endpoint")
            if route[0] != method:
                raise _HttpError(405, f"use {route[0]}")
            self._after_send = None
            status, answer = getattr(self, route[1])(body)
            self._send(status, answer)
            if self._after_send:
                self._after_send()
        except _HttpError as exc:
            if exc.close:
                self.close_connection = True
            self._send(exc.status, {"error": _REASONS.get(exc.status, "error"), "message": str(exc)})

    def _read_body(self):
        if self.headers.get("Transfer-Encoding"):
            raise _HttpError(411, "send the body with Content-Length", close=True)
        try:
            length = int(self.headers.get("Content-Length") or 0)
        except ValueError:
            raise _HttpError(400, "bad Content-Length", close=True)
        if length < 0:
            raise _HttpError(400, "bad Content-Length", close=True)
        if length > MAX_BODY_BYTES:
            raise _HttpError(413, f"request body larger than {MAX_BODY_BYTES} bytes", close=True)
        return self.rfile.read(length)

    def _authorized(self):
        given = (self.headers.get("X-Agent-Token") or "").encode("latin-1", "replace")
        return hmac.compare_digest(given, self.server.agent_token)

    def _send(self, status, answer):
        data = json.dumps(answer).encode("utf-8")
        try:
            self.send_response(status)
            self.send_header("Content-Type", "application/json; charset=utf-8")
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data)
            self.wfile.flush()
        except OSError:
            pass  # the caller gave up waiting; the work is done either way

    @staticmethod
    def _json_object(body, allow_empty):
        if not body.strip():
            if allow_empty:
                return {}
            raise _HttpError(400, "the request body must be a JSON object")
        try:
            value = json.loads(body)
        except (ValueError, UnicodeDecodeError) as exc:
            raise _HttpError(400, f"the request body is not valid JSON: {exc}")
        if not isinstance(value, dict):
            raise _HttpError(400, "the request body must be a JSON object")
        return value

    def _health(self, _body):
        return 200, self.state.health()

    def _device_info(self, _body):
        return 200, agent_system.device_info()

    def _network_info(self, _body):
        return 200, agent_system.network_info()

    def _bundle_status(self, _body):
        return 200, self.state.bundle_status()

    def _analysis(self, body):
        try:
            request = agent_analysis.AnalysisRequest(self._json_object(body, allow_empty=False))
        except agent_analysis.RequestError as exc:
            raise _HttpError(400, str(exc))
        analysis = self.state.begin(request)
        if analysis is None:
            raise _HttpError(409, "an analysis is already running")
        result = None
        try:
            result = analysis.run()
        except Exception as exc:  # a bug must not leave the agent busy forever
            log.error(f"analysis failed unexpectedly: {type(exc).__name__}: {exc}")
            raise _HttpError(500, "analysis failed unexpectedly")
        finally:
            self.state.finish(analysis, result)
        return 200, result

    def _cancel(self, body):
        self._json_object(body, allow_empty=True)
        analysis_id = self.state.current_id()
        cancelled = self.state.cancel()
        answer = {"cancelled": cancelled}
        if cancelled:
            answer["analysis_id"] = analysis_id
        return 200, answer

    def _shutdown(self, body):
        self._json_object(body, allow_empty=True)
        self._after_send = self.server.stop_soon  # answer first, then stop serving
        return 200, {"status": "stopping"}


_REASONS = {400: "bad_request", 401: "unauthorized", 404: "not_found", 405: "method_not_allowed", 409: "busy",
            411: "length_required", 413: "too_large", 500: "internal"}


class AgentServer(ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, port, token, env):
        super().__init__(("127.0.0.1", port), AgentHandler)
        self.agent_token = token.encode("utf-8")
        self.agent_state = AgentState(env)
        self._stopping = threading.Event()

    def stop_soon(self):
        """Cancels a running analysis and ends serve_forever; safe from any thread."""
        if self._stopping.is_set():
            return
        self._stopping.set()

        def stop():
            self.agent_state.cancel(wait_s=1.0)
            self.shutdown()

        threading.Thread(target=stop, daemon=True).start()


_PR_SET_PDEATHSIG = 1


def follow_parent(server, env):
    """Stops the agent when the app that started it is gone without stopping it (a crash, a
    kill -9): the kernel sends SIGTERM when the parent dies (Linux), and when the app keeps our
    stdin open for that purpose (OSTREL_AGENT_EXIT_ON_STDIN_EOF=1) its end means the same."""
    if sys.platform.startswith("linux"):
        try:
            libc = ctypes.CDLL(None, use_errno=True)
            libc.prctl(_PR_SET_PDEATHSIG, int(signal.SIGTERM), 0, 0, 0)
        except (OSError, AttributeError):
            pass
    if env.get("OSTREL_AGENT_EXIT_ON_STDIN_EOF") == "1":
        def wait_for_eof():
            try:
                while sys.stdin.buffer.read(4096):
                    pass
            except (OSError, ValueError):
                pass
            log.info("the app is gone; stopping")
            server.stop_soon()

        threading.Thread(target=wait_for_eof, daemon=True).start()


def serve(port, token, env):
    try:
        server = AgentServer(port, token, env)
    except OSError as exc:
        log.error(f"cannot listen on 127.0.0.1:{port}: {exc.strerror or exc}")
        return 1
    # The app ends the agent with SIGTERM after /shutdown; trawlex must not outlive it.
    for signum in (signal.SIGTERM, signal.SIGINT):
        signal.signal(signum, lambda *_: server.stop_soon())
    # After the handlers: the parent-death signal is the same SIGTERM.
    follow_parent(server, env)
    log.info(f"agent listening on 127.0.0.1:{port}")
    try:
        server.serve_forever(poll_interval=0.2)
    finally:
        server.server_close()
    log.info("agent stopped")
    return 0
