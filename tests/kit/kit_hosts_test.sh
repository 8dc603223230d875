#!/usr/bin/env bash
# The release archive as a host author meets it: unpacked into an empty
# folder, it holds what the kit's README lists and no DLL of the toolchain's
# runtime; the README's C example, compiled against the kit's header and
# import library, and a host written in Go (no mingw, the syscall package
# only) run from the kit's bin folder with nothing but OrvaAdBlock.dll
# beside them.
#   kit_hosts_test.sh <archive> <README.md> <C compiler> <objdump> <go host> <window fixture folder>
. "$(dirname "$0")/kit_common.sh"
archive="$1" readme="$2" cc="$3" objdump="$4" go_host="$5" fixtures="$6"

unpack_kit "$archive"
bin="$KIT/bin"

step "contents"
for f in bin/OrvaAdBlock.dll bin/orva-rules.exe bin/orva-selftest.exe include/OrvaAdBlock.h include/OrvaAdBlockC.h \
         include/OrvaBlockReason.h \
         lib/OrvaAdBlock.lib lib/OrvaAdBlock.def README.md; do
    [ -f "$KIT/$f" ] || fail "the kit holds no $f"
done
dlls="$(cd "$bin" && ls | grep -i '\.dll$' || true)"
[ "$dlls" = OrvaAdBlock.dll ] || fail "DLLs in bin: $dlls"
only_windows_dlls "$objdump" "$bin/OrvaAdBlock.dll"
only_windows_dlls "$objdump" "$bin/orva-rules.exe"
run_in "$bin" orva-rules.exe --help >/dev/null || fail "orva-rules.exe does not start from the kit"
only_windows_dlls "$objdump" "$bin/orva-selftest.exe"
run_in "$bin" orva-selftest.exe --help >/dev/null || fail "orva-selftest.exe does not start from the kit"

step "the README's C example"
# The first C block after "A C host:", as the README shows it.
sed -n '/^A C host:/,$p' "$readme" | sed -n '/^```c$/,/^```$/p' | sed '1d;$d' > "$WORK/example.c"
grep -q OrvaInit "$WORK/example.c" || fail "no C example in $readme"
"$cc" -std=c90 -pedantic-errors -I"$KIT/include" "$WORK/example.c" "$KIT/lib/OrvaAdBlock.lib" \
    -o "$bin/orva_c_example.exe" || fail "the C example does not build against the kit"
only_windows_dlls "$objdump" "$bin/orva_c_example.exe"
mkdir "$bin/data"
out="$(run_in "$bin" orva_c_example.exe)" || fail "the C example exited with $?: $out"
echo "$out"
grep -qxF 'black-listed: c:\program files\toolbar\toolbar.exe' <<<"$out" || fail "the C example's list"
[ -s "$bin/data/OrvaAdData.db" ] || fail "the C example's rules were not saved"
ls "$bin/log/"*.OrvaAdBlock.log >/dev/null 2>&1 || fail "no log file"
rm -rf "$bin/data" "$bin/log"

step "the Go host"
cp "$go_host" "$bin/orva_go_host.exe"
# The programs it starts are the tests' window fixture, elsewhere and with
# the runtime the fixture itself needs: one copy black-listed by its path.
apps="$WORK/apps"
mkdir -p "$apps/toolbar"
for dir in "$apps" "$apps/toolbar"; do
    cp "$fixtures/orva_window_fixture.exe" "$fixtures/"lib*.dll "$dir/"
done
mv "$apps/toolbar/orva_window_fixture.exe" "$apps/toolbar/toolbar.exe"
mkdir "$bin/data"
out="$(run_in "$bin" orva_go_host.exe "$(winepath -w "$apps/toolbar/toolbar.exe")" \
        "$(winepath -w "$apps/orva_window_fixture.exe")")" || fail "the Go host exited with $?: $out"
echo "$out"
toolbar="$(winepath -w "$apps/toolbar/toolbar.exe" | tr 'A-Z' 'a-z')"
for line in "OrvaGetClientBlackList: $toolbar" "OrvaGetSuspectedRules: Special Offer" \
            "OrvaGetAdWhiteList: notepad.exe" "$(printf 'OrvaGetAdData: 0\tads\tpopup.exe')" "block type 0" \
            "events seen" "DONE"; do
    grep -qxF "$line" <<<"$out" || fail "the Go host printed no line \"$line\""
done
grep -q '^EVENT block [0-9]* toolbar.exe ' <<<"$out" || fail "no block event for toolbar.exe"
grep -qxF 'EVENT suspect 0 Special Offer' <<<"$out" || fail "no suspect event for the rule"
[ -s "$bin/data/OrvaAdData.db" ] || fail "the Go host's rules were not saved"
echo "kit hosts: passed"
