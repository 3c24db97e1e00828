#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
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
ATTESA=20
fallisci() { echo "$*" >&2; exit 1; }
. "$(dirname "$0")/../comune/window_manager.sh"
trap 'ferma_wm >/dev/null 2>&1; rm -rf "$LAVORO"' EXIT

stato=0
for voce in "$@"; do
    wm=${voce%:*}
    scala=1
    [ "$voce" = "$wm" ] || scala=${voce#*:}
    avvia_wm "$wm"
    echo "== sotto $wm, scala $scala"
    QT_SCALE_FACTOR=$scala "$PROGRAMMA" || stato=1
    ferma_wm
done
exit $stato
