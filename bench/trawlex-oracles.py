#!/usr/bin/python3
"""Checks trawlex's answers against independent tools on real files.

Usage: bench/trawlex-oracles.py <trawlex> [work dir]   (Debian's python3: it needs python3-pefile;
mingw-w64 builds the PE files; zip, sha256sum, md5sum and find are the other oracles)

  digests  SHA-256 and MD5 of real files            sha256sum, md5sum
  walk     files and sizes under a tree              find -type f -printf '%p %s'
  zip      the archive index of every ZIP found on   Python's zipfile (entry names), the counting
           the machine and of archives made with zip  rules applied to them here
  pe       section sizes and MD5s of PE files built   pefile (sections and their raw data)
           with mingw-w64, found on the machine, and
           broken on purpose

Every disagreement is printed with the reason this script knows for it; an unexplained one makes
the exit status 1. The counts go into trawlex/README.md.
"""
import collections
import hashlib
import json
import os
import shutil
import subprocess
import sys
import tempfile
import zipfile

import pefile

TRAWLEX = os.path.abspath(sys.argv[1])
WORK = sys.argv[2] if len(sys.argv) > 2 else tempfile.mkdtemp(prefix="trawlex-oracles-")
unexplained = 0
summary = []


def trawlex(request):
    done = subprocess.run([TRAWLEX], input=json.dumps(request).encode(), capture_output=True, check=True)
    return done.stdout


def hash_lines(paths, **extra):
    items = [{"path": p, "size": os.lstat(p).st_size} for p in paths]
    out = trawlex({"hash": items, **extra})
    lines = {}
    for raw in out.splitlines():
        line = json.loads(raw)
        if "i" in line:
            lines[paths[line["i"]]] = line
    return lines


def report(check, compared, disagreements):
    """compared: files (walk: entries) looked at; disagreements: (path, reason or None when
    unexplained)."""
    global unexplained
    reasons = collections.Counter(reason or "UNEXPLAINED" for _, reason in disagreements)
    summary.append((check, compared, len(disagreements), dict(reasons)))
    for path, reason in disagreements:
        if reason is None:
            unexplained += 1
        print(f"  {reason or 'UNEXPLAINED'}: {path}")
    print(f"{check}: {compared} compared, {len(disagreements)} disagree {dict(reasons) or ''}")


def walk_paths(root, **extra):
    out = json.loads(trawlex({"roots": [root], **extra}))
    return sorted(c["path"] for c in out["candidates"])


# ---- digests -------------------------------------------------------------------------------

def check_digests():
    paths = walk_paths("/usr")[:4000]
    lines = hash_lines(paths, md5=True)
    listing = b"".join(p.encode() + b"\0" for p in paths)
    oracle = {}
    for tool, key in (("sha256sum", "sha256"), ("md5sum", "md5")):
        out = subprocess.run(["xargs", "-0", tool, "--"], input=listing, capture_output=True, check=True).stdout
        for row in out.decode("utf-8", "surrogateescape").splitlines():
            digest, name = row.split("  ", 1)
            oracle.setdefault(name, {})[key] = digest
    bad = [(p, None) for p in paths if {k: lines[p].get(k) for k in ("sha256", "md5")} != oracle.get(p)]
    report("digests (sha256sum, md5sum) on /usr", len(paths), bad)


# ---- walk ----------------------------------------------------------------------------------

def find_listing(root):
    out = subprocess.run(["find", root, "-type", "f", "-printf", "%p\\0%s\\0"], capture_output=True).stdout
    parts = out.split(b"\0")[:-1]
    # trawlex writes U+FFFD for every byte that is not UTF-8, as the agent reads it.
    return sorted((parts[i].decode("utf-8", "replace"), int(parts[i + 1])) for i in range(0, len(parts), 2))


def trawlex_listing(root):
    out = json.loads(trawlex({"roots": [root]}))
    return sorted((c["path"], c["size"]) for c in out["candidates"])


