#!/usr/bin/env bash
# Builds the Debian package dist/varnok_<version>_amd64.deb: varnok,
# varnok13 and varnok-unit in /usr/bin, the desktop entries, the icon, the
# AppStream metainfo and varnok-unit's manual page. A Release build of the
# programs alone, in build-package/; the package's dependencies are worked
# out from the programs by dpkg-shlibdeps. Built at -O2, as Debian builds
# its packages (GCC 12 at CMake's -O3 reports a false array bound inside
# std::vector that the warnings-as-errors build stops at).
#
#   ./scripts/package.sh              build-package/, Release at -O2
#   ./scripts/package.sh --from DIR   the package from a tree already built
#                                     (the test command's RelWithDebInfo
#                                     build/: the same code, its debug
#                                     information stripped as always)
set -euo pipefail
cd "$(dirname "$0")/.."

tree=build-package
case "${1:-}" in
    "") ;;
    --from)
        tree="${2:?usage: $0 [--from BUILD_DIR]}"
        [ -f "$tree/CPackConfig.cmake" ] || { echo "$tree: no CMake tree with packaging" >&2; exit 2; }
        ;;
    *)
        echo "usage: $0 [--from BUILD_DIR]" >&2
        exit 2
        ;;
esac

./scripts/setup.sh
if [ "$tree" = build-package ]; then
    cmake -S . -B build-package -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" -DVARNOK_BUILD_TESTS=OFF -DVARNOK_BUILD_BENCH=OFF \
        >/dev/null
fi
cmake --build "$tree" -j "${VARNOK_JOBS:-2}" --target varnok varnok13 varnok-unit varnok_man_page
rm -f "$tree"/varnok_*.deb
(cd "$tree" && cpack -G DEB >/dev/null)
mkdir -p dist
rm -f dist/varnok_*.deb
cp "$tree"/varnok_*.deb dist/
ls -l dist/varnok_*.deb
