#!/usr/bin/env bash
# Long fuzzing runs of every fuzz target from the seed corpus, two processes
# at a time (VARNOK_JOBS). New inputs are kept in
# build-fuzz/tests/fuzz/<target>-found; a crash leaves its input in
# build-fuzz/ as crash-*, to be turned into a regular test. Each process's
# output is in build-fuzz/<target>.log (<target>.<worker>.log with several
# workers); the table at the end gives each target's executions, their rate
# and the inputs it kept.
#
#   ./scripts/fuzz.sh [SECONDS]          each target for SECONDS (default 600)
#   ./scripts/fuzz.sh --runs N           each target for N executions
#   ./scripts/fuzz.sh --merge            adds to the seed corpus the found
#                                        inputs that reach new code
# and, with any of the first two:
#   --only NAME[,NAME...]                only these targets
#   --workers W                          each target as W processes with
#                                        seeds of their own, sharing their
#                                        found inputs; N executions in all
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
    echo "usage: $0 [SECONDS | --runs N | --merge] [--only NAME,...] [--workers W]" >&2
    exit 2
}
seconds=600
runs=""
merge=0
only=""
workers=1
while [ $# -gt 0 ]; do
    case "$1" in
        --runs) runs="${2:-}"; shift ;;
        --merge) merge=1 ;;
        --only) only="${2:-}"; shift ;;
        --workers) workers="${2:-}"; shift ;;
        *[!0-9]* | "") usage ;;
        *) seconds="$1" ;;
    esac
    shift
done
case "$runs$workers" in *[!0-9]*) usage ;; esac
[ "$workers" -ge 1 ] || usage

./scripts/setup.sh
jobs="${VARNOK_JOBS:-2}"
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
    -DVARNOK_FUZZ=ON -DVARNOK_BUILD_GUI=OFF -DVARNOK_BUILD_BENCH=OFF >/dev/null
cmake --build build-fuzz -j "$jobs"

cd build-fuzz
names=()
for target in tests/fuzz/*_fuzz; do
    name="$(basename "$target" _fuzz)"
    if [ -z "$only" ] || [[ ",$only," == *",$name,"* ]]; then
        names+=("$name")
    fi
done
[ "${#names[@]}" -gt 0 ] || { echo "no fuzz target named $only" >&2; exit 2; }

max_len() {  # max_len <name>: the longest input; a recording's header line is long
    if [ "$1" = recording_reader ]; then echo 4096; else echo 1024; fi
}

if [ "$merge" -eq 1 ]; then
    for name in "${names[@]}"; do
        echo "== $name: merging found inputs into the seed corpus =="
        "tests/fuzz/${name}_fuzz" -merge=1 -max_len="$(max_len "$name")" "../tests/fuzz/corpus/${name}" \
            "tests/fuzz/${name}-found" 2>&1 | grep -E '^MERGE-OUTER: [0-9]+ new files' || true
    done
    exit 0
fi

if [ -n "$runs" ]; then
    limit="-runs=$(((runs + workers - 1) / workers))"
    what="$runs executions"
else
    limit="-max_total_time=$seconds"
    what="$seconds s"
fi
logs() {  # logs <name>: the output of each of the target's processes
    if [ "$workers" -eq 1 ]; then echo "$1.log"; else seq -f "$1.%g.log" 1 "$workers"; fi
}
echo "== $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, $what a target in $workers" \
    "process(es), $jobs processes at a time =="
status=0
running=0
run() {  # run <name> <log> <seed>: one process of a target
    "tests/fuzz/${1}_fuzz" "$limit" -seed="$3" -max_len="$(max_len "$1")" -print_final_stats=1 \
        "tests/fuzz/${1}-found" "../tests/fuzz/corpus/${1}" >"$2" 2>&1
}
# The next process starts as soon as any one has finished.
for name in "${names[@]}"; do
    seed=0
    for log in $(logs "$name"); do
        if [ "$running" -ge "$jobs" ]; then
            wait -n || status=1
            running=$((running - 1))
        fi
        seed=$((seed + 1))
        run "$name" "$log" "$seed" &
        running=$((running + 1))
    done
done
while [ "$running" -gt 0 ]; do
    wait -n || status=1
    running=$((running - 1))
done

stat() {  # stat <name> <key>: the sum of a final statistic over the target's processes
    local log
    for log in $(logs "$1"); do
        sed -n "s/^stat::$2: *//p" "$log" | tail -1
    done | awk '{ s += $1; n++ } END { if (n) print s; else print "?" }'
}
printf '%-16s %14s %12s %8s %s\n' target executions "per second" kept result
for name in "${names[@]}"; do
    result=clean
    for log in $(logs "$name"); do
        grep -qE '^==[0-9]+==ERROR|^SUMMARY: |deadly signal|Test unit written' "$log" &&
            result="FINDING, see build-fuzz/$log"
    done
    # Rates add up: the processes ran side by side.
    printf '%-16s %14s %12s %8s %s\n' "$name" "$(stat "$name" number_of_executed_units)" \
        "$(stat "$name" average_exec_per_sec)" "$(stat "$name" new_units_added)" "$result"
done
exit "$status"
