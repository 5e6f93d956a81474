#!/usr/bin/env bash
# A long run of the real window against varnok-unit: views switched every few
# seconds, a setting written and read back on every visit of the Settings
# view, a disconnect and connect every 30 s and every fifth time the unit
# falling silent so that the watchdog ends the session. Prints resident
# memory, threads, descriptors and the link's queue depth every minute, and
# a verdict at the end (exit status 1 when a setting was lost, a connect
# failed, a message box came up, or a thread or descriptor was left behind).
#
#   ./scripts/soak.sh [MINUTES]            default 60
#   ./scripts/soak.sh MINUTES --record     a recording runs through every session
set -euo pipefail
cd "$(dirname "$0")/.."

minutes="${1:-60}"
record=()
[ "${2:-}" = --record ] && record=(--record 1)
./scripts/setup.sh

jobs="${VARNOK_JOBS:-2}"
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
    -DVARNOK_BUILD_TESTS=OFF >/dev/null
cmake --build build-bench -j "$jobs" --target window_soak varnok-unit

echo "== $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg) =="
QT_QPA_PLATFORM=offscreen ./build-bench/bench/window_soak --minutes "$minutes" "${record[@]}"
