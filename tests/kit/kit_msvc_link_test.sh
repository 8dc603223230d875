#!/usr/bin/env bash
# The kit's import library as an MSVC project's linker meets it: an object
# compiled for the MSVC ABI links against lib/OrvaAdBlock.lib with lld-link's
# defaults (/SAFESEH on x86; only the subsystem is named, as every project
# does, since the host has no C runtime's entry point to infer it from), and
# the program finds every function it imports under the DLL's plain names.
#   kit_msvc_link_test.sh <archive> <clang> <lld-link> <msvc folder: msvc_host.c and windows.h>
. "$(dirname "$0")/kit_common.sh"
archive="$1" clang="$2" lld_link="$3" sources="$4"

unpack_kit "$archive"
step "compile for i686-pc-windows-msvc"
"$clang" --target=i686-pc-windows-msvc -c "$sources/msvc_host.c" -I"$KIT/include" -I"$sources" \
    -o "$WORK/msvc_host.obj" || fail "compile"
step "link with lld-link's defaults"
"$lld_link" /subsystem:console /out:"$KIT/bin/orva_msvc_host.exe" "$WORK/msvc_host.obj" "$KIT/lib/OrvaAdBlock.lib" \
    || fail "lld-link refused the kit's import library"
step "run"
run_in "$KIT/bin" orva_msvc_host.exe || fail "the MSVC-ABI host exited with $?"
echo "kit msvc link: passed"
