#!/usr/bin/env bash
# Runs a Windows program under Wine with the project's prefix; the test
# command sets DISPLAY and WINEPREFIX.
. "$(dirname "${BASH_SOURCE[0]}")/env.sh"
export WINEPREFIX="${WINEPREFIX:-$ORVA_WINEPREFIX}"
export WINEDEBUG="${WINEDEBUG:--all}"
export LANG="$ORVA_WINE_LOCALE" LC_ALL="$ORVA_WINE_LOCALE"
exec wine "$@"
