#!/usr/bin/env bash
# Fails when a Markdown file names a repository path that no longer exists. Checks the
# back-quoted names that contain a slash, resolved from the repository root, from the file's own
# folder or from a package folder; names with placeholders (<x>, *, {a,b}, ~, $) are patterns.
set -euo pipefail
cd "$(dirname "$0")/.."
exec python3 - "$@" <<'PY'
import os, re, subprocess, sys, glob

docs = [f for f in subprocess.run(["git", "ls-files", "*.md"], capture_output=True, text=True,
                                  check=True).stdout.split() if os.path.exists(f)]
roots = ["", "ostrel_app/", "ostrel_app/core/", "ostrel_app/features/", "ostrel_core/",
         "ostrel_ui/", "ostrel_ui/qml/"]
# Build outputs and upper-case placeholders (DATA/state.json) are not repository paths.
generated = re.compile(r"^(build|bin)/|(^|/)[A-Z_]{3,}(/|$)")
skip = re.compile(r"[<>*{}~$:\s\"'=()|,]|^\.\.?/|^/|^-")
token = re.compile(r"`([^`\n]+)`")
missing = []
for doc in docs:
    here = os.path.dirname(doc)
    in_fence = False
    for number, line in enumerate(open(doc, encoding="utf-8"), 1):
        if line.startswith("```"):
            in_fence = not in_fence
            continue
        if in_fence:
            continue
        for name in token.findall(line):
            if "/" not in name or skip.search(name) or generated.search(name):
                continue
            path = name[:-2] + "*" if name.endswith(".*") else name.rstrip("/")
            candidates = [os.path.join(here, path)] + [r + path for r in roots]
            # A module named without its extension (`services/scheduled_analysis_runner`).
            candidates += [c + ".*" for c in candidates if "." not in os.path.basename(c)]
            if any(glob.glob(c) for c in candidates):
                continue
            ignored = subprocess.run(["git", "check-ignore", "-q", name]).returncode == 0
            if not ignored:
                missing.append(f"{doc}:{number}: `{name}`")
if missing:
    print("check-docs: paths named in the docs that do not exist:")
    print("\n".join("  " + m for m in missing))
    sys.exit(1)
print(f"check-docs: ok ({len(docs)} files)")
PY
