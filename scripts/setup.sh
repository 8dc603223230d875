#!/usr/bin/env bash
# Makes a fresh Debian 12 machine ready to build and test the library.
# Idempotent; run as root (or through sudo). Everything it installs is
# either an apt package or lives in the project's cache folder.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/.." && pwd)"
. "$here/env.sh"

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

stamp_dir="$ORVA_CACHE"
mkdir -p "$stamp_dir"

packages=(
    cmake ninja-build make dpkg-dev
    g++-mingw-w64-i686 g++-mingw-w64-x86-64 binutils-mingw-w64-i686
    wine wine32:i386 wine64
    xvfb xauth
    libxinerama1:i386 x11-xserver-utils x11-utils
    libboost1.74-dev libboost-serialization1.74-dev
    libboost-regex1.74-dev libboost-thread1.74-dev
    googletest g++ python3
    locales
    libcli11-dev nlohmann-json3-dev
    golang-go clang lld llvm
    fp-compiler
)

need_apt=0
if ! dpkg --print-foreign-architectures | grep -qx i386; then
    as_root dpkg --add-architecture i386
    need_apt=1
fi

# Boost's Windows libraries are built from Debian's own source package,
# which needs a deb-src entry next to the existing binary entry.
src_list=/etc/apt/sources.list.d/orva-deb-src.sources
if [ ! -f "$src_list" ]; then
    as_root tee "$src_list" >/dev/null <<'SRC'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
    need_apt=1
fi

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
if [ "${#missing[@]}" -gt 0 ]; then
    if [ "$need_apt" -eq 1 ] || [ ! -f "$stamp_dir/apt-updated" ]; then
        as_root apt-get update -q
        touch "$stamp_dir/apt-updated"
    fi
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# Wine takes its ANSI code page from the locale: 936 needs zh_CN generated.
if ! locale -a 2>/dev/null | grep -qix 'zh_CN\.utf-\?8'; then
    as_root localedef -i zh_CN -f UTF-8 zh_CN.UTF-8
fi

"$here/build-boost.sh" i686
"$here/build-boost.sh" x86_64

# A 32-bit Wine prefix, made once (under the locale of code page 936) and
# reused.
if [ ! -f "$ORVA_WINEPREFIX/system.reg" ]; then
    mkdir -p "$(dirname "$ORVA_WINEPREFIX")"
    LANG="$ORVA_WINE_LOCALE" LC_ALL="$ORVA_WINE_LOCALE" \
        WINEPREFIX="$ORVA_WINEPREFIX" WINEARCH=win32 WINEDEBUG=-all wineboot -i
    WINEPREFIX="$ORVA_WINEPREFIX" wineserver -w || true
fi
echo "setup: ready (cache $ORVA_CACHE)"
