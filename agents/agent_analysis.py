"""One analysis: walk the requested roots with trawlex, hash the candidates, build the answer.

The console lines written here are what the app's progress estimate reads: the markers
("file_hash.discover done", ...) and the `name=integer` numbers on the same line.
"""

import json
import os
import threading
import time
import uuid
from datetime import datetime, timezone

import agent_log as log
import agent_system
import agent_trawlex
import agent_upload

# The default scope is the user's home without caches; names prune everywhere, paths with a
# "/" prune by suffix (trawlex's rules).
DEFAULT_EXCLUDED_DIRECTORIES = [".cache", "Library/Caches"]
# At most one progress line per interval: every line becomes an event in the app's view.
PROGRESS_INTERVAL_S = 1.0


class RequestError(ValueError):
    """The analysis request is malformed; the message says which field."""


def _optional_text(body, key):
    value = body.get(key)
    if value is None:
        return ""
    if not isinstance(value, str):
        raise RequestError(f"'{key}' must be a string")
    return value


def _text_list(scan, key):
    value = scan.get(key)
    if value is None:
        return []
    if not isinstance(value, list) or not all(isinstance(v, str) for v in value):
        raise RequestError(f"'scan.{key}' must be a list of strings")
    if any("\0" in v for v in value):
        raise RequestError(f"'scan.{key}' entries must not contain NUL characters")
    return [v for v in value if v.strip()]


class AnalysisRequest:
    def __init__(self, body):
        if not isinstance(body, dict):
            raise RequestError("the analysis request must be a JSON object")
        scan = body.get("scan")
        if scan is None:
            scan = {}
        if not isinstance(scan, dict):
            raise RequestError("'scan' must be an object")
        self.paths = _text_list(scan, "paths")
        self.excluded_extensions = _text_list(scan, "excluded_extensions")
        self.excluded_directories = _text_list(scan, "excluded_directories")
        self.analysis_id = _optional_text(body, "analysis_id").strip() or str(uuid.uuid4())
        self.user_id = _optional_text(body, "user_id")
        self.device_id = _optional_text(body, "device_id")
        self.access_token = _optional_text(body, "access_token")
        self.scope_token = _optional_text(body, "scope_token")
        self.traceparent = _optional_text(body, "traceparent")
        self.api_base_url = _optional_text(body, "api_base_url")

    def walk_request(self, home):
        if self.paths:
            roots, excluded_dirs = list(self.paths), list(self.excluded_directories)
        else:
            roots = [home]
            excluded_dirs = DEFAULT_EXCLUDED_DIRECTORIES + self.excluded_directories
        return {
            "roots": roots,
            "excluded_extensions": [e.lstrip(".") for e in self.excluded_extensions],
            "excluded_directories": excluded_dirs,
        }


def _now():
    return datetime.now(timezone.utc)


def _iso(moment):
    return moment.isoformat(timespec="milliseconds")


def _iso_from_pair(pair):
    # trawlex writes times as [seconds, nanoseconds] since the epoch.
    if not (isinstance(pair, list) and len(pair) == 2 and all(isinstance(v, int) for v in pair)):
        return None
    try:
        return _iso(datetime.fromtimestamp(pair[0] + pair[1] / 1e9, timezone.utc))
    except (OverflowError, OSError, ValueError):
        return None


class _Failed(Exception):
    """A step failed in a way that ends the analysis with status "error"."""


