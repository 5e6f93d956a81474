#!/usr/bin/env bash
# Cross-builds Qt for 64-bit Windows (Core, Gui, Widgets, PrintSupport, Test
# and the Windows platform plugin) with mingw-w64, from Debian's own source package
# of the Qt the Linux build uses, and installs it into a cache folder outside
# the checkout. Debian's Qt host tools (moc, rcc, uic) are used as they are.
#
# The folder is keyed by the Debian version of Qt and the compiler's: when it
# is there and complete this script only prints its path, so only the first
# run on a machine takes long (about 20 minutes on 2 cores).
#
#   scripts/windows-qt.sh           builds when needed, prints the prefix
#   VARNOK_CACHE=/some/dir ...      cache root (default ~/.cache/varnok)
set -euo pipefail
cd "$(dirname "$0")/.."
source_tree="$PWD"

jobs="${VARNOK_JOBS:-2}"
cache_root="${VARNOK_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/varnok}"

qt_version="$(dpkg-query -W -f='${Version}' qt6-base-dev)"
compiler_version="$(x86_64-w64-mingw32-g++-posix -dumpversion)"
key="qt-${qt_version//[^A-Za-z0-9.]/_}-mingw${compiler_version}-x86_64"
prefix="$cache_root/$key"

# What Qt is made with and of. A cached Qt made otherwise is made again.
qt_options=(
    -DCMAKE_BUILD_TYPE=Release
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF
    -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_dbus=OFF -DFEATURE_vulkan=OFF
    -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF
    -DFEATURE_zstd=OFF -DFEATURE_icu=OFF -DFEATURE_freetype=OFF -DFEATURE_pkg_config=OFF
    -DINPUT_opengl=no -DFEATURE_opengl=OFF -DFEATURE_tabletevent=OFF
    -DFEATURE_direct2d1_1=OFF
    -DFEATURE_system_zlib=OFF -DFEATURE_system_png=OFF -DFEATURE_system_jpeg=OFF
    -DFEATURE_system_pcre2=OFF -DFEATURE_system_harfbuzz=OFF
    -DFEATURE_system_doubleconversion=OFF
)
recipe="$(printf '%s\n' "${qt_options[@]}")"

if [ -f "$prefix/.complete" ] && [ "$(cat "$prefix/.complete")" = "$recipe" ]; then
    echo "$prefix"
    exit 0
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then
    sudo="sudo"
fi

# The machine's own apt sources, as source sources, so that apt-get source
# fetches exactly the version that is installed.
if ! apt-get source --print-uris -qq "qt6-base=$qt_version" >/dev/null 2>&1; then
    echo "-- enabling source packages of the machine's apt sources" >&2
    for list in /etc/apt/sources.list.d/*.sources; do
        [ -f "$list" ] || continue
        grep -q '^Types:.*\bdeb\b' "$list" || continue
        grep -q 'deb-src' "$list" && continue
        sed 's/^Types:.*/Types: deb-src/' "$list" |
            $sudo tee "/etc/apt/sources.list.d/varnok-src-$(basename "$list")" >/dev/null
    done
    if [ -f /etc/apt/sources.list ]; then
        sed -n 's/^deb /deb-src /p' /etc/apt/sources.list |
            $sudo tee /etc/apt/sources.list.d/varnok-src.list >/dev/null
    fi
    $sudo apt-get update -q >&2
fi
if ! command -v dpkg-source >/dev/null; then
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends dpkg-dev >&2
fi

work="$cache_root/$key.work"
rm -rf "$work" "$prefix"
mkdir -p "$work"
(cd "$work" && apt-get source -q "qt6-base=$qt_version" >&2)
qtbase="$(find "$work" -maxdepth 1 -mindepth 1 -type d -name 'qt6-base-*' | head -n 1)"

# The installed Qt records the toolchain file's path: keep a copy beside it,
# so the cache does not depend on where this checkout lives.
mkdir -p "$prefix"
cp "$source_tree/cmake/mingw-w64-x86_64.cmake" "$prefix/toolchain.cmake"

echo "-- configuring Qt for Windows in $work/build" >&2
cmake -S "$qtbase" -B "$work/build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$prefix/toolchain.cmake" \
    -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DQT_HOST_PATH=/usr \
    -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    "${qt_options[@]}" >"$work/configure.log" 2>&1 ||
    { tail -n 40 "$work/configure.log" >&2; exit 1; }

echo "-- building Qt for Windows ($jobs jobs)" >&2
cmake --build "$work/build" -j "$jobs" >"$work/build.log" 2>&1 ||
    { tail -n 40 "$work/build.log" >&2; exit 1; }
cmake --install "$work/build" >"$work/install.log" 2>&1 ||
    { tail -n 20 "$work/install.log" >&2; exit 1; }

printf '%s\n' "$recipe" >"$prefix/.complete"
rm -rf "$work"
echo "$prefix"
