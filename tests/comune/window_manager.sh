# SPDX-License-Identifier: GPL-3.0-or-later
# Window managers for the tests under a real X server, sourced by their scripts (which define
# LAVORO, ATTESA and fallisci). Openbox draws a thin frame; xfwm4 (Xfce's) a thicker one, mutter
# (GNOME's) a tall title bar; those two want a session bus. Each runs in a process group of its
# own, so that stopping it stops its helpers too.
WM=""
PID_WM=""

avvia_wm() {
    WM=$1
    case $WM in
    openbox) setsid openbox --sm-disable >"$LAVORO/$WM.log" 2>&1 & ;;
    xfwm4) setsid dbus-run-session -- xfwm4 --replace --compositor=off --sm-client-disable \
        >"$LAVORO/$WM.log" 2>&1 & ;;
    mutter) setsid dbus-run-session -- mutter --x11 --replace --sm-disable \
        >"$LAVORO/$WM.log" 2>&1 & ;;
    *) fallisci "window manager sconosciuto: $WM" ;;
    esac
    PID_WM=$!
    local fine=$((SECONDS + ATTESA))
    until wmctrl -m 2>/dev/null | grep -qix "name: $WM"; do
        [ $SECONDS -lt $fine ] || fallisci "$WM non parte: $(tail -5 "$LAVORO/$WM.log")"
        sleep 0.1
    done
}

ferma_wm() {
    kill -- -"$PID_WM" 2>/dev/null || true
    local fine=$((SECONDS + ATTESA))
    while wmctrl -m 2>/dev/null | grep -qix "name: $WM"; do
        [ $SECONDS -lt $fine ] || fallisci "$WM non si ferma"
        sleep 0.1
    done
    PID_WM=""
}
