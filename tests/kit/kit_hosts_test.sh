#!/usr/bin/env bash
# The release archive as a host author meets it: unpacked into an empty
# folder, it holds what the kit's README lists and no DLL of the toolchain's
# runtime; its README stands alone (every error of the header, minus signs
# that can be copied into code, the C example it shows being the kit's own
# example file); the kit's C example, built from the unpacked kit alone, the
# project README's C example, and a host written in Go (no mingw, the
# syscall package only) run from the kit's bin folder with nothing but
# OrvaAdBlock.dll beside them; the kit's C# and Delphi files declare every
# function of the header, and the Delphi unit compiles; every file gives
# the kit's version.
#   kit_hosts_test.sh <archive> <README.md> <C compiler> <objdump> <go host> <window fixture folder> <fpc>
. "$(dirname "$0")/kit_common.sh"
archive="$1" readme="$2" cc="$3" objdump="$4" go_host="$5" fixtures="$6" fpc="$7"

unpack_kit "$archive"
bin="$KIT/bin"
# OrvaAdBlock-1.0.0-win32 holds version 1.0.0.0.
version="$(basename "$KIT" | sed -n 's/^OrvaAdBlock-\([0-9.]*\)-win[0-9]*$/\1.0/p')"
[ -n "$version" ] || fail "no version in the kit's name $(basename "$KIT")"

step "contents"
for f in bin/OrvaAdBlock.dll bin/orva-rules.exe bin/orva-selftest.exe include/OrvaAdBlock.h include/OrvaAdBlockC.h \
         include/OrvaBlockReason.h \
         lib/OrvaAdBlock.lib lib/OrvaAdBlock.def README.md THIRD-PARTY-NOTICES.txt \
         examples/host.c examples/OrvaAdBlock.cs examples/OrvaAdBlock.pas; do
    [ -f "$KIT/$f" ] || fail "the kit holds no $f"
    grep -qF "$f" "$KIT/README.md" || [ "$f" = README.md ] || fail "the kit's README does not list $f"
done
for licence in "GCC RUNTIME LIBRARY EXCEPTION" "GNU GENERAL PUBLIC LICENSE" "winpthreads" "Boost Software License"; do
    grep -qF "$licence" "$KIT/THIRD-PARTY-NOTICES.txt" || fail "THIRD-PARTY-NOTICES.txt lacks $licence"
done
dlls="$(cd "$bin" && ls | grep -i '\.dll$' || true)"
[ "$dlls" = OrvaAdBlock.dll ] || fail "DLLs in bin: $dlls"
only_windows_dlls "$objdump" "$bin/OrvaAdBlock.dll"
only_windows_dlls "$objdump" "$bin/orva-rules.exe"
run_in "$bin" orva-rules.exe --help >/dev/null || fail "orva-rules.exe does not start from the kit"
only_windows_dlls "$objdump" "$bin/orva-selftest.exe"
run_in "$bin" orva-selftest.exe --help >/dev/null || fail "orva-selftest.exe does not start from the kit"

step "the kit's README stands alone"
header="$KIT/include/OrvaAdBlockC.h"
kit_readme="$KIT/README.md"
# U+2212 (E2 88 92) looks like a minus sign but is no C, C# or Pascal token.
if grep -l $'\xe2\x88\x92' "$kit_readme" "$KIT"/examples/* "$header"; then fail "a U+2212 minus sign"; fi
# The error codes and blocking modes the header defines.
errors="$(sed -n 's/^#define \(ORVA_[A-Z_]*\) *(\{0,1\}\(-\{0,1\}[0-9][0-9]*\))\{0,1\}.*/\1 \2/p' "$header")"
grep -q ORVA_E_SAVE_FAILED <<<"$errors" || fail "no error codes read from the header"
while read -r name value; do
    case "$name" in
    ORVA_OK|ORVA_E_*) grep -qF "| \`$name\` | $value |" "$kit_readme" || fail "the kit's README lacks $name ($value)" ;;
    ORVA_BLOCK_*) grep -qF "\`$name\` ($value)" "$kit_readme" || fail "the kit's README lacks $name ($value)" ;;
    esac
done <<<"$errors"
# The C block the README shows is the kit's example file.
sed -n '/^```c$/,/^```$/p' "$kit_readme" | sed '1d;$d' > "$WORK/readme_host.c"
cmp -s "$WORK/readme_host.c" "$KIT/examples/host.c" || fail "the kit's README shows another C host than examples/host.c"

step "the kit's own C example"
# Built where a host author unpacked the kit, from its files alone.
(cd "$KIT/examples" && "$cc" -std=c90 -pedantic-errors -I../include host.c ../lib/OrvaAdBlock.lib \
    -o ../bin/orva_kit_host.exe) || fail "examples/host.c does not build from the kit"
only_windows_dlls "$objdump" "$bin/orva_kit_host.exe"
mkdir "$bin/data"
out="$(run_in "$bin" orva_kit_host.exe)" || fail "examples/host.c exited with $?: $out"
echo "$out"
grep -qxF "OrvaAdBlock $version" <<<"$out" || fail "examples/host.c printed no library version $version"
grep -qxF 'black-listed: c:\program files\toolbar\toolbar.exe' <<<"$out" || fail "examples/host.c's list"
[ -s "$bin/data/OrvaAdData.db" ] || fail "examples/host.c's rules were not saved"
ls "$bin/log/"*.OrvaAdBlock.log >/dev/null 2>&1 || fail "no log file"
rm -rf "$bin/data" "$bin/log" "$bin/orva_kit_host.exe"

step "every file gives the kit's version"
for tool in orva-rules orva-selftest; do
    out="$(run_in "$bin" "$tool.exe" --version)" || fail "$tool --version exited with $?"
    [ "$out" = "$tool $version" ] || fail "$tool --version printed \"$out\", not $version"
done

step "the C# and Delphi declarations"
functions="$(sed -n 's/^int WINAPI \([A-Za-z]*\)(.*/\1/p' "$header")"
[ "$(wc -l <<<"$functions")" -gt 30 ] || fail "no functions read from the header"
for fn in $functions; do
    grep -qE "static extern int $fn\(" "$KIT/examples/OrvaAdBlock.cs" || fail "OrvaAdBlock.cs does not declare $fn"
    grep -qE "^function $fn[(:].* name '$fn';" "$KIT/examples/OrvaAdBlock.pas" || fail "OrvaAdBlock.pas does not declare $fn"
done
# The unit as Delphi reads it, for a stand-in Windows unit that declares
# only what the unit takes from it (a host compiles it against the real one).
pascal="$WORK/pascal"
mkdir "$pascal"
cp "$KIT/examples/OrvaAdBlock.pas" "$pascal/"
printf 'unit Windows;\ninterface\ntype\n  HWND = PtrUInt;\nimplementation\nend.\n' > "$pascal/windows.pas"
(cd "$pascal" && "$fpc" -Mdelphi -Sew -vw OrvaAdBlock.pas >"$pascal/fpc.log" 2>&1) ||
    { cat "$pascal/fpc.log"; fail "examples/OrvaAdBlock.pas does not compile"; }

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
