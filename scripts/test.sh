#!/usr/bin/env bash
# Sets up, builds and runs every test: the format check, the normal build,
# the same tests under AddressSanitizer + UndefinedBehaviorSanitizer (every
# test with windows also once on a screen scaled to 150 %), every test again
# under ThreadSanitizer (the windows' sessions and fault scenarios included),
# short runs of the fuzz targets, the Windows build's tests under wine, the
# Windows zip of both programs (Qt for Windows built once into a cache
# outside the checkout) smoke-tested under wine on a private display, and
# the Debian package installed into a clean Debian 12 root.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/setup.sh

jobs="${VARNOK_JOBS:-2}"
export QT_QPA_PLATFORM=offscreen

stage() {  # stage <name>: a header with the time since the command started
    printf '== %s (at %d min %02d s) ==\n' "$1" $((SECONDS / 60)) $((SECONDS % 60))
}

# Qt for Windows is the longest build, and is made only once a machine: when
# it is missing it builds from the start, in the background at idle
# priority, in the time the tests below leave the processors unused (they
# mostly wait for the line). The Windows zip stage waits for it. On its own
# session, so that a failed stage stops it with all its compilers.
mkdir -p build-logs
setsid chrt --idle 0 nice -n 19 ./scripts/windows-qt.sh >build-logs/windows-qt.log 2>&1 &
windows_qt=$!
trap 'kill -- -"$windows_qt" 2>/dev/null || true' EXIT

build() {  # build <dir> <cmake options...>
    local dir="$1"
    shift
    cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
    cmake --build "$dir" -j "$jobs"
}

stage "format"
./scripts/format-check.sh

stage "normal build"
build build -DCMAKE_BUILD_TYPE=RelWithDebInfo
ctest --test-dir build --output-on-failure -j "$jobs"

stage "AddressSanitizer + UndefinedBehaviorSanitizer, windows also at 150 %"
build build-asan -DCMAKE_BUILD_TYPE=Debug -DVARNOK_SANITIZE=address -DVARNOK_BUILD_BENCH=OFF \
    -DVARNOK_GUI_TEST_SCREEN=scaled-150
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build-asan --output-on-failure -j "$jobs" -LE nosan

stage "ThreadSanitizer: the link, the sessions, both windows and the fault scenarios"
build build-tsan -DCMAKE_BUILD_TYPE=Debug -DVARNOK_SANITIZE=thread -DVARNOK_BUILD_BENCH=OFF
# Qt comes from Debian, not built for ThreadSanitizer: its own threads (the
# image thread pool) allocate and free under Qt's locks, which the checker
# cannot see. ignore_noninstrumented_modules leaves out only the calls made
# from inside Qt's libraries; every access made by our code is still checked.
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:ignore_noninstrumented_modules=1 \
    ctest --test-dir build-tsan --output-on-failure -j "$jobs" -LE nosan

stage "fuzz targets, short runs over the seed corpus"
build build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DVARNOK_FUZZ=ON \
    -DVARNOK_BUILD_GUI=OFF -DVARNOK_BUILD_BENCH=OFF
ctest --test-dir build-fuzz --output-on-failure -j "$jobs" -L fuzz

stage "Windows build under wine"
./scripts/windows-tests.sh

stage "Windows zip, smoke test under wine"
if ! wait "$windows_qt"; then
    cat build-logs/windows-qt.log >&2
    exit 1
fi
tail -n 3 build-logs/windows-qt.log
./scripts/windows.sh
./scripts/windows-smoke.sh

stage "Debian package, installed into a clean Debian 12 root"
# From the normal tree, already built: the package's programs are that
# build's, their debug information stripped.
./scripts/package-test.sh --from build
stage "done"
