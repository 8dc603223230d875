#!/usr/bin/env bash
# Corner pop-ups on desktops of two monitors and with a taskbar at the top
# or left, through a host under Wine. Wine reads its monitors and work area
# only when its wineserver starts, so each layout gets an X display of its
# own (a wide Xvfb with RandR monitors and a _NET_WORKAREA) and a wineserver
# of its own, for a Wine prefix of this test alone; whatever the script
# starts is stopped however it ends.
#   monitor_corners_test.sh <monitor_corners_test.exe> <Wine prefix folder> <orva-selftest.exe>
set -euo pipefail
program="$1" prefix="$2" selftest="$3"

fail() { echo "FAILED: $*"; exit 1; }

export WINEPREFIX="$prefix" WINEDEBUG=-all
export LANG="${ORVA_WINE_LOCALE:-zh_CN.UTF-8}" LC_ALL="${ORVA_WINE_LOCALE:-zh_CN.UTF-8}"
unset WINESERVER

xvfb_pid=
server_up=0
stop_layout() {
    if [ "$server_up" = 1 ]; then
        wineserver -k >/dev/null 2>&1 || true
        wineserver -w >/dev/null 2>&1 || true
        server_up=0
    fi
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
        xvfb_pid=
    fi
}
trap stop_layout EXIT

# start_display <width>x<height>: a new Xvfb that keeps its monitors and
# root properties when clients disconnect (-noreset); sets DISPLAY.
start_display() {
    local fdfile
    fdfile="$(mktemp)"
    Xvfb -displayfd 3 -screen 0 "$1x24" -nolisten tcp -noreset 3>"$fdfile" >/dev/null 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 1 100); do
        [ -s "$fdfile" ] && break
        sleep 0.05
    done
    [ -s "$fdfile" ] || fail "Xvfb did not start"
    export DISPLAY=":$(head -n1 "$fdfile")"
    rm -f "$fdfile"
}

# start_server: the prefix's wineserver, Wine's services started detached
# from the test's output, and a program that keeps the desktop process
# alive (see scripts/common.sh for why).
start_server() {
    wineserver -k >/dev/null 2>&1 || true # a server left from a killed run knows an old layout
    wineserver -w >/dev/null 2>&1 || true
    wineserver -p 60
    server_up=1
    wine cmd.exe /c exit </dev/null >/dev/null 2>&1 || true
    wine cmd.exe /c "ping -n 1000000 127.0.0.1 >nul" </dev/null >/dev/null 2>&1 &
}

# The prefix, once: Wine must see the RandR monitors through Xinerama, not
# through RandR, which shows the whole screen as one monitor.
if [ ! -f "$prefix/system.reg" ]; then
    mkdir -p "$(dirname "$prefix")"
    start_display 1280x1024
    WINEARCH=win32 timeout 120 wineboot -i >/dev/null 2>&1 || fail "cannot make the Wine prefix $prefix"
    server_up=1
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v UseXRandR /t REG_SZ /d N /f </dev/null >/dev/null 2>&1
    wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f </dev/null >/dev/null 2>&1
    stop_layout
fi

# run_layout <description> <screen> <work area x,y,w,h> <monitor>...: each
# monitor as xrandr's geometry, the first taking the screen's output (Wine's
# primary, at 0,0).
run_layout() {
    local what="$1" screen="$2" work="$3"; shift 3
    echo "== $what"
    start_display "$screen"
    local first=1 n=0 geometry
    for geometry in "$@"; do
        xrandr --setmonitor "orva$n" "$geometry" "$([ $first = 1 ] && echo screen || echo none)" >/dev/null
        first=0 n=$((n + 1))
    done
    xprop -root -f _NET_WORKAREA 32c -set _NET_WORKAREA "$work"
    xrandr --listmonitors
    start_server
    local status=0
    ORVA_MONITOR_LAYOUT="$n monitors, $what" WINEDEBUG=-all timeout 240 wine "$program" </dev/null || status=$?
    if [ "${WITH_SELFTEST:-0}" = 1 ]; then
        local selftest_status=0
        check_selftest || selftest_status=$?
        [ "$status" != 0 ] || status=$selftest_status
    fi
    stop_layout
    if [ "$status" != 0 ]; then
        echo "FAILED: $what (exit $status)"
        failed=$((failed + 1))
    fi
}

# The self-test on two monitors: it reports each monitor's work area, and
# its corner check places a pop-up on the monitor that is not the primary.
check_selftest() {
    local out
    out="$(mktemp)"
    timeout 240 wine "$selftest" --json </dev/null >"$out" || true
    python3 - "$out" <<'PY'
import json, sys
report = json.load(open(sys.argv[1], encoding="utf-8", errors="replace"))
monitors = report["environment"]["monitors"]
assert len(monitors) == 2, monitors
other = [m for m in monitors if not m["primary"]][0]
assert other["workArea"] == other["rect"], other
checks = {c["name"]: c for c in report["checks"]}
check = checks.get("corner-popup-other-monitor")
assert check, sorted(checks)
rect = "(%d,%d)-(%d,%d)" % tuple(other["rect"])
assert check["result"] == "pass" and rect in check["detail"], check
assert checks["corner-popup"]["result"] == "pass", checks["corner-popup"]
print("self-test: corner-popup-other-monitor:", check["detail"])
PY
    local status=$?
    [ "$status" = 0 ] || cat "$out"
    rm -f "$out"
    return $status
}

# Every layout runs, so that one run shows all that went wrong.
failed=0
# A second, smaller monitor right of the primary, no taskbar.
WITH_SELFTEST=1 run_layout "second monitor right of the primary" 2304x1024 0,0,2304,1024 \
    1280/338x1024/270+0+0 1024/270x768/203+1280+0
# The second monitor left of the primary (negative coordinates), with a
# 62 px taskbar at its left edge.
run_layout "second monitor left of the primary, taskbar at its left" 2304x1024 62,0,2242,1024 \
    1280/338x1024/270+1024+0 1024/270x768/203+0+0
# Both monitors under a 40 px taskbar at the top.
run_layout "two monitors, taskbar at the top" 2304x1024 0,40,2304,984 \
    1280/338x1024/270+0+0 1024/270x768/203+1280+0
[ "$failed" = 0 ] || fail "$failed of 3 layouts"
echo "all layouts passed"
