#!/usr/bin/env bash
# The test command: makes the machine ready, checks that every include points
# down the layers, builds the 32-bit DLL and its tests, runs them under Wine
# on a private Xvfb display, builds and runs the platform-free tests natively
# under AddressSanitizer and UBSan, and checks that the 64-bit DLL builds. Prints ctest's summary of each suite.
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
. "$here/common.sh"

orva_setup || exit 1
status=0

echo "== include layers"
python3 "$here/check-layers.py" "$ORVA_ROOT" || status=1

echo "== building the 32-bit DLL and its tests"
orva_build_windows i686 "$ORVA_BUILD/win32" || exit 1

echo "== Wine suite"
orva_start_desktop
ctest --test-dir "$ORVA_BUILD/win32" -j "$JOBS" --output-on-failure ${ORVA_CTEST_ARGS:-} \
    2>&1 | tee "$ORVA_BUILD/win32-ctest.log" | grep -v '^\s*Start ' 
[ "${PIPESTATUS[0]}" -eq 0 ] || status=1
orva_stop_desktop

echo "== native suite (AddressSanitizer, UndefinedBehaviorSanitizer)"
cmake -S "$ORVA_ROOT" -B "$ORVA_BUILD/native" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null || exit 1
ninja -C "$ORVA_BUILD/native" -j "$JOBS" || exit 1
ASAN_OPTIONS=detect_leaks=1 ctest --test-dir "$ORVA_BUILD/native" -j "$JOBS" --output-on-failure \
    2>&1 | tee "$ORVA_BUILD/native-ctest.log" | grep -v '^\s*Start '
[ "${PIPESTATUS[0]}" -eq 0 ] || status=1

if [ "${ORVA_SKIP_WIN64:-0}" != 1 ]; then
    echo "== 64-bit DLL, tools and release archive"
    orva_build_windows x86_64 "$ORVA_BUILD/win64" OrvaAdBlock orva_demo_host orva-rules orva-selftest orva_kit || status=1
fi

echo "== summary"
for suite in win32 native; do
    echo "-- $suite"
    grep -E 'tests passed|tests failed|Total Test time|^\s+[0-9]+ - ' "$ORVA_BUILD/$suite-ctest.log" || true
done
exit $status
