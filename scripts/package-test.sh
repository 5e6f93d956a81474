#!/usr/bin/env bash
# Builds the Debian package (scripts/package.sh, with this script's
# arguments, e.g. --from build), checks its desktop entries,
# metainfo and manual page, and installs it with
# `apt-get install ./varnok_<version>_amd64.deb` into a clean Debian 12
# root. There the installed varnok-unit serves a pseudo-terminal and the
# installed varnok and varnok13 run offscreen, connect to it and keep the
# session for two seconds (tests/package/installed-session.sh).
#
# The clean root is a minbase debootstrap from the machine's own apt mirror,
# with the machine's apt sources and package lists. It is made once and kept
# as a tarball in ~/.cache/varnok (VARNOK_CACHE), named after the suite and
# the date of the newest Release file of those sources; later runs unpack
# it. The packages apt downloads into the root are kept beside it for the
# next run. Needs root: runs through sudo otherwise.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "$(id -u)" -ne 0 ]; then
    exec sudo --preserve-env=VARNOK_CACHE,VARNOK_JOBS "$0" "$@"
fi

started=$SECONDS
phase_start=$SECONDS
phase() {  # phase <what was done>
    echo "   $1: $((SECONDS - phase_start)) s"
    phase_start=$SECONDS
}

./scripts/setup.sh
./scripts/package.sh "$@"
debs=(dist/varnok_*_amd64.deb)
[ "${#debs[@]}" -eq 1 ] || { echo "expected one package in dist/, found: ${debs[*]}" >&2; exit 1; }
deb="${debs[0]}"
# The library that presses "Подключить" in the installed programs.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "${VARNOK_JOBS:-2}" --target varnok_press_connect >/dev/null
press_connect=build/tests/package/libvarnok_press_connect.so
phase "package built"

work="$(mktemp -d -p /var/tmp varnok-package-test.XXXXXX)"
# The root lives in memory: unpacking, installing and throwing away some
# 700 MB of small files on a disk that discards what is deleted takes minutes.
root="$work/root"
root_mounted=0
mounts=()
cleanup() {
    local status=$?
    # Processes still running in the root keep its mounts busy.
    for pid in $(ls /proc | grep -E '^[0-9]+$'); do
        if [ "$(readlink "/proc/$pid/root" 2>/dev/null)" = "$root" ]; then
            kill -9 "$pid" 2>/dev/null || true
        fi
    done
    for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do
        umount "${mounts[i]}" 2>/dev/null || umount -l "${mounts[i]}" || true
    done
    if [ "$root_mounted" -eq 1 ]; then
        umount "$root" 2>/dev/null || umount -l "$root" || true
    fi
    # Never delete through a mount that is still there (the package cache).
    if grep -qF " $work/" /proc/self/mounts; then
        echo "left $work in place: something is still mounted below it" >&2
    else
        rm -rf "$work"
    fi
    exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

echo "== checks of the package's files =="
dpkg-deb -x "$deb" "$work/files"
desktop-file-validate "$work/files/usr/share/applications/"*.desktop
appstreamcli validate --no-net "$work/files/usr/share/metainfo/varnok.metainfo.xml" | grep -v '^$'
for entry in "$work/files/usr/share/applications/"*.desktop; do
    exec_name="$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry")"
    icon="$(sed -n 's/^Icon=//p' "$entry")"
    [ -x "$work/files/usr/bin/$exec_name" ] || { echo "$entry starts $exec_name, not in the package" >&2; exit 1; }
    [ -f "$work/files/usr/share/icons/hicolor/scalable/apps/$icon.svg" ] ||
        { echo "$entry names the icon $icon, not in the package" >&2; exit 1; }
done
man_warnings="$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$work/files/usr/share/man/man1/varnok-unit.1.gz" 2>&1 >/dev/null)"
[ -z "$man_warnings" ] || { echo "varnok-unit.1: $man_warnings" >&2; exit 1; }
dpkg-deb -f "$deb" Depends Recommends
phase "files checked"

echo "== a clean Debian 12 root =="
suite=bookworm
# The machine's own mirror: the URI of its first binary source for the suite,
# from deb822 sources or the one-line sources.list.
mirror="$(awk -v suite="$suite" 'BEGIN { RS = "" }
    {
        deb = 0; listed = 0; uri = ""
        n = split($0, lines, "\n")
        for (l = 1; l <= n; l++) {
            m = split(lines[l], w, /[[:space:]]+/)
            if (w[1] == "Types:") for (i = 2; i <= m; i++) if (w[i] == "deb") deb = 1
            if (w[1] == "Suites:") for (i = 2; i <= m; i++) if (w[i] == suite) listed = 1
            if (w[1] == "URIs:") uri = w[2]
        }
        if (deb && listed && uri != "") { print uri; exit }
    }' /etc/apt/sources.list.d/*.sources 2>/dev/null | head -n 1)"
if [ -z "$mirror" ] && [ -f /etc/apt/sources.list ]; then
    mirror="$(awk -v suite="$suite" '$1 == "deb" && $3 == suite { print $2; exit }' /etc/apt/sources.list)"
