#!/usr/bin/env bash
# trawlex against the tools a user would pick instead, all tools of a table in the same run.
# Usage: bench/trawlex-bench.sh [table...]   tables: walk-synth walk-usr hash-large hash-large-md5
#        hash-small hash-mixed sniff (default: all). Needs hyperfine, bfs, fd-find, rhash, hashdeep,
#        file (tools/install-deps.sh). Corpora go to $TRAWLEX_CORPORA (default bench/corpora, not
#        committed); results (hyperfine JSON and the summary) to bench/results/.
#        TRAWLEX_BENCH_SLOW_PEERS=0 leaves out the peers that were never the closest (fd, hashdeep,
#        sha256sum, file), which take most of the time, for a short run on a shared machine.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
corpora="${TRAWLEX_CORPORA:-$root/bench/corpora}"
results="$root/bench/results"
build="$root/build/bench-trawlex"
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ostrel-ccache}"

cmake -S . -B "$build" -G Ninja -DOSTREL_BUILD_APP=OFF -DOSTREL_BUILD_TESTS=OFF \
    -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target trawlex >/dev/null
T="$build/bin/trawlex"
C="$build/trawlex-ceiling" # the work alone, for reference
cc -O2 -pthread -o "$C" bench/trawlex-ceiling.c

python3 bench/trawlex-corpora.py "$corpora"
mkdir -p "$results/req"
req="$results/req"

# Requests and file lists (NUL-separated for xargs), built from a trawlex walk.
python3 bench/trawlex-requests.py "$T" "$corpora" "$req"

tables=("$@")
[ ${#tables[@]} -gt 0 ] || tables=(walk-synth walk-usr hash-large hash-large-md5 hash-small hash-mixed sniff)

warm() { # read every file of a NUL list so the measured runs start from a warm cache
    xargs -0 -P2 -n 2000 cat <"$1" >/dev/null
}

slow="${TRAWLEX_BENCH_SLOW_PEERS:-1}"
peers=()
peer() { peers+=(-n "$1" "$2"); }
slow_peer() { if [ "$slow" != 0 ]; then peer "$@"; fi; }

peak_kib() { /usr/bin/time -f '%M' "$T" <"$1" 2>&1 >/dev/null | tail -1; }

load() { cut -d' ' -f1-3 /proc/loadavg; }

hf() { # name runs commands...
    local name="$1" runs="$2"
    shift 2
    # The load average before and after each table goes with its figures: on a shared machine
    # a busy neighbour shows up there first.
    local before
    before="$(load)"
    hyperfine --shell=bash --style basic --warmup 1 --runs "$runs" \
        --export-json "$results/$name.json" "$@"
    echo "$name $before $(load)" >>"$results/load.txt"
}

echo "load average before the tables: $(load)"
for table in "${tables[@]}"; do
    echo "== $table"
    case "$table" in
    walk-synth | walk-usr)
        if [ "$table" = walk-synth ]; then dir="$corpora/synth"; else dir=/usr; fi
        peers=()
        peer trawlex "$T < $req/$table.json > /dev/null"
        peer find "find $dir -type f -printf '%p %s\n' > /dev/null"
        peer bfs "bfs $dir -type f -printf '%p %s\n' > /dev/null"
        slow_peer fd "fdfind -u -t f -S +0b . $dir > /dev/null"
        peer 'ceiling (C, 2 threads)' "$C walk $dir 2 > /dev/null"
        hf "$table" 7 "${peers[@]}"
        echo "peak_kib $table $(peak_kib "$req/$table.json")" >>"$results/memory.txt"
        ;;
    hash-large | hash-large-md5 | hash-small | hash-mixed)
        case "$table" in
        hash-large | hash-large-md5) list="$req/large.list" ;;
        hash-small) list="$req/small.list" ;;
        hash-mixed) list="$req/mixed.list" ;;
        esac
        count=$(tr -cd '\0' <"$list" | wc -c)
        half=$(((count + 1) / 2))
        batch=$((half < 5000 ? half : 5000))
        warm "$list"
        peers=()
        peer trawlex "$T < $req/$table.json > /dev/null"
        if [ "$table" = hash-large-md5 ]; then
            peer 'rhash -P2' "xargs -0 -P2 -n $batch rhash --sha256 --md5 < $list > /dev/null"
            slow_peer hashdeep "hashdeep -c sha256,md5 -j2 -f <(tr '\0' '\n' < $list) > /dev/null"
            peer 'openssl -P2 (2 passes)' "xargs -0 -P2 -n $batch openssl dgst -sha256 < $list > /dev/null; xargs -0 -P2 -n $batch openssl dgst -md5 < $list > /dev/null"
        else
            peer 'openssl -P2' "xargs -0 -P2 -n $batch openssl dgst -sha256 < $list > /dev/null"
            peer 'rhash -P2' "xargs -0 -P2 -n $batch rhash --sha256 < $list > /dev/null"
            slow_peer hashdeep "hashdeep -c sha256 -j2 -f <(tr '\0' '\n' < $list) > /dev/null"
            slow_peer 'sha256sum -P2' "xargs -0 -P2 -n $batch sha256sum < $list > /dev/null"
        fi
        hf "$table" 3 "${peers[@]}"
        echo "peak_kib $table $(peak_kib "$req/$table.json")" >>"$results/memory.txt"
        ;;
    sniff)
        list="$req/sniff.list"
        warm "$list"
        peers=()
        peer trawlex "$T < $req/sniff.json > /dev/null"
        slow_peer 'file -P2' "xargs -0 -P2 -n 1000 file --mime-type < $list > /dev/null"
        peer 'read 4 KiB -P2' "xargs -0 -P2 -n 1000 head -q -c 4096 < $list > /dev/null"
        peer 'ceiling (C, 2 threads)' "$C heads $list 2 > /dev/null"
        hf "$table" 7 "${peers[@]}"
        ;;
    *)
        echo "unknown table $table" >&2
        exit 2
        ;;
    esac
done

python3 bench/trawlex-summary.py "$results" | tee "$results/summary.md"