class Analysis:
    """Runs one analysis request. `cancel` may be called from another thread."""

    def __init__(self, request, trawlex_path, env=None, set_status=None):
        self.request = request
        self._env = os.environ if env is None else env
        self._session = agent_trawlex.TrawlexSession(trawlex_path) if trawlex_path else None
        self._set_status = set_status or (lambda status: None)
        self._lock = threading.Lock()
        self._cancelled = False
        self._finalizing = False
        self.upload_size = None

    @property
    def analysis_id(self):
        return self.request.analysis_id

    def cancel(self):
        """Stops the file work. False once the analysis is already being finished."""
        with self._lock:
            if self._finalizing:
                return False
            self._cancelled = True
        if self._session is not None:
            self._session.cancel()
        return True

    def _is_cancelled(self):
        with self._lock:
            return self._cancelled

    def _enter_finalizing(self):
        with self._lock:
            if self._cancelled:
                return False
            self._finalizing = True
        self._set_status("finalizing")
        return True

    def run(self):
        started = _now()
        clock = time.monotonic()
        request = self.request
        log.info(f"request.analysis start roots={len(request.paths)}")
        state = {"candidates": [], "walk_errors": [], "skipped": 0, "hashes": [], "hash_errors": [], "total_bytes": 0}
        collection_errors = []
        status = "completed"
        device_id = request.device_id
        try:
            log.info("analysis.collect_phase start")
            device_id = device_id or agent_system.hostname()
            self._skip_absent_stages()
            if self._session is None:
                raise _Failed("trawlex not found beside the app (set OSTREL_TRAWLEX to its path)")
            self._check_cancel()
            self._discover(state)
            self._check_cancel()
            self._hash(state)
            self._check_cancel()
        except agent_trawlex.Cancelled:
            status = "cancelled"
        except (_Failed, agent_trawlex.TrawlexError) as exc:
            status = "error"
            collection_errors.append({"path": "", "message": str(exc)})
            log.error(f"analysis failed: {exc}")
        if status != "cancelled" and not self._enter_finalizing():
            status = "cancelled"
        if status == "cancelled":
            log.info("analysis cancelled")
        else:
            log.info("scan.enqueue_upload")

        completed = _now()
        result = self._result(started, completed, int((time.monotonic() - clock) * 1000), status, state, collection_errors)
        if status == "cancelled":
            return result
        log.info(f"analysis done files={len(state['hashes'])} errors={len(state['hash_errors']) + len(state['walk_errors'])}")
        sent, detail = self._upload(result, device_id)
        if not sent:
            # The service never got it: not a success, whatever the files gave. The local
            # result stays in the answer for the details page.
            result["status"] = "error"
            result["collection_errors"].append(
                {"path": "", "message": f"The analysis could not be sent to the service ({detail})."})
        return result

    @staticmethod
    def _skip_absent_stages():
        # The app's progress estimate plans these stages per discovered file; this agent has
        # none of them, so they are closed before discovery and the remaining-time estimate
        # only counts work that really happens.
        for stage, why in (("yara", "no YARA rules"), ("clamav", "no ClamAV"), ("embedded_domains", "not collected")):
            log.info(f"scan.{stage} start")
            log.info(f"scan.{stage} done (skipped: {why} in this agent)")

    def _check_cancel(self):
        if self._is_cancelled():
            raise agent_trawlex.Cancelled()

    def _discover(self, state):
        log.info("file_hash.discover start")
        answer = []

        def on_line(line):
            if line.strip():
                answer.append(line)

        code, stderr = self._session.run(self.request.walk_request(os.path.expanduser("~")), on_line)
        walk = _parse_single(answer)
        if walk is None or code != 0 or walk.get("error"):
            detail = (walk or {}).get("error") or stderr or f"exit status {code}"
            raise _Failed(f"trawlex walk failed: {detail}")
        candidates = [c for c in walk.get("candidates") or [] if isinstance(c, dict) and isinstance(c.get("path"), str)]
        for c in candidates:
            c["size"] = c["size"] if isinstance(c.get("size"), int) and c["size"] >= 0 else 0
        state["candidates"] = candidates
        state["walk_errors"] = [_scan_error(e) for e in walk.get("errors") or []]
        state["skipped"] = walk.get("skipped") if isinstance(walk.get("skipped"), int) else 0
        total = sum(c["size"] for c in candidates)
        log.info(f"file_hash.discover done candidates={len(candidates)} bytes={total} skipped={state['skipped']} errors={len(state['walk_errors'])}")

    def _hash(self, state):
        candidates = state["candidates"]
        total = sum(c["size"] for c in candidates)
        log.info(f"file_hash.hash start files={len(candidates)} bytes={total}")
        progress = {"bytes": 0, "last": time.monotonic(), "done": None}
        seen = set()

        def on_line(raw):
            try:
                line = json.loads(raw)
            except ValueError:
                return  # not ours to interpret; the summary line decides success
            if not isinstance(line, dict):
                return
            if line.get("done") is True:
                progress["done"] = line
                return
            index = line.get("i")
            if not isinstance(index, int) or not 0 <= index < len(candidates) or index in seen:
                return
            seen.add(index)
            item = candidates[index]
            if isinstance(line.get("error"), str):
                state["hash_errors"].append({"path": item["path"], "message": line["error"]})
            elif isinstance(line.get("sha256"), str):
                state["hashes"].append(_file_hash(item, line))
                state["total_bytes"] += item["size"]
            progress["bytes"] += item["size"]
            now = time.monotonic()
            if now - progress["last"] >= PROGRESS_INTERVAL_S:
                progress["last"] = now
                log.info(f"file_hash.hash_progress processed_bytes={progress['bytes']} total_bytes={total}")

        request = {"hash": [{"path": c["path"], "size": c["size"]} for c in candidates]}
        code, stderr = self._session.run(request, on_line)
        if code != 0 or progress["done"] is None:
            raise _Failed(f"trawlex hash failed: {stderr or f'exit status {code}'}")
        log.info(f"file_hash.hash_progress processed_bytes={progress['bytes']} total_bytes={total}")
        log.info(f"file_hash.hash done hashed={len(state['hashes'])} failed={len(state['hash_errors'])}")

    def _result(self, started, completed, duration_ms, status, state, collection_errors):
        hashes = state["hashes"]
        unique = list(dict.fromkeys(h["sha256"] for h in hashes))
        return {
            "analysis_id": self.request.analysis_id,
            "status": status,
            "started_at": _iso(started),
            "completed_at": _iso(completed),
            "duration_ms": duration_ms,
            # Only scheduled runs hand over a scope token.
            "analysis_type": "automatic" if self.request.scope_token else "manual",
            "periodicity": "none",
            "observables": {
                "active_ips": [],
                "domains": [],
                "urls": [],
                "file_hashes": unique,
                "connections": [],
                "browser_history": [],
                "domain_sources": [],
            },
            "threat_matches": [],
            "hash_matches": [],
            "collection_errors": collection_errors,
            "security_tools": [],
            "scan_result": {
                "scan_id": str(uuid.uuid4()),
                "status": status,
                "started_at": _iso(started),
                "completed_at": _iso(completed),
                "duration_ms": duration_ms,
                "scanned_files": len(hashes),
                "skipped_files": state["skipped"],
                "total_bytes": state["total_bytes"],
                "file_hashes": hashes,
                "errors": state["walk_errors"] + state["hash_errors"],
                "yara_matches": [],
                "clamav_findings": [],
            },
            "ti_stats": {},
        }

    def _upload(self, result, device_id):
        """(sent, what happened); never raises and never reveals a token."""
        request = self.request
        base_url = request.api_base_url or self._env.get("OSTREL_API_BASE_URL", "")
        plan = agent_upload.plan_upload(base_url, request.access_token, request.scope_token, request.traceparent)
        payload = {"analysis_id": request.analysis_id, "device_id": device_id, "result": result}
        self.upload_size = len(json.dumps(payload).encode("utf-8"))
        if plan.skip_reason:
            log.error(f"analysis not sent to the service: {plan.skip_reason}")
            return False, f"not sent: {plan.skip_reason}"
        log.info("request.bundle start")
        ok, detail = agent_upload.send(plan, payload)
        if ok:
            log.info(f"request.bundle done ({detail})")
        else:
            log.error(f"sending the analysis to the service failed: {detail}")
            log.info("request.bundle done (not sent)")
        return ok, detail


def _parse_single(lines):
    try:
        value = json.loads(b"".join(lines))
    except ValueError:
        return None
    return value if isinstance(value, dict) else None


def _scan_error(entry):
    if not isinstance(entry, dict):
        return {"path": "", "message": "Unknown error"}
    return {"path": str(entry.get("path") or ""), "message": str(entry.get("message") or "Unknown error")}


def _file_hash(item, line):
    entry = {"path": item["path"], "sha256": line["sha256"], "size_bytes": item["size"]}
    if isinstance(line.get("md5"), str):
        entry["md5"] = line["md5"]
    modified = _iso_from_pair(line.get("mtime"))
    if modified:
        entry["modified_at"] = modified
    created = _iso_from_pair(line.get("birth"))
    if created:
        entry["created_at"] = created
    if isinstance(line.get("magic"), str) and line["magic"]:
        entry["magic"] = line["magic"]
    return entry
