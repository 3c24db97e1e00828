#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The program's start with the day's copy to make and without (copies off), on a big book, side
# by side, runs alternated: wall time until the main window is on the screen, and until the
# copy is written. Each figure: the median of the runs, with the lowest and highest. Needs
# xvfb-run, xdotool and sqlite3.
#   bench/bench_copia_avvio.sh [--righe N] [--volte K] [--build CARTELLA]
set -euo pipefail
RIGHE=200000
VOLTE=5
BUILD=build
while [ $# -gt 0 ]; do
    case $1 in
    --righe) RIGHE=$2; shift 2 ;;
    --volte) VOLTE=$2; shift 2 ;;
    --build) BUILD=$2; shift 2 ;;
    *) echo "uso: $0 [--righe N] [--volte K] [--build CARTELLA]" >&2; exit 2 ;;
    esac
done
if [ -z "${DISPLAY_BENCH:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1280x1024x24" env DISPLAY_BENCH=1 "$0" --righe "$RIGHE" \
        --volte "$VOLTE" --build "$BUILD"
fi
BUILD=$(realpath "$BUILD")
LAVORO=$(mktemp -d /tmp/bench-copia.XXXXXX)
trap 'rm -rf "$LAVORO"' EXIT
cp "$BUILD/consegna/Rubrica.mdb" "$LAVORO/grande.mdb"
sqlite3 "$LAVORO/grande.mdb" "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n
    WHERE i < $RIGHE) INSERT INTO Rubrica SELECT 'COGNOME ' || i, 'ATTIVITA', '06 ' || i,
    'VIA ROMA ' || i, '00100', 'ROMA', 'RM', 'NOTE DI PROVA ' || i FROM n"
export XDG_RUNTIME_DIR=$LAVORO/run
mkdir -m 700 "$XDG_RUNTIME_DIR"

ora() { date +%s.%N; }

# One start in a folder of its own: "seconds-to-window seconds-to-copy" (the second 0 with
# copies off).
avvio() { # on|off n
    local cartella=$LAVORO/$1-$2
    mkdir -p "$cartella/casa/.config/taccuvelo"
    cp "$BUILD/taccuvelo" "$BUILD/libtaccuvelo-cups.so" "$cartella/"
    cp "$LAVORO/grande.mdb" "$cartella/Rubrica.mdb"
    [ "$1" = off ] && printf '[copie]\nautomatiche=false\n' >"$cartella/casa/.config/taccuvelo/taccuvelo.ini"
    sync
    local inizio finestra copia=0 pid
    inizio=$(ora)
    HOME=$cartella/casa XDG_CONFIG_HOME=$cartella/casa/.config "$cartella/taccuvelo" >/dev/null 2>&1 &
    pid=$!
    until xdotool search --onlyvisible --pid $pid >/dev/null 2>&1; do sleep 0.01; done
    finestra=$(ora)
    if [ "$1" = on ]; then
        until ls "$cartella"/copie/Rubrica-*.mdb >/dev/null 2>&1; do sleep 0.01; done
        copia=$(echo "$(ora) - $inizio" | bc)
    fi
    kill $pid; wait $pid 2>/dev/null || true
    echo "$(echo "$finestra - $inizio" | bc) $copia"
    rm -rf "$cartella"
}

mediana() { # file: median (lowest-highest)
    sort -g "$1" | awk '{ v[NR] = $1 } END {
        m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
        printf "%.3f (%.3f-%.3f)", m, v[1], v[NR] }'
}

for ((i = 1; i <= VOLTE; i++)); do
    if ((i % 2)); then primo=on; secondo=off; else primo=off; secondo=on; fi
    for modo in $primo $secondo; do
        read -r finestra copia < <(avvio $modo $i)
        echo "$finestra" >>"$LAVORO/f-$modo"
        [ $modo = on ] && echo "$copia" >>"$LAVORO/copia"
    done
done
paste "$LAVORO/f-on" "$LAVORO/f-off" | awk '{ print $1 / $2 }' >"$LAVORO/rapporto"
echo "libro di $RIGHE righe ($(du -h "$LAVORO/grande.mdb" | cut -f1)), $VOLTE avvii alternati"
echo "finestra sullo schermo, s: con la copia $(mediana "$LAVORO/f-on")  senza $(mediana "$LAVORO/f-off")  rapporto $(mediana "$LAVORO/rapporto")"
echo "copia scritta, s dall'avvio: $(mediana "$LAVORO/copia")"
