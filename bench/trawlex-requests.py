#!/usr/bin/env python3
"""Writes the benchmark requests and NUL-separated file lists: trawlex-requests.py <trawlex> <corpora> <out>."""
import json
import os
import subprocess
import sys


def walk(trawlex: str, root: str):
    out = subprocess.run([trawlex], input=json.dumps({"roots": [root]}).encode(),
                         capture_output=True, check=True).stdout
    return sorted((c["path"], c["size"]) for c in json.loads(out)["candidates"])


def write(path: str, data) -> None:
    with open(path, "w") as f:
        json.dump(data, f)


def write_list(path: str, files) -> None:
    with open(path, "wb") as f:
        for p, _ in files:
            f.write(p.encode() + b"\0")


def main() -> None:
    trawlex, corpora, out = sys.argv[1:4]
    write(os.path.join(out, "walk-synth.json"), {"roots": [os.path.join(corpora, "synth")]})
    write(os.path.join(out, "walk-usr.json"), {"roots": ["/usr"]})
    for name, table in (("large", "hash-large"), ("small", "hash-small"), ("mixed", "hash-mixed")):
        files = [f for f in walk(trawlex, os.path.join(corpora, name)) if not f[0].endswith(".done")]
        write_list(os.path.join(out, f"{name}.list"), files)
        items = [{"path": p, "size": s} for p, s in files]
        write(os.path.join(out, f"{table}.json"), {"hash": items})
        if name == "large":
            write(os.path.join(out, "hash-large-md5.json"), {"hash": items, "md5": True})
    # Sniff: the first 30000 regular files under /usr (executables, libraries, data).
    usr = walk(trawlex, "/usr")[:30000]
    write_list(os.path.join(out, "sniff.list"), usr)
    write(os.path.join(out, "sniff.json"), {"sniff_paths": [p for p, _ in usr]})


if __name__ == "__main__":
    main()