def check_walk():
    tree = os.path.join(WORK, "tree")
    shutil.rmtree(tree, ignore_errors=True)
    os.makedirs(os.path.join(tree, "real/deep"))
    for name in ("real/deep/x.txt", "real/other.bin", "real/deep/line\nbreak", "real/back\\slash",
                 "real/a<b>&.txt"):
        with open(os.path.join(tree, name), "w") as f:
            f.write(name)
    with open(os.path.join(tree.encode(), b"real/odd\xff\xfe.bin"), "w") as f:
        f.write("odd")
    os.symlink("real/deep", os.path.join(tree, "link"))
    os.symlink("x.txt", os.path.join(tree, "real/deep/file-link"))
    os.mkfifo(os.path.join(tree, "real/fifo"))
    roots = ["/usr", tree, os.path.join(tree, "link/.."), os.path.join(tree, "link/../deep"), tree + "/"]
    compared = 0
    bad = []
    for root in roots:
        ours, theirs = trawlex_listing(root), find_listing(root)
        compared += len(theirs)
        for entry in sorted(set(ours) ^ set(theirs)):
            bad.append((f"{root}: {entry}", None))
    report("walk (find -type f) on /usr and a tree with links, odd names, link/..", compared, bad)


# ---- zip -----------------------------------------------------------------------------------

def extension_of(name):
    base = name[name.rfind("/") + 1:]
    dot = base.rfind(".")
    if dot <= 0:
        return None
    ext = ""
    for ch in base[dot + 1:]:
        if ord(ch) < 0x80:
            ext += ch.lower() if "A" <= ch <= "Z" else ch
        elif ch == "\u212a":
            ext += "k"
        else:
            return None
    body = ext[:-1] if ext.endswith("\n") else ext
    if not 1 <= len(body) <= 12 or any(c not in "abcdefghijklmnopqrstuvwxyz0123456789" for c in body):
        return None
    return ext


def bundle_key(name):
    segments = name.split("/")
    end = 0
    for segment in segments[:-1]:
        end += len(segment)
        if len(segment) > 4 and segment.lower().endswith(".app"):
            return name[:end].lower()
        end += 1
    return None


def expected_index(path):
    with zipfile.ZipFile(path) as archive:
        infos = archive.infolist()
    names = [info.orig_filename.replace("\\", "/") for info in infos]
    counts = collections.Counter()
    bundles = set()
    files = no_ext = 0
    for name in names[:5000]:
        key = bundle_key(name)
        if key:
            bundles.add(key)
        if not name.endswith("/"):
            files += 1
            ext = extension_of(name)
            if ext is None:
                no_ext += 1
            else:
                counts[ext] += 1
    if bundles:
        counts["app"] += len(bundles)
    ranked = sorted(counts.items(), key=lambda kv: (-kv[1], kv[0].encode()))
    return {
        "entries": len(infos),
        "files": files,
        "extensions": [list(kv) for kv in ranked[:64]],
        "no_extension": no_ext,
        "truncated": len(names) > 5000 or len(ranked) > 64,
    }


def make_zips(out):
    src = os.path.join(out, "src")
    os.makedirs(os.path.join(src, "Tool.app/Contents"), exist_ok=True)
    for name in ("a.txt", "B.TXT", "c.exe", "README", "Tool.app/Contents/Info.plist", "caf\u00e9.d\u00e4t"):
        with open(os.path.join(src, name), "w") as f:
            f.write(name * 50)
    many = os.path.join(out, "many")
    os.makedirs(many, exist_ok=True)
    for i in range(6000):
        open(os.path.join(many, f"f{i}.e{i % 80}"), "w").close()
    made = []

    def zip_(name, args, cwd, inputs):
        path = os.path.join(out, name)
        subprocess.run(["zip", "-q", "-X", *args, path, *inputs], cwd=cwd, check=True)
        made.append(path)
        return path

    zip_("plain.zip", ["-r"], src, ["."])
    commented = zip_("comment.zip", ["-r", "-z"], src, ["."])
    subprocess.run(["zip", "-q", "-z", commented], input=b"a comment of forty characters, exactly!!\n", check=True)
    zip_("stored.zip", ["-r", "-0"], src, ["."])
    zip_("zip64.zip", ["-r", "-fz"], src, ["."])
    zip_("many.zip", ["-r"], many, ["."])
    # A self-extracting archive: a program with the ZIP appended, offsets fixed with zip -A.
    sfx = os.path.join(out, "sfx.zip")
    with open(sfx, "wb") as f:
        f.write(b"MZ" + b"\0" * 5000)
        f.write(open(os.path.join(out, "plain.zip"), "rb").read())
    subprocess.run(["zip", "-q", "-A", sfx], check=True)
    made.append(sfx)
    # Appended data without fixing offsets (the directory position implied by the end record).
    raw = os.path.join(out, "prefixed.zip")
    with open(raw, "wb") as f:
        f.write(b"\x7fELF" + b"\0" * 3000 + open(os.path.join(out, "plain.zip"), "rb").read())
    made.append(raw)
    return made


