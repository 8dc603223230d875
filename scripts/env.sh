# Shared locations of the project's scripts; sourced, not run.
ORVA_ROOT="${ORVA_ROOT:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}"
ORVA_CACHE="${ORVA_CACHE:-$HOME/.cache/orva-adblock}"
# The classroom machines run with ANSI code page 936 (GBK), so Wine runs
# under a Chinese locale, in a prefix of its own: Wine records the locale it
# runs under in the prefix, which would change a prefix used under another.
ORVA_WINE_LOCALE="${ORVA_WINE_LOCALE:-zh_CN.UTF-8}"
ORVA_WINEPREFIX="${ORVA_WINEPREFIX:-$ORVA_CACHE/wineprefix-936}"
export ORVA_ROOT ORVA_CACHE ORVA_WINEPREFIX ORVA_WINE_LOCALE