fi
[ -n "$mirror" ] || { echo "no apt source for $suite on this machine" >&2; exit 1; }
# The date of the newest Release file apt last fetched for the machine's
# sources, which the root takes over with their package lists: when the
# machine's lists move on (a point release, a security update), a root with
# the old lists would ask the mirror for packages it no longer has.
newest=0
for release in /var/lib/apt/lists/*_InRelease; do
    [ -f "$release" ] || continue
    stamp="$(date -u -d "$(sed -n 's/^Date: //p' "$release" | head -n 1)" +%s 2>/dev/null || echo 0)"
    if [ "$stamp" -gt "$newest" ]; then newest="$stamp"; fi
done
mirror_date="undated"
if [ "$newest" -gt 0 ]; then mirror_date="$(date -u -d "@$newest" +%Y%m%dT%H%M)"; fi
cache="${VARNOK_CACHE:-$HOME/.cache/varnok}"
tarball="$cache/$suite-minbase-$mirror_date.tar"
archives="$cache/$suite-apt-archives"
mkdir -p "$cache" "$archives/partial"

mount_in_root() {  # mount_in_root <target below the root> <mount arguments...>
    local target="$root$1"
    shift
    mount "$@" "$target"
    mounts+=("$target")
}
unmount_all() {
    for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do
        umount "${mounts[i]}"
    done
    mounts=()
}
in_root() {  # in_root <command...>: runs it in the root with a plain environment
    chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
        DEBIAN_FRONTEND=noninteractive "$@"
}

mkdir "$root"
mount -t tmpfs -o size=3g,mode=0755 varnok-test-root "$root"
root_mounted=1

if [ ! -f "$tarball" ]; then
    echo "debootstrap --variant=minbase $suite from $mirror (kept as $tarball)"
    debootstrap --variant=minbase "$suite" "$root" "$mirror" >"$work/debootstrap.log" 2>&1 ||
        { tail -n 20 "$work/debootstrap.log" >&2; exit 1; }
    # The machine's binary sources and its settings for an archive's dates
    # (a mirror kept at a fixed date has an expired Release file).
    rm -f "$root/etc/apt/sources.list"
    for sources in /etc/apt/sources.list.d/*.sources; do
        binary="$(awk 'BEGIN { RS = ""; ORS = "\n\n" } /(^|\n)Types:[^\n]*[[:space:]]deb([[:space:]]|$)/' "$sources")"
        [ -z "$binary" ] || echo "$binary" >"$root/etc/apt/sources.list.d/$(basename "$sources")"
    done
    [ -f /etc/apt/sources.list ] && grep -E '^[[:space:]]*deb[[:space:]]' /etc/apt/sources.list \
        >"$root/etc/apt/sources.list" || true
    apt-config dump | grep -E '^Acquire::Check-(Valid-Until|Date) ' \
        >"$root/etc/apt/apt.conf.d/99machine-mirror" || true
    cp /etc/resolv.conf "$root/etc/resolv.conf"
    mount_in_root /proc -t proc proc
    in_root apt-get update -q >"$work/apt-update.log" 2>&1 || { tail -n 20 "$work/apt-update.log" >&2; exit 1; }
    in_root apt-get clean
    unmount_all
    tar -C "$root" --numeric-owner -cf "$tarball.part" .
    rm -f "$cache/$suite-minbase-"*.tar
    mv "$tarball.part" "$tarball"
    phase "root made"
else
    tar -C "$root" --numeric-owner -xpf "$tarball"
    cp /etc/resolv.conf "$root/etc/resolv.conf"
    phase "root unpacked from $tarball"
fi

echo "== apt-get install ./$(basename "$deb") =="
mount_in_root /proc -t proc proc
# A pseudo-terminal instance of the root's own, for varnok-unit's port.
mount_in_root /dev/pts -t devpts -o newinstance,ptmxmode=0666,mode=0620 devpts
mount_in_root /var/cache/apt/archives --bind "$archives"
# dpkg syncs every file it unpacks; the root is thrown away afterwards.
echo force-unsafe-io >"$root/etc/dpkg/dpkg.cfg.d/varnok-test-unsafe-io"
cp "$deb" "$root/tmp/"
in_root bash -c "cd /tmp && apt-get install -y -q ./$(basename "$deb")" >"$work/install.log" 2>&1 ||
    { tail -n 30 "$work/install.log" >&2; exit 1; }
grep -E '^(Need to get|After this operation)' "$work/install.log" || true
phase "installed"

echo "== the installed programs connect to the installed varnok-unit =="
mkdir -p "$root/tmp/varnok-test"
cp tests/package/installed-session.sh "$press_connect" "$root/tmp/varnok-test/"
in_root bash /tmp/varnok-test/installed-session.sh \
    "/tmp/varnok-test/$(basename "$press_connect")" varnok varnok13
phase "sessions run"

unmount_all
umount "$root"
root_mounted=0
rm -rf "$work"
echo "package test passed in $((SECONDS - started)) s"
