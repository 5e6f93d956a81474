#!/usr/bin/env bash
# Builds the Debian package dist/varnok_<version>_amd64.deb: varnok,
# varnok13 and varnok-unit in /usr/bin, the desktop entries, the icon, the
# AppStream metainfo and varnok-unit's manual page. A Release build of the
# programs alone, in build-package/; the package's dependencies are worked
# out from the programs by dpkg-shlibdeps. Built at -O2, as Debian builds
# its packages (GCC 12 at CMake's -O3 reports a false array bound inside
# std::vector that the warnings-as-errors build stops at).
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/setup.sh
cmake -S . -B build-package -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
    -DVARNOK_BUILD_TESTS=OFF -DVARNOK_BUILD_BENCH=OFF >/dev/null
cmake --build build-package -j "${VARNOK_JOBS:-2}"
rm -f build-package/varnok_*.deb
(cd build-package && cpack -G DEB >/dev/null)
mkdir -p dist
rm -f dist/varnok_*.deb
cp build-package/varnok_*.deb dist/
ls -l dist/varnok_*.deb