def broken_zips(out, source):
    data = open(source, "rb").read()
    end = data.rfind(b"PK\x05\x06")
    cd = int.from_bytes(data[end + 16:end + 20], "little")
    variants = {
        "cut-in-directory.zip": data[: cd + 30] + data[end:],
        "trailing-garbage.zip": data + b"\0" * 70000,
        "bad-directory-size.zip": data[: end + 12] + (10 ** 8).to_bytes(4, "little") + data[end + 16:],
    }
    paths = []
    for name, content in variants.items():
        path = os.path.join(out, name)
        with open(path, "wb") as f:
            f.write(content)
        paths.append(path)
    return paths


def check_zip():
    out = os.path.join(WORK, "zip")
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    found = subprocess.run(["find", "/usr", "/root", "/opt", "-xdev", "-type", "f", "(", "-iname", "*.zip", "-o",
                            "-iname", "*.jar", "-o", "-iname", "*.whl", "-o", "-iname", "*.egg", "-o",
                            "-iname", "*.docx", "-o", "-iname", "*.xlsx", "-o", "-iname", "*.epub", ")"],
                           capture_output=True).stdout.decode().splitlines()
    found = [p for p in found if "/work/" not in p]
    # Hash mode indexes files named *.zip only: give every archive such a name (a hard link).
    linked = {}
    for i, path in enumerate(found):
        link = os.path.join(out, f"found{i}.zip")
        try:
            os.link(path, link)
        except OSError:
            shutil.copyfile(path, link)
        linked[link] = path
    made = make_zips(out)
    broken = broken_zips(out, os.path.join(out, "plain.zip"))
    paths = list(linked) + made + broken
    print(f"zip: {len(linked)} found, {len(made)} made with zip, {len(broken)} broken")
    lines = hash_lines(paths)
    bad = []
    for path in paths:
        line = lines[path]
        ours = line.get("archive")
        origin = linked.get(path, os.path.basename(path))
        if line.get("magic") != "zip":
            # Archives that do not start with a local header (an appended ZIP) are not typed zip.
            if ours is None:
                bad.append((origin, "not typed zip by its first bytes: no index (by design)"))
                continue
        try:
            theirs = expected_index(path)
        except (zipfile.BadZipFile, OSError, ValueError) as exc:
            reason = "zipfile refuses it ({}); trawlex {}".format(
                type(exc).__name__, "gives a truncated index" if ours and ours["truncated"] else
                "gives no index" if ours is None else "indexes the directory it finds")
            bad.append((origin, reason))
            continue
        if ours == theirs:
            continue
        if ours is None:
            bad.append((origin, None))
        elif ours["entries"] == theirs["entries"] and theirs["truncated"] and ours["truncated"]:
            continue  # same cut: more than 5000 entries or 64 extensions
        else:
            bad.append((origin, None))
    report("zip (Python zipfile) on archives found, made and broken", len(paths), bad)


# ---- pe ------------------------------------------------------------------------------------

PROGRAM = r"""
#include <stdio.h>
static char table[200000] = {1};
__declspec(dllexport) int twice(int x) { return 2 * x; }
int main(int argc, char **argv) { printf("%d %s\n", twice(argc), argv[0]); return table[argc]; }
"""


def build_pes(out):
    c = os.path.join(out, "p.c")
    with open(c, "w") as f:
        f.write(PROGRAM)
    built = []
    for compiler, name, flags in (("x86_64-w64-mingw32-gcc", "x64.exe", ["-O2"]),
                                  ("x86_64-w64-mingw32-gcc", "x64-stripped.exe", ["-O2", "-s"]),
                                  ("x86_64-w64-mingw32-gcc", "x64.dll", ["-O2", "-shared"]),
                                  ("i686-w64-mingw32-gcc", "x86.exe", ["-O0", "-g"]),
                                  ("i686-w64-mingw32-gcc", "x86.dll", ["-O2", "-shared", "-s"])):
        path = os.path.join(out, name)
        subprocess.run([compiler, *flags, "-o", path, c], check=True)
        built.append(path)
    return built


