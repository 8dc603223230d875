# Shared steps of the kit's tests; sourced. Each test unpacks the release
# archive into an empty folder of its own and works only there.
set -euo pipefail

fail() { echo "FAILED: $*"; exit 1; }
step() { echo "== $*"; }

# unpack_kit <archive.zip>: sets KIT to the unpacked kit's folder and WORK to
# the empty folder around it (removed when the test ends).
unpack_kit() {
    local archive="$1"
    WORK="$(mktemp -d "${TMPDIR:-/tmp}/orva-kit.XXXXXX")"
    trap 'rm -rf "$WORK"' EXIT
    [ -f "$archive" ] || fail "no archive $archive"
    (cd "$WORK" && cmake -E tar xf "$archive") || fail "cannot unpack $archive"
    local top
    top="$(basename "$archive" .zip)"
    KIT="$WORK/$top"
    [ -d "$KIT" ] || fail "the archive holds no folder $top"
}

# run_in <folder> <program> [args...]: runs a Windows program under Wine in
# that folder with nothing on its DLL path but the folder and Windows; its
# output (without the console's carriage returns), and its exit code as the
# function's.
run_in() {
    local dir="$1"; shift
    local out status=0
    out="$(cd "$dir" && env -u WINEPATH WINEDEBUG=-all timeout 120 wine "$@" </dev/null)" || status=$?
    printf '%s\n' "$out" | tr -d '\r'
    return $status
}

# only_windows_dlls <objdump> <file>: the file imports only DLLs of Wine's
# system folder (Windows's own) and OrvaAdBlock.dll.
only_windows_dlls() {
    local objdump="$1" file="$2" system
    system="$(winepath -u 'C:\windows\system32')"
    local dlls dll
    dlls="$("$objdump" -p "$file" | sed -n 's/^\s*DLL Name: //p')" || fail "cannot read $file"
    [ -n "$dlls" ] || fail "$(basename "$file") imports nothing?"
    for dll in $dlls; do
        [ "$dll" = OrvaAdBlock.dll ] && continue
        # Wine's system folder names its DLLs in lower case.
        [ -e "$system/$(printf '%s' "$dll" | tr 'A-Z' 'a-z')" ] || fail "$(basename "$file") needs $dll"
    done
}
