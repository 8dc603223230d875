#!/usr/bin/env bash
# The main job: a demo host loads OrvaAdBlock.dll under Wine, hands it rules
# and shows what the library does with them.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
. "$here/common.sh"

orva_setup
orva_build_windows i686 "$ORVA_BUILD/win32" OrvaAdBlock orva_demo_host >/dev/null

# A clean folder for the host, as if freshly installed: the library puts its
# data and log folders beside the host's executable.
demo="$ORVA_BUILD/demo"
rm -rf "$demo"
mkdir -p "$demo"
cp "$ORVA_BUILD/win32/bin/"*.dll "$ORVA_BUILD/win32/bin/orva_demo_host.exe" "$demo/"
for extra in "$ORVA_BUILD/win32/bin/orva_demo_"*.exe; do
    cp "$extra" "$demo/"
done

# The library's texts are in code page 936; show them in the terminal's UTF-8.
to_utf8() { iconv -f GBK -t UTF-8 -c; }

orva_start_desktop
cd "$demo"
wine ./orva_demo_host.exe | to_utf8
echo
echo "== the host watched for 6 s (a census, the 500 ms pause before the pop-up tests and a block's 1 s wait fit in), then 6 s of white-list mode, in audit mode and after it, and has ended, so the demo ends too"
echo "== log folder"
if ls "$demo/log/"*.log >/dev/null 2>&1; then
    for f in "$demo/log/"*.log; do
        echo "---- $f"
        to_utf8 < "$f"
    done
else
    echo "(no log file)"
fi
