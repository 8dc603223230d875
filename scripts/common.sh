# Shared steps of the test and demo commands; sourced.
. "$(dirname "${BASH_SOURCE[0]}")/env.sh"

ORVA_BUILD="${ORVA_BUILD:-$ORVA_ROOT/build}"
JOBS="${JOBS:-$(nproc)}"

orva_setup() {
    if [ "${ORVA_SKIP_SETUP:-0}" != 1 ]; then
        if [ "$(id -u)" -eq 0 ]; then
            "$ORVA_ROOT/scripts/setup.sh"
        else
            sudo -E "$ORVA_ROOT/scripts/setup.sh"
        fi
    fi
}

# Configures and builds one cross build: orva_build_windows <arch> <dir> [targets...]
orva_build_windows() {
    local arch="$1" dir="$2"; shift 2
    cmake -S "$ORVA_ROOT" -B "$dir" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$ORVA_ROOT/cmake/mingw-$arch.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DORVA_CACHE="$ORVA_CACHE" >/dev/null
    ninja -C "$dir" -j "$JOBS" "$@"
}

# Wine's ANSI code page follows the locale: 936, as on the classroom
# machines, for every Windows program the commands run. The native steps
# after the desktop get the caller's locale back.
orva_wine_locale() {
    ORVA_SAVED_LANG="${LANG-}" ORVA_SAVED_LC_ALL="${LC_ALL-}"
    export LANG="$ORVA_WINE_LOCALE" LC_ALL="$ORVA_WINE_LOCALE"
}

orva_caller_locale() {
    if [ -n "${ORVA_SAVED_LANG+set}" ]; then
        export LANG="$ORVA_SAVED_LANG" LC_ALL="$ORVA_SAVED_LC_ALL"
        [ -n "$LANG" ] || unset LANG
        [ -n "$LC_ALL" ] || unset LC_ALL
        unset ORVA_SAVED_LANG ORVA_SAVED_LC_ALL
    fi
}

# A private X display and a running wineserver for the Windows programs.
# The trap is set first, so that whatever starts is stopped however the
# command ends; a wineserver that already runs for the prefix (another
# command's) is used as it is and left running.
orva_start_desktop() {
    trap orva_stop_desktop EXIT
    export WINEPREFIX="${ORVA_WINEPREFIX}"
    export WINEDEBUG="${WINEDEBUG:--all}"
    orva_wine_locale
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
        mkdir -p "$(dirname "$WINEPREFIX")"
        WINEARCH=win32 wineboot -i >/dev/null 2>&1
        wineserver -w
    fi
    local n=${ORVA_DISPLAY_BASE:-91}
    while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n + 1)); done
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    ORVA_XVFB_PID=$!
    export DISPLAY=":$n"
    for _ in $(seq 1 100); do
        [ -e "/tmp/.X11-unix/X$n" ] && break
        sleep 0.05
    done
    # wineserver -p exits with 2 when a server of the prefix runs already.
    ORVA_OWN_WINESERVER=1
    wineserver -p 60 || ORVA_OWN_WINESERVER=0
    # Wine starts its own services (explorer, services, plugplay) with the
    # first program; start them now, detached from any test's output pipe,
    # or they hold that pipe open and ctest waits for it.
    wine cmd.exe /c exit </dev/null >/dev/null 2>&1 || true
    # The desktop's process (explorer) ends as soon as no program uses the
    # desktop, and the next program that needs it starts it again with that
    # program's own output: a test's fixture, whose pipe then never closes,
    # so the test waits for it until ctest's time-out. A program that lives
    # as long as the suite keeps the first desktop process alive.
    # (A server that was running already has its own.)
    if [ "$ORVA_OWN_WINESERVER" = 1 ]; then
        wine cmd.exe /c "ping -n 1000000 127.0.0.1 >nul" </dev/null >/dev/null 2>&1 &
    fi
    # A program that crashes under Wine otherwise opens Wine's crash dialog
    # on the invisible display and waits there for a click that never comes,
    # so its test hangs until ctest's time-out. Without the dialog the crash
    # prints its backtrace and ends the program at once.
    wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f \
        </dev/null >/dev/null 2>&1 || true
}

orva_stop_desktop() {
    if [ "${ORVA_OWN_WINESERVER:-0}" = 1 ]; then
        wineserver -k >/dev/null 2>&1 || true
        ORVA_OWN_WINESERVER=0
    fi
    if [ -n "${ORVA_XVFB_PID:-}" ]; then
        kill "$ORVA_XVFB_PID" 2>/dev/null || true
        wait "$ORVA_XVFB_PID" 2>/dev/null || true
        ORVA_XVFB_PID=
    fi
    orva_caller_locale
}
