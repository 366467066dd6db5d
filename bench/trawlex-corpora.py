#!/usr/bin/env python3
"""Builds the trawlex benchmark corpora deterministically (same names, sizes and bytes each time).

Usage: trawlex-corpora.py <root>   creates <root>/synth, <root>/large, <root>/small, <root>/mixed.
A corpus that is already complete (has its .done marker) is left alone.
"""
import hashlib
import os
import sys

CHUNK = 1 << 20


def pseudo_bytes(seed: str, size: int) -> bytes:
    """Deterministic bytes: SHA-256 in counter mode (fast enough for small files)."""
    out = bytearray()
    counter = 0
    while len(out) < size:
        out += hashlib.sha256(f"{seed}:{counter}".encode()).digest()
        counter += 1
    return bytes(out[:size])


def big_file(path: str, size: int, seed: str) -> None:
    block = pseudo_bytes(seed, CHUNK)
    with open(path, "wb") as f:
        written = 0
        n = 0
        while written < size:
            # vary every block so no two chunks hash alike
            piece = n.to_bytes(8, "little") + block[8:]
            piece = piece[: min(CHUNK, size - written)]
            f.write(piece)
            written += len(piece)
            n += 1


def done(path: str) -> bool:
    return os.path.exists(os.path.join(path, ".done"))


def mark(path: str) -> None:
    open(os.path.join(path, ".done"), "w").close()


def synth(root: str) -> None:
    """About 300k files in 64 x 16 directories, names with assorted extensions, 0-4 KiB each."""
    path = os.path.join(root, "synth")
    if done(path):
        return
    exts = ["txt", "js", "py", "dll", "exe", "json", "png", "md", "so", "h", ""]
    filler = pseudo_bytes("synth", 4096)
    for a in range(64):
        for b in range(16):
            d = os.path.join(path, f"pkg{a:02d}", f"mod{b:02d}", "src" if b % 2 else "lib")
            os.makedirs(d, exist_ok=True)
            for c in range(293):
                k = a * 100000 + b * 1000 + c
                ext = exts[k % len(exts)]
                name = f"f{c:03d}" + (f".{ext}" if ext else "")
                with open(os.path.join(d, name), "wb") as f:
                    f.write(filler[: (k * 37) % 4097])
    mark(path)


def large(root: str) -> None:
    """2 GiB: 8 files of 256 MiB."""
    path = os.path.join(root, "large")
    if done(path):
        return
    os.makedirs(path, exist_ok=True)
    for i in range(8):
        big_file(os.path.join(path, f"big{i}.bin"), 256 << 20, f"large{i}")
    mark(path)


def small_files(path: str, count: int, seed: str) -> None:
    filler = pseudo_bytes(seed, 16384)
    for i in range(count):
        d = os.path.join(path, f"d{i // 1000:03d}")
        if i % 1000 == 0:
            os.makedirs(d, exist_ok=True)
        size = 1024 + (i * 7919) % 15361  # 1-16 KiB
        with open(os.path.join(d, f"s{i:05d}.dat"), "wb") as f:
            f.write(i.to_bytes(4, "little") + filler[4:size])


def small(root: str) -> None:
    """50k files of 1-16 KiB."""
    path = os.path.join(root, "small")
    if done(path):
        return
    small_files(path, 50000, "small")
    mark(path)


def mixed(root: str) -> None:
    """A few 64 MiB files among 20k small ones."""
    path = os.path.join(root, "mixed")
    if done(path):
        return
    os.makedirs(path, exist_ok=True)
    for i in range(4):
        big_file(os.path.join(path, f"video{i}.bin"), 64 << 20, f"mixed{i}")
    small_files(os.path.join(path, "docs"), 20000, "mixed-small")
    mark(path)


def main() -> None:
    root = sys.argv[1]
    os.makedirs(root, exist_ok=True)
    for build in (large, mixed, small, synth):
        print(f"corpus {build.__name__} ...", flush=True)
        build(root)


if __name__ == "__main__":
    main()
