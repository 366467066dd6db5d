#!/usr/bin/env bash
# The main job: builds the app, the stand-in service, trawlex and the agent layout, starts the
# stand-in on 127.0.0.1:48620 (the dev preset's service URL) and opens the app. The stand-in
# stops when the app exits. Demo accounts: standin/README.md.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-deps.sh
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ostrel-ccache}"

cmake --preset dev >/dev/null
targets=(ostrel_app ostrel_standin trawlex)
# The agent's copy step exists once the agent has landed.
if cmake --build --preset dev --target help | grep -q '^ostrel_agents:'; then
    targets+=(ostrel_agents)
fi
cmake --build --preset dev -j "$(nproc)" --target "${targets[@]}"

port=48620
data="${XDG_DATA_HOME:-$HOME/.local/share}/ostrel-standin"
if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
    echo "run-app: port $port is already taken; stop the program using it first" >&2
    exit 1
fi
# --echo-mail prints the demo e-mails (one-time codes, activation links) on this console.
./build/dev/bin/ostrel_standin --port "$port" --data "$data" --echo-mail &
standin=$!
stop_standin() {
    kill "$standin" 2>/dev/null || true
    wait "$standin" 2>/dev/null || true
}
trap stop_standin EXIT
trap 'exit 130' INT TERM
for _ in $(seq 100); do
    if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
        break
    fi
    if ! kill -0 "$standin" 2>/dev/null; then
        echo "run-app: the stand-in service did not start" >&2
        exit 1
    fi
    sleep 0.1
done

./build/dev/bin/ostrel_app "$@"
