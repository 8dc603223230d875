# Shared locations of the project's scripts; sourced, not run.
ORVA_ROOT="${ORVA_ROOT:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}"
ORVA_CACHE="${ORVA_CACHE:-$HOME/.cache/orva-adblock}"
ORVA_WINEPREFIX="${ORVA_WINEPREFIX:-$ORVA_CACHE/wineprefix}"
export ORVA_ROOT ORVA_CACHE ORVA_WINEPREFIX
