#!/usr/bin/env bash
# Screenshots of both programs connected to varnok-unit, in the Information
# view, on a screen scaled to 150 % and to 200 %: docs/varnok-150.png,
# docs/varnok-200.png, docs/varnok13-150.png and docs/varnok13-200.png.
# Offscreen, no display needed; built in build/ like the test command's tree.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "${VARNOK_JOBS:-2}" --target high_dpi_test
for screen in scaled-150 scaled-200; do
    VARNOK_SCREENSHOTS="$PWD/docs" \
        QT_QPA_PLATFORM="offscreen:configfile=$PWD/tests/support/screens/$screen.json" \
        ./build/tests/robustness/high_dpi_test
done
ls -l docs/varnok*-1[5]0.png docs/varnok*-200.png
