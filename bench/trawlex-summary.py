#!/usr/bin/env python3
"""Medians and ratios from the hyperfine JSON files: trawlex-summary.py <results dir>."""
import json
import os
import statistics
import sys

TABLES = ["walk-synth", "walk-usr", "hash-large", "hash-large-md5", "hash-small", "hash-mixed", "sniff"]


def loads(results: str) -> dict:
    """Table name -> "1-min load before -> after" from load.txt (the last run of each table)."""
    path = os.path.join(results, "load.txt")
    out = {}
    if os.path.exists(path):
        for line in open(path):
            name, *values = line.split()
            out[name] = f"{values[0]} → {values[3]}"
    return out


def main() -> None:
    results = sys.argv[1]
    load = loads(results)
    print("| table | tool | median wall s | trawlex speed-up | CPU s (user+sys) | load (1 min) |")
    print("|---|---|---:|---:|---:|---|")
    for table in TABLES:
        path = os.path.join(results, f"{table}.json")
        if not os.path.exists(path):
            continue
        runs = json.load(open(path))["results"]
        medians = {r["command"]: statistics.median(r["times"]) for r in runs}
        cpu = {r["command"]: r["user"] + r["system"] for r in runs}
        ours = medians.get("trawlex")
        for tool, median in medians.items():
            ratio = "" if tool == "trawlex" or not ours else f"{median / ours:.2f}x"
            where = load.get(table, "") if tool == "trawlex" else ""
            print(f"| {table} | {tool} | {median:.3f} | {ratio} | {cpu[tool]:.3f} | {where} |")
    memory = os.path.join(results, "memory.txt")
    if os.path.exists(memory):
        print()
        print("| run | trawlex peak RSS |")
        print("|---|---:|")
        seen = {}
        for line in open(memory):
            _, name, kib = line.split()
            seen[name] = int(kib)
        for name, kib in seen.items():
            print(f"| {name} | {kib / 1024:.0f} MiB |")


if __name__ == "__main__":
    main()
