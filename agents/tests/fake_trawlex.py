#!/usr/bin/env python3
"""Stand-in for trawlex in the agent's tests: speaks its walk and hash protocol.

FAKE_TRAWLEX_LOG: append every request (one JSON line) to this file.
FAKE_TRAWLEX_PIDFILE: write this process's pid to this path plus ".walk" or ".hash".
FAKE_TRAWLEX_HASH_DELAY_S: sleep this long before each hashed file (a long analysis).
FAKE_TRAWLEX_FAIL: "walk" or "hash" makes that mode fail fatally (exit status 1).
"""

import hashlib
import json
import os
import sys
import time


def walk(request):
    candidates, errors, skipped = [], [], 0
    excluded = set(request.get("excluded_directories") or [])
    for root in request.get("roots") or []:
        if not os.path.exists(root):
            errors.append({"path": root, "message": "Path does not exist"})
            continue
        if os.path.isfile(root):
            candidates.append({"path": root, "size": os.path.getsize(root)})
            continue
        for folder, dirs, files in os.walk(root):
            dirs[:] = [d for d in dirs if d not in excluded]
            for name in files:
                path = os.path.join(folder, name)
                if os.path.islink(path) or not os.path.isfile(path):
                    skipped += 1
                    continue
                candidates.append({"path": path, "size": os.path.getsize(path)})
    return {"candidates": candidates, "errors": errors, "skipped": skipped, "error": None}


def hash_items(items):
    delay = float(os.environ.get("FAKE_TRAWLEX_HASH_DELAY_S") or 0)
    hashed = failed = 0
    for i, item in enumerate(items):
        time.sleep(delay)
        try:
            with open(item["path"], "rb") as f:
                digest = hashlib.sha256(f.read(item["size"])).hexdigest()
            st = os.stat(item["path"])
            line = {"i": i, "sha256": digest, "mtime": [int(st.st_mtime), st.st_mtime_ns % 10**9]}
            hashed += 1
        except OSError as exc:
            line = {"i": i, "error": exc.strerror}
            failed += 1
        print(json.dumps(line), flush=True)
    print(json.dumps({"done": True, "hashed": hashed, "failed": failed, "workers": 1,
                      "busy_s": 0, "slept_s": 0, "sections": 0}), flush=True)


def main():
    raw = sys.stdin.read()
    request = json.loads(raw)
    mode = "hash" if isinstance(request.get("hash"), list) else "walk"
    if os.environ.get("FAKE_TRAWLEX_PIDFILE"):
        with open(os.environ["FAKE_TRAWLEX_PIDFILE"] + "." + mode, "w") as f:
            f.write(str(os.getpid()))
    if os.environ.get("FAKE_TRAWLEX_LOG"):
        with open(os.environ["FAKE_TRAWLEX_LOG"], "a") as f:
            f.write(json.dumps(request) + "\n")
    if os.environ.get("FAKE_TRAWLEX_FAIL") == mode:
        print("simulated fatal failure", file=sys.stderr)
        if mode == "walk":
            print(json.dumps({"candidates": [], "errors": [], "skipped": 0, "error": "simulated fatal failure"}))
        return 1
    if mode == "hash":
        hash_items(request["hash"])
    else:
        print(json.dumps(walk(request)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
