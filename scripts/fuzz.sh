#!/usr/bin/env bash
# Long fuzzing runs of every fuzz target from the seed corpus, two targets at
# a time (VARNOK_JOBS). New inputs are kept in
# build-fuzz/tests/fuzz/<target>-found; a crash leaves its input in
# build-fuzz/ as crash-*, to be turned into a regular test. Each target's
# output is in build-fuzz/<target>.log; the table at the end gives its
# executions, their rate and the inputs it kept.
#
#   ./scripts/fuzz.sh [SECONDS]          each target for SECONDS (default 600)
#   ./scripts/fuzz.sh --runs N           each target for N executions
#   ./scripts/fuzz.sh --merge            adds to the seed corpus the found
#                                        inputs that reach new code
set -euo pipefail
cd "$(dirname "$0")/.."

limit="-max_total_time=600"
merge=0
case "${1:-}" in
    "") ;;
    --runs) limit="-runs=${2:?usage: $0 --runs N}" ;;
    --merge) merge=1 ;;
    *[!0-9]*) echo "usage: $0 [SECONDS | --runs N | --merge]" >&2; exit 2 ;;
    *) limit="-max_total_time=$1" ;;
esac

./scripts/setup.sh
jobs="${VARNOK_JOBS:-2}"
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
    -DVARNOK_FUZZ=ON -DVARNOK_BUILD_GUI=OFF -DVARNOK_BUILD_BENCH=OFF >/dev/null
cmake --build build-fuzz -j "$jobs"

cd build-fuzz
names=()
for target in tests/fuzz/*_fuzz; do
    names+=("$(basename "$target" _fuzz)")
done

if [ "$merge" -eq 1 ]; then
    for name in "${names[@]}"; do
        echo "== $name: merging found inputs into the seed corpus =="
        "tests/fuzz/${name}_fuzz" -merge=1 -max_len=1024 "../tests/fuzz/corpus/${name}" \
            "tests/fuzz/${name}-found" 2>&1 | grep -E '^MERGE-OUTER: [0-9]+ new files' || true
    done
    exit 0
fi

echo "== $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, ${limit#-}, $jobs targets at a time =="
status=0
running=0
run() {  # run <name>: one target, its output in <name>.log
    "tests/fuzz/${1}_fuzz" "$limit" -max_len=1024 -print_final_stats=1 \
        "tests/fuzz/${1}-found" "../tests/fuzz/corpus/${1}" >"${1}.log" 2>&1
}
# The next target starts as soon as any one has finished.
for name in "${names[@]}"; do
    if [ "$running" -ge "$jobs" ]; then
        wait -n || status=1
        running=$((running - 1))
    fi
    run "$name" &
    running=$((running + 1))
done
while [ "$running" -gt 0 ]; do
    wait -n || status=1
    running=$((running - 1))
done

printf '%-16s %14s %12s %8s %s\n' target executions "per second" kept result
for name in "${names[@]}"; do
    runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "${name}.log" | tail -1)"
    seconds="$(sed -n 's/^stat::average_exec_per_sec: *//p' "${name}.log" | tail -1)"
    kept="$(sed -n 's/^stat::new_units_added: *//p' "${name}.log" | tail -1)"
    result=clean
    grep -qE '^==[0-9]+==ERROR|^SUMMARY: |deadly signal|Test unit written' "${name}.log" && result="FINDING, see build-fuzz/${name}.log"
    printf '%-16s %14s %12s %8s %s\n' "$name" "${runs:-?}" "${seconds:-?}" "${kept:-?}" "$result"
done
exit "$status"
