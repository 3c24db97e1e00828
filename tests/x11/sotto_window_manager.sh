#!/usr/bin/env bash
# Runs a test program under a real X server, once under each window manager named: openbox (a
# thin frame), xfwm4 (a thicker one) and mutter (GNOME's, with a tall title bar); a name followed
# by ":2" runs it at double scale (QT_SCALE_FACTOR=2).
# Usage: sotto_window_manager.sh <test program> <window manager>[:2]...
set -euo pipefail
if [ -z "${TACCUVELO_XVFB:-}" ]; then
    export TACCUVELO_XVFB=1
    exec xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" bash "$0" "$@"
fi
PROGRAMMA=$1
shift
unset QT_QPA_PLATFORM
LAVORO=$(mktemp -d /tmp/taccuvelo-wm.XXXXXX)
export HOME="$LAVORO" XDG_RUNTIME_DIR="$LAVORO"
chmod 700 "$LAVORO"
PID_WM=""
trap '[ -n "$PID_WM" ] && kill -- -"$PID_WM" 2>/dev/null; rm -rf "$LAVORO"' EXIT

nome_wm() {
    case $1 in
    mutter) echo Mutter ;;
    *) echo "$1" ;;
    esac
}

stato=0
for voce in "$@"; do
    wm=${voce%:*}
    scala=1
    [ "$voce" = "$wm" ] || scala=${voce#*:}
    case $wm in
    openbox) setsid openbox --sm-disable >"$LAVORO/$wm.log" 2>&1 & ;;
    xfwm4) setsid dbus-run-session -- xfwm4 --replace --compositor=off --sm-client-disable \
        >"$LAVORO/$wm.log" 2>&1 & ;;
    mutter) setsid dbus-run-session -- mutter --x11 --replace --sm-disable \
        >"$LAVORO/$wm.log" 2>&1 & ;;
    *) echo "window manager sconosciuto: $wm" >&2; exit 2 ;;
    esac
    PID_WM=$!
    fine=$((SECONDS + 20))
    until wmctrl -m 2>/dev/null | grep -qix "name: $(nome_wm "$wm")"; do
        if [ $SECONDS -ge $fine ]; then
            echo "$wm non parte: $(tail -5 "$LAVORO/$wm.log")" >&2
            exit 1
        fi
        sleep 0.1
    done
    echo "== sotto $wm, scala $scala"
    QT_SCALE_FACTOR=$scala "$PROGRAMMA" || stato=1
    kill -- -"$PID_WM" 2>/dev/null || true
    while wmctrl -m >/dev/null 2>&1; do sleep 0.1; done
    PID_WM=""
done
exit $stato
