#!/usr/bin/env bash
# Builds both programs for 64-bit Windows and packs them with everything they
# need into dist/varnok-<version>-windows-x64.zip: varnok.exe (1.4 beta),
# varnok13.exe (1.3), the Qt and compiler run-time DLLs (PrintSupport among
# them, for printing reports), the Windows platform plugin and style, Qt's
# Russian translation, qt.conf and a read-me; and the same folder into the
# installer dist/varnok-<version>-windows-x64.msi
# (scripts/windows-msi.sh).
#
# Checks that both programs carry their icon, version resource and a
# well-formed manifest (scripts/windows-resources.sh). With
# VARNOK_SIGN_PKCS12 set, signs the programs and DLLs before they are
# packed, and the installer (scripts/windows-sign.sh says how).
#
# Qt for Windows comes from scripts/windows-qt.sh (built once into a cache
# outside the checkout). The programs are built in build-win-gui/.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/setup.sh

jobs="${VARNOK_JOBS:-2}"
qt="$(./scripts/windows-qt.sh)"
triplet=x86_64-w64-mingw32
gcc_runtime="/usr/lib/gcc/$triplet/$(${triplet}-g++-posix -dumpversion)"
thread_runtime="/usr/$triplet/lib"

echo "-- building the programs for Windows (build-win-gui/)"
cmake -S . -B build-win-gui -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$qt/lib/cmake/Qt6/qt.toolchain.cmake" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DCMAKE_BUILD_TYPE=Release -DVARNOK_BUILD_TESTS=OFF -DVARNOK_BUILD_BENCH=OFF >/dev/null
cmake --build build-win-gui -j "$jobs" --target varnok varnok13

version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build-win-gui/CMakeCache.txt)"
name="varnok-$version-windows-x64"
stage="build-win-gui/stage/$name"
rm -rf "build-win-gui/stage"
mkdir -p "$stage/platforms" "$stage/styles" "$stage/translations"

cp build-win-gui/shell/varnok.exe build-win-gui/release13/varnok13.exe "$stage/"
# PrintSupport prints the fault report; Qt builds its Windows printer
# support (the print dialog and the system's printers, through winspool) into
# Qt6PrintSupport.dll itself, so there is no plugin folder for it.
cp "$qt/bin/Qt6Core.dll" "$qt/bin/Qt6Gui.dll" "$qt/bin/Qt6Widgets.dll" \
    "$qt/bin/Qt6PrintSupport.dll" "$stage/"
cp "$qt/plugins/platforms/qwindows.dll" "$stage/platforms/"
cp "$qt/plugins/styles/qwindowsvistastyle.dll" "$stage/styles/"
cp "$gcc_runtime/libstdc++-6.dll" "$gcc_runtime/libgcc_s_seh-1.dll" \
    "$thread_runtime/libwinpthread-1.dll" "$stage/"
cp /usr/share/qt6/translations/qtbase_ru.qm "$stage/translations/"
find "$stage" -name '*.exe' -o -name '*.dll' | xargs "${triplet}-strip" --strip-unneeded
./scripts/windows-resources.sh "$stage"/*.exe

# Qt looks for its plugins and translations beside the programs.
printf '[Paths]\r\nPrefix = .\r\nPlugins = .\r\nTranslations = translations\r\n' >"$stage/qt.conf"
# The read-me in UTF-8 with a byte order mark and CRLF line ends, as Windows
# editors expect.
{
    printf '\xEF\xBB\xBF'
    sed "s/@VERSION@/$version/g; s/\$/\r/" packaging/windows/README.txt
} >"$stage/README.txt"

# Every DLL the programs and plugins import must be in the folder or be
# part of Windows itself (packaging/windows/system-dlls.txt, and the API sets
# api-ms-win-*, which Windows 8 and later resolve).
missing="$(
    for file in "$stage"/*.exe "$stage"/*.dll "$stage"/*/*.dll; do
        ${triplet}-objdump -p "$file" | sed -n 's/^\s*DLL Name: //p'
    done | sort -u | while read -r dll; do
        case "$dll" in api-ms-win-*) continue ;; esac  # Windows' own API sets
        if [ ! -e "$stage/$dll" ] && ! grep -qix "$dll" packaging/windows/system-dlls.txt; then
            echo "$dll"
        fi
    done
)"
if [ -n "$missing" ]; then
    echo "DLLs neither packed nor part of Windows:" $missing >&2
    exit 1
fi

if [ -n "${VARNOK_SIGN_PKCS12:-}" ]; then
    find "$stage" -name '*.exe' -o -name '*.dll' | sort | xargs ./scripts/windows-sign.sh
fi

mkdir -p dist
rm -f "dist/$name.zip" "dist/$name.msi"
(cd "build-win-gui/stage" && cmake -E tar cf "$OLDPWD/dist/$name.zip" --format=zip "$name")
echo "-- dist/$name.zip: $(du -k "dist/$name.zip" | cut -f1) KB packed, $(du -sk "$stage" | cut -f1) KB unpacked"
./scripts/windows-msi.sh "$stage" "$version" "dist/$name.msi"
if [ -n "${VARNOK_SIGN_PKCS12:-}" ]; then
    ./scripts/windows-sign.sh "dist/$name.msi"
fi
echo "-- dist/$name.msi: $(du -k "dist/$name.msi" | cut -f1) KB"
