#!/usr/bin/env bash
# Sets up, builds and runs every test: the format check, the normal build,
# the same tests under AddressSanitizer + UndefinedBehaviorSanitizer (every
# test with windows also once on a screen scaled to 150 %), every test again
# under ThreadSanitizer (the windows' sessions and fault scenarios included),
# short runs of the fuzz targets, the Windows build's tests under wine, the
# Windows zip of both programs (Qt for Windows built once into a cache
# outside the checkout) smoke-tested under wine on a private display, the
# Windows installer installed, upgraded, run and uninstalled under wine, and
# the Debian package installed into a clean Debian 12 root.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/setup.sh

jobs="${VARNOK_JOBS:-2}"
export QT_QPA_PLATFORM=offscreen

stage() {  # stage <name>: a header with the time since the command started
    printf '== %s (at %d min %02d s) ==\n' "$1" $((SECONDS / 60)) $((SECONDS % 60))
}

# Two stages run in the background, each on a session of its own, which the
# kernel schedules as a group beside the tests (they mostly wait for the
# line, and leave the processors to it); a failed stage stops them with all
# their compilers. The stage that needs each one waits for it and shows its
# output.
# - The Windows zip and installer (scripts/windows.sh), from the start: Qt
#   for Windows, the longest build, is made once a machine, then both
#   programs.
# - The Debian package and its install test, as soon as the normal tree is
#   built: the package's programs are that build's, their debug information
#   stripped, and most of the stage waits for the mirror.
mkdir -p build-logs
setsid ./scripts/windows.sh >build-logs/windows-zip.log 2>&1 &
windows_zip=$!
package=""
trap 'for job in $windows_zip $package; do kill -- -"$job" 2>/dev/null || true; done' EXIT

finished() {  # finished <pid> <log>: waits for a background stage and shows its output
    local status=0
    wait "$1" || status=$?
    grep -v '^\[[0-9]*/[0-9]*\] ' "$2" || true
    if [ "$status" -ne 0 ]; then
        echo "failed with status $status (the whole output: $2)" >&2
        exit 1
    fi
}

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
setsid ./scripts/package-test.sh --from build >build-logs/package.log 2>&1 &
package=$!
ctest --test-dir build --output-on-failure -j "$jobs"

stage "AddressSanitizer + UndefinedBehaviorSanitizer, windows also at 150 %"
build build-asan -DCMAKE_BUILD_TYPE=Debug -DVARNOK_SANITIZE=address -DVARNOK_BUILD_BENCH=OFF \
    -DVARNOK_GUI_TEST_SCREEN=scaled-150
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build-asan --output-on-failure -j "$jobs" -LE nosan

stage "Debian package, installed into a clean Debian 12 root (in the background since the normal build)"
finished "$package" build-logs/package.log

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

stage "Windows zip and installer (in the background since the start), smoke test under wine"
finished "$windows_zip" build-logs/windows-zip.log
./scripts/windows-smoke.sh

stage "Windows installer under wine: install, upgrade, the installed programs, uninstall, signing"
./scripts/windows-msi-test.sh
stage "done"
