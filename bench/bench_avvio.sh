#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The program's start against a Qt hello world (bench/ciao_mondo.cpp: a main window with a list
# of seven items, built by the same CMake with the same flags), side by side, runs interleaved:
#   instructions until the first window's first frame is handed to the screen
#     (valgrind's callgrind, dumped on entering QBackingStore::flush);
#   memory (VmRSS) once the window is shown and the program idle for two seconds.
# Each figure: the median of the runs, with the lowest and highest. The program runs from a
# scratch folder with its print module and an empty book. Needs valgrind.
#   bench/bench_avvio.sh [--volte K] [--build CARTELLA] [--x11]
# --x11 runs both on a private X server (xvfb-run) instead of Qt's offscreen platform.
set -euo pipefail
VOLTE=3
BUILD=build
X11=0
while [ $# -gt 0 ]; do
    case $1 in
    --volte) VOLTE=$2; shift 2 ;;
    --build) BUILD=$2; shift 2 ;;
    --x11) X11=1; shift ;;
    *) echo "uso: $0 [--volte K] [--build CARTELLA] [--x11]" >&2; exit 2 ;;
    esac
done
if [ "$X11" = 0 ] && [ -z "${DISPLAY_BENCH:-}" ]; then
    export QT_QPA_PLATFORM=offscreen
elif [ -z "${DISPLAY_BENCH:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1280x1024x24" env DISPLAY_BENCH=1 "$0" --volte "$VOLTE" --build "$BUILD"
fi
BUILD=$(realpath "$BUILD")
LAVORO=$(mktemp -d /tmp/bench-avvio.XXXXXX)
trap 'rm -rf "$LAVORO"' EXIT
cp "$BUILD/taccuvelo" "$BUILD/libtaccuvelo-cups.so" "$LAVORO/"
cp "$BUILD/consegna/Rubrica.mdb" "$LAVORO/"
export HOME=$LAVORO/casa XDG_RUNTIME_DIR=$LAVORO/run
mkdir -p "$HOME" && mkdir -m 700 "$XDG_RUNTIME_DIR"
TACCUVELO=$LAVORO/taccuvelo
CIAO=$BUILD/bench/ciao_mondo

# Instructions until the first frame: the first dump of callgrind.
istruzioni() {
    local uscita=$LAVORO/cg.$RANDOM pid n=0
    valgrind --tool=callgrind --callgrind-out-file="$uscita.%p" \
        --dump-before='QBackingStore::flush*' "$@" >/dev/null 2>&1 &
    pid=$!
    until ls "$uscita".*.1 >/dev/null 2>&1; do
        n=$((n + 1))
        [ $n -lt 600 ] || { kill $pid; echo "nessun disegno" >&2; exit 1; }
        sleep 0.1
    done
    sleep 0.5
    kill $pid 2>/dev/null || true
    wait $pid 2>/dev/null || true
    awk '/^(summary|totals):/ { print $2; exit }' "$(ls "$uscita".*.1 | head -1)"
    rm -f "$uscita".*
}

# VmRSS in kB once the window is shown and two seconds have passed.
memoria() {
    "$@" >/dev/null 2>&1 &
    local pid=$!
    sleep 4
    awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status"
    kill $pid 2>/dev/null || true
    wait $pid 2>/dev/null || true
}

# "median lowest highest" of the numbers on standard input.
mediana() {
    sort -n | awk '{ v[NR] = $1 } END {
        m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
        print m, v[1], v[NR] }'
}

declare -a ist_p ist_c mem_p mem_c
for ((i = 0; i < VOLTE; i++)); do
    if ((i % 2)); then
        ist_c+=("$(istruzioni "$CIAO")"); ist_p+=("$(istruzioni "$TACCUVELO")")
        mem_c+=("$(memoria "$CIAO")"); mem_p+=("$(memoria "$TACCUVELO")")
    else
        ist_p+=("$(istruzioni "$TACCUVELO")"); ist_c+=("$(istruzioni "$CIAO")")
        mem_p+=("$(memoria "$TACCUVELO")"); mem_c+=("$(memoria "$CIAO")")
    fi
done
read -r ip ipmin ipmax < <(printf '%s\n' "${ist_p[@]}" | mediana)
read -r ic icmin icmax < <(printf '%s\n' "${ist_c[@]}" | mediana)
read -r mp mpmin mpmax < <(printf '%s\n' "${mem_p[@]}" | mediana)
read -r mc mcmin mcmax < <(printf '%s\n' "${mem_c[@]}" | mediana)
piattaforma=$([ -n "${DISPLAY_BENCH:-}" ] && echo "xcb (xvfb)" || echo offscreen)
echo "avvio, piattaforma $piattaforma, mediana di $VOLTE prove alternate (minimo-massimo)"
awk -v p="$ip" -v a="$ipmin" -v b="$ipmax" -v c="$ic" -v d="$icmin" -v e="$icmax" 'BEGIN {
    printf "istruzioni fino al primo disegno: taccuvelo %.1f M (%.1f-%.1f), ciao mondo %.1f M (%.1f-%.1f): %.2f volte, obiettivo 1.10\n",
        p / 1e6, a / 1e6, b / 1e6, c / 1e6, d / 1e6, e / 1e6, p / c }'
awk -v p="$mp" -v a="$mpmin" -v b="$mpmax" -v c="$mc" -v d="$mcmin" -v e="$mcmax" 'BEGIN {
    printf "memoria a riposo: taccuvelo %.1f MiB (%.1f-%.1f), ciao mondo %.1f MiB (%.1f-%.1f), obiettivo 32 MiB\n",
        p / 1024, a / 1024, b / 1024, c / 1024, d / 1024, e / 1024 }'