def broken_pes(out, source):
    data = bytearray(open(source, "rb").read())
    pe = pefile.PE(data=bytes(data), fast_load=True)
    table = pe.sections[0].get_file_offset()
    variants = {}
    variants["half.exe"] = bytes(data[: len(data) // 2])
    variants["headers-only.exe"] = bytes(data[:1024])
    moved = bytearray(data)
    moved[table + 20:table + 24] = (len(data) + 4096).to_bytes(4, "little")  # first section past the end
    variants["section-past-end.exe"] = bytes(moved)
    odd = bytearray(data)
    odd[table + 16:table + 20] = (int.from_bytes(odd[table + 16:table + 20], "little") - 100).to_bytes(4, "little")
    variants["unaligned-raw-size.exe"] = bytes(odd)
    lfanew = bytearray(data)
    lfanew[60:64] = (len(data) + 10).to_bytes(4, "little")
    variants["header-offset-past-end.exe"] = bytes(lfanew)
    paths = []
    for name, content in variants.items():
        path = os.path.join(out, name)
        with open(path, "wb") as f:
            f.write(content)
        paths.append(path)
    return paths


def pefile_sections(path):
    pe = pefile.PE(path)
    size = os.path.getsize(path)
    sections = []
    for s in pe.sections:
        data = s.get_data()
        if s.SizeOfRawData and data:
            sections.append({"size": len(data), "md5": hashlib.md5(data).hexdigest()})
    return pe, size, sections


def explain_pe(pe, size, ours, theirs):
    align = pe.OPTIONAL_HEADER.FileAlignment
    if ours is None:
        return "trawlex finds no valid layout (section or entry point outside the file)"
    if len(ours) == len(theirs) and all(o["md5"] == t["md5"] or o["size"] != t["size"] for o, t in zip(ours, theirs)):
        for s in pe.sections:
            if align and s.SizeOfRawData % align:
                return "raw size not a multiple of the file alignment: rounded up, as the layout rules say"
            if s.PointerToRawData + s.SizeOfRawData > size:
                return "section reaches past the end of the file: cut at the end"
    if len(ours) < len(theirs):
        return "a section starting past the end of the file is dropped"
    return None


def check_pe():
    out = os.path.join(WORK, "pe")
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    built = build_pes(out)
    broken = broken_pes(out, built[0])
    found = [p for p in subprocess.run(["find", "/usr", "-xdev", "-type", "f", "(", "-iname", "*.exe", "-o",
                                        "-iname", "*.dll", ")"], capture_output=True).stdout.decode().splitlines()]
    paths = built + broken + found
    print(f"pe: {len(built)} built, {len(broken)} broken, {len(found)} found")
    lines = hash_lines(paths)
    bad = []
    for path in paths:
        ours = lines[path].get("pe_sections")
        try:
            pe, size, theirs = pefile_sections(path)
        except pefile.PEFormatError as exc:
            if ours is not None:
                bad.append((path, f"pefile refuses it ({exc}); trawlex hashes the sections it finds"))
            continue  # both refuse it
        if ours == theirs:
            continue
        bad.append((path, explain_pe(pe, size, ours, theirs)))
    report("pe (pefile) on mingw-w64 builds, /usr's PE files and broken ones", len(paths), bad)


def main():
    os.makedirs(WORK, exist_ok=True)
    for check in (check_digests, check_walk, check_zip, check_pe):
        check()
    print()
    print("| check | files | same | differ | reasons |")
    print("|---|---:|---:|---:|---|")
    for check, compared, disagree, reasons in summary:
        text = "; ".join(f"{r} ({n})" for r, n in reasons.items()) or "-"
        print(f"| {check} | {compared} | {compared - disagree} | {disagree} | {text} |")
    sys.exit(1 if unexplained else 0)


if __name__ == "__main__":
    main()
