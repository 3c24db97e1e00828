#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The README's commands, each in a clean copy of the sources with nothing built before: ./run.sh
# builds and starts the program (closed here with Esc), then the one-user install into a
# temporary prefix lays out every file. (scripts/pacchetto.sh, which builds on a clean copy of
# its own, is run by the package test.)
# Usage: comandi_readme.sh <source folder>
set -euo pipefail
SORGENTI=$(cd "$1" && pwd)
if [ -z "${TACCUVELO_XVFB:-}" ]; then
    export TACCUVELO_XVFB=1
    exec xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0" "$@"
fi
unset QT_QPA_PLATFORM
export LC_ALL=C.UTF-8
LAVORO=$(mktemp -d /tmp/taccuvelo-readme.XXXXXX)
trap 'rm -rf "$LAVORO"' EXIT
export HOME="$LAVORO/home" XDG_RUNTIME_DIR="$LAVORO/run"
mkdir -p "$HOME" && mkdir -m 700 "$XDG_RUNTIME_DIR"
fallisci() { echo "ERRORE: $*" >&2; exit 1; }
passo() { echo "== $*"; }

# The files git would give a clone: tracked ones and new ones not ignored, as they are now.
copia_pulita() {
    mkdir -p "$1"
    git -C "$SORGENTI" ls-files -z --cached --others --exclude-standard |
        tar -C "$SORGENTI" --null -T - --ignore-failed-read -cf - 2>/dev/null | tar -C "$1" -xf -
    [ ! -e "$1/build" ] || fallisci "la copia ha già una build/"
}

passo "./run.sh in una copia pulita"
copia_pulita "$LAVORO/a"
(cd "$LAVORO/a" && exec ./run.sh) >"$LAVORO/run.log" 2>&1 &
PID=$!
finestra=$(timeout 600 xdotool search --sync --onlyvisible --name '^Taccuvelo \(prova\)$' | head -1) ||
    fallisci "nessuna finestra da ./run.sh: $(tail -20 "$LAVORO/run.log")"
# No window manager gives it the keyboard: the test does.
xdotool windowfocus --sync "$finestra" key Escape
wait "$PID" || fallisci "./run.sh termina con $?: $(tail -20 "$LAVORO/run.log")"

passo "installazione per un utente dopo ./run.sh"
PREFISSO="$LAVORO/prefisso"
(cd "$LAVORO/a" && cmake --install build --prefix "$PREFISSO") >"$LAVORO/install.log" 2>&1 ||
    fallisci "cmake --install: $(tail -20 "$LAVORO/install.log")"
for f in bin/taccuvelo bin/taccuvelo-scambio lib/taccuvelo/taccuvelo lib/taccuvelo/taccuvelo-scambio \
    lib/taccuvelo/libtaccuvelo-cups.so lib/taccuvelo/Rubrica.mdb \
    share/applications/taccuvelo.desktop share/icons/hicolor/scalable/apps/taccuvelo.svg \
    share/man/man1/taccuvelo.1.gz share/man/man1/taccuvelo-scambio.1.gz \
    share/systemd/user/taccuvelo-sincronia.service share/systemd/user/taccuvelo-sincronia.timer; do
    [ -e "$PREFISSO/$f" ] || fallisci "manca $f nell'installazione"
done
"$PREFISSO/bin/taccuvelo-scambio" --help >/dev/null 2>&1 ||
    fallisci "il comando installato non parte"
# The timer runs the command this install put in place.
grep -qx "ExecStart=$PREFISSO/bin/taccuvelo-scambio sincronizza --notifica" \
    "$PREFISSO/share/systemd/user/taccuvelo-sincronia.service" ||
    fallisci "il servizio non avvia il comando installato: $(grep ExecStart \
        "$PREFISSO/share/systemd/user/taccuvelo-sincronia.service")"

echo "comandi del README: tutti a posto in copie pulite"
