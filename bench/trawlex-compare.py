#!/usr/bin/env python3
"""Byte-for-byte comparison of two trawlex builds on the benchmark requests.

Usage: trawlex-compare.py <old trawlex> <new trawlex> <request dir> <corpora dir>

Runs both programs on every request of bench/trawlex-requests.py plus a few that exercise the
filters, stamps, MD5 and the probes, and compares the raw output bytes. Only the order the
protocol leaves open is normalised: candidates and errors of a walk, and hash lines before the
summary (both follow completion order); every element and line must match byte for byte.
"""
import json
import os
import subprocess
import sys


def run(program, request_path):
    with open(request_path, "rb") as f:
        done = subprocess.run([program], stdin=f, capture_output=True)
    return done.returncode, done.stdout, done.stderr


def split_array(body):
    # Elements are flat objects that start with "path"; a quote inside a string is always
    # escaped, so the separator cannot occur inside one.
    if not body:
        return []
    assert body.startswith(b'{"path":') and body.endswith(b"}")
    return sorted(body[len(b'{"path":'):-1].split(b'},{"path":'))


def canonical(kind, out):
    if kind == "walk":
        head, rest = out.split(b'{"candidates":[', 1)
        candidates, rest = rest.split(b'],"errors":[', 1)
        errors, tail = rest.split(b'],"skipped":', 1)
        return (head, split_array(candidates), split_array(errors), tail)
    if kind == "hash":
        lines = out.split(b"\n")
        return (sorted(lines[:-2]), lines[-2:])
    return out


def extra_requests(req, corpora):
    """Requests beyond the timed ones: filters, stamps, limits, MD5 and attributes."""
    synth = os.path.join(corpora, "synth")
    extra = {
        "walk-synth-filters": ("walk", {
            "roots": [synth, os.path.join(synth, "pkg01") + "/"],
            "excluded_extensions": ["DLL", "so", ""],
            "excluded_directories": ["lib", "pkg02/mod03/src", "/PKG04/"],
            "max_size_bytes": 3000,
            "stamps": True,
        }),
        "walk-usr-included": ("walk", {"roots": ["/usr"], "included_extensions": ["exe", "dll", "zip", "jar", "py"]}),
        "walk-synth-limit": ("walk-count", {"roots": [synth], "max_files": 1000, "workers": 3}),
    }
    with open(os.path.join(req, "sniff.json")) as f:
        usr = json.load(f)["sniff_paths"]
    items = [{"path": p, "size": os.lstat(p).st_size} for p in usr]
    extra["hash-usr-md5-motw"] = ("hash", {"hash": items, "md5": True, "motw": {"xattrs": ["user.xdg.origin.url"], "max_bytes": 4096}})
    paths = {}
    for name, (kind, request) in extra.items():
        path = os.path.join(req, f"compare-{name}.json")
        with open(path, "w") as f:
            json.dump(request, f)
        paths[name] = (kind, path)
    return paths


def main():
    old, new, req, corpora = sys.argv[1:5]
    cases = {
        "walk-synth": ("walk", "walk-synth.json"),
        "walk-usr": ("walk", "walk-usr.json"),
        "hash-large": ("hash", "hash-large.json"),
        "hash-large-md5": ("hash", "hash-large-md5.json"),
        "hash-small": ("hash", "hash-small.json"),
        "hash-mixed": ("hash", "hash-mixed.json"),
        "sniff": ("sniff", "sniff.json"),
    }
    cases = {name: (kind, os.path.join(req, file)) for name, (kind, file) in cases.items()}
    cases.update(extra_requests(req, corpora))
    failures = 0
    for name, (kind, path) in cases.items():
        a = run(old, path)
        b = run(new, path)
        if kind == "walk-count":
            # Which candidates a file limit keeps depends on scheduling: compare the shape.
            ja, jb = json.loads(a[1]), json.loads(b[1])
            same = a[0] == b[0] and len(ja["candidates"]) == len(jb["candidates"]) and \
                ja["error"] == jb["error"] and ja["errors"] == jb["errors"]
            detail = f"{len(jb['candidates'])} candidates each"
        else:
            same = a[0] == b[0] and a[2] == b[2] and canonical(kind, a[1]) == canonical(kind, b[1])
            detail = f"{len(b[1])} bytes"
        print(f"{name:22} {'identical' if same else 'DIFFERENT'} ({detail}, exit {a[0]}/{b[0]})")
        failures += 0 if same else 1
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
