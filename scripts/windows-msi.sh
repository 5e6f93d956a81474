#!/usr/bin/env bash
# Builds the Windows installer of both programs from the zip's folder:
#   scripts/windows-msi.sh FOLDER VERSION OUTPUT.msi
# FOLDER is the unpacked varnok-<version>-windows-x64 folder (every file in
# it is installed, in its place); VERSION is the programs' a.b.c.d. The
# installer's own version is a.b.d: Windows Installer compares only the
# first three parts of a version, so 1.4.0.143 and 1.4.0.144 would count as
# the same version and neither would upgrade the other.
#
# wixl (Debian package wixl) builds it from packaging/windows/varnok.wxs and
# a list of the files that wixl-heat makes; msibuild (msitools) then puts in
# the Russian texts with the database's code page, which wixl cannot set.
set -euo pipefail

folder="$(cd "$1" && pwd)"
version="$2"
output="$(cd "$(dirname "$3")" && pwd)/$(basename "$3")"
root="$(cd "$(dirname "$0")/.." && pwd)"

IFS=. read -r major minor _ build <<<"$version"
msi_version="$major.$minor.$build"

work="$(mktemp -d "${TMPDIR:-/tmp}/varnok-msi.XXXXXX")"
trap 'rm -rf "$work"' EXIT
cp "$root/packaging/windows/varnok.wxs" "$root/packaging/windows/varnok.ico" "$work/"
ln -s "$folder" "$work/files"
(
    cd "$work"
    find files/ -type f | LC_ALL=C sort |
        wixl-heat --prefix files/ --directory-ref INSTALLDIR --component-group ProgramFiles \
            --var var.Files --win64 >files.wxs
    wixl --arch x64 -D Version="$msi_version" -D Files=files -D Win64=yes -o varnok.msi varnok.wxs files.wxs
    printf '\r\n\r\n1251\t_ForceCodepage\r\n' >_ForceCodepage.idt
    msibuild varnok.msi -i _ForceCodepage.idt
    msibuild varnok.msi \
        -q "UPDATE \`Shortcut\` SET \`Name\` = 'Варнок' WHERE \`Shortcut\` = 'VarnokShortcut'" \
        -q "UPDATE \`Shortcut\` SET \`Name\` = 'Варнок 1.3' WHERE \`Shortcut\` = 'Varnok13Shortcut'" \
        -q "UPDATE \`LaunchCondition\` SET \`Description\` = 'Установлена более новая версия Varnok.'"
)
mv "$work/varnok.msi" "$output"
