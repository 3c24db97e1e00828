#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Sync against a Radicale or a Xandikos on loopback, side by side with vdirsyncer (paired,
# interleaved runs):
#   scarico  N cards of the server into an empty book / an empty folder of vdirsyncer's
#   invio    M rows of a book / M cards of a folder into an empty address book
#   a sync with nothing to do: its requests; and the peak memory of the download.
# Each figure: the median of the runs, with the lowest and highest. Needs radicale, vdirsyncer
# (or xandikos), vdirsyncer and /usr/bin/time (package time).
#   bench/bench_sincronia.sh [--server radicale|xandikos] [--schede N] [--invio M] [--volte K]
#                            [--build CARTELLA]
set -euo pipefail
SCHEDE=10000
INVIO=500
VOLTE=5
BUILD=build
SERVER=radicale
while [ $# -gt 0 ]; do
    case $1 in
    --schede) SCHEDE=$2; shift 2 ;;
    --invio) INVIO=$2; shift 2 ;;
    --volte) VOLTE=$2; shift 2 ;;
    --build) BUILD=$2; shift 2 ;;
    --server) SERVER=$2; shift 2 ;;
    *) echo "uso: $0 [--server radicale|xandikos] [--schede N] [--invio M] [--volte K] [--build CARTELLA]" >&2; exit 2 ;;
    esac
done
SCAMBIO=$(realpath "$BUILD/taccuvelo-scambio")
LIBRO_VUOTO=$(realpath "$BUILD/Rubrica.mdb")
LAVORO=$(mktemp -d /tmp/bench-sincronia.XXXXXX)
PID_SERVER=""
trap '[ -n "$PID_SERVER" ] && kill $PID_SERVER 2>/dev/null; rm -rf "$LAVORO"' EXIT
export HOME=$LAVORO/casa XDG_CONFIG_HOME=$LAVORO/casa/.config
mkdir -p "$HOME"
PORTA=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
URL=http://127.0.0.1:$PORTA
# Where the user's address books are.
case $SERVER in
radicale) CASA=$URL/anna ;;
xandikos) CASA=$URL/user/contacts ;;
*) echo "server sconosciuto: $SERVER" >&2; exit 2 ;;
esac

# One card as the book writes it.
scheda() {
    printf 'BEGIN:VCARD\r\nVERSION:3.0\r\nUID:%s\r\nFN:Persona %s\r\nN:Persona %s;;;;\r\nTEL;TYPE=VOICE:06 %s\r\nADR:;;Via Roma %s;Roma;RM;00100;\r\nEND:VCARD\r\n' "$1" "$1" "$1" "$1" "$1"
}

avvia_radicale() {
    local archivio=$LAVORO/radicale
    rm -rf "$archivio"
    mkdir -p "$archivio/collection-root/anna/grande"
    echo "anna:segreta" >"$LAVORO/htpasswd"
    cat >"$LAVORO/radicale.conf" <<FINE
[server]
hosts = 127.0.0.1:$PORTA
[auth]
type = htpasswd
htpasswd_filename = $LAVORO/htpasswd
htpasswd_encryption = plain
delay = 0
[rights]
type = owner_only
[storage]
filesystem_folder = $archivio
[web]
type = none
FINE
    # The big address book written straight into Radicale's folder.
    echo '{"tag": "VADDRESSBOOK"}' >"$archivio/collection-root/anna/grande/.Radicale.props"
    for ((i = 0; i < SCHEDE; i++)); do
        scheda "$i" >"$archivio/collection-root/anna/grande/$i.vcf"
    done
    radicale --config "$LAVORO/radicale.conf" >"$LAVORO/radicale.log" 2>&1 &
    PID_SERVER=$!
    until curl -s -o /dev/null "$URL/"; do sleep 0.1; done
    # Radicale's cache made once, for neither side to pay.
    curl -s -o /dev/null -u anna:segreta -X PROPFIND -H "Depth: 1" "$CASA/grande/"
}

# Xandikos keeps each address book in a git repository: the big one committed at once.
avvia_xandikos() {
    local archivio=$LAVORO/xandikos
    rm -rf "$archivio"
    xandikos -d "$archivio" --defaults -l 127.0.0.1 -p "$PORTA" >"$LAVORO/xandikos.log" 2>&1 &
    PID_SERVER=$!
    until curl -s -o /dev/null "$URL/"; do sleep 0.1; done
    rubrica_vuota grande
    for ((i = 0; i < SCHEDE; i++)); do
        scheda "$i" >"$archivio/user/contacts/grande/$i.vcf"
    done
    git -C "$archivio/user/contacts/grande" add -A
    git -C "$archivio/user/contacts/grande" -c user.name=bench -c user.email=bench@prova.invalid \
        commit -qm "$SCHEDE schede"
    curl -s -o /dev/null -X PROPFIND -H "Depth: 1" "$CASA/grande/"
}

rubrica_vuota() {
    curl -s -o /dev/null -u anna:segreta -X MKCOL -H "Content-Type: application/xml" \
        --data '<?xml version="1.0"?><D:mkcol xmlns:D="DAV:" xmlns:C="urn:ietf:params:xml:ns:carddav"><D:set><D:prop><D:resourcetype><D:collection/><C:addressbook/></D:resourcetype></D:prop></D:set></D:mkcol>' \
        "$CASA/$1/"
}

# Seconds of wall time and peak KB of a command, into the named files.
misura() {
    local tempi=$1 memoria=$2
    shift 2
    /usr/bin/time -f "%e %M" -o "$LAVORO/misura" "$@" >"$LAVORO/uscita" 2>&1 </dev/null ||
        { cat "$LAVORO/uscita" >&2; exit 1; }
    read -r secondi kb <"$LAVORO/misura"
    echo "$secondi" >>"$tempi"
    [ -n "$memoria" ] && echo "$kb" >>"$memoria"
    return 0
}

vdirsyncer_conf() { # nome-cartella url-rubrica
    cat >"$LAVORO/$1.conf" <<FINE
[general]
status_path = "$LAVORO/$1-stato"
[pair p]
a = "locale"
b = "remoto"
collections = null
[storage locale]
type = "filesystem"
path = "$LAVORO/$1"
fileext = ".vcf"
[storage remoto]
type = "carddav"
url = "$2"
username = "anna"
password = "segreta"
FINE
}

taccuvelo_scarico() {
    local libro=$LAVORO/scarico-$1.mdb
    cp "$LIBRO_VUOTO" "$libro"
    "$SCAMBIO" sincronizza --configura "$CASA/grande/" --utente anna \
        --comando-password "echo segreta" --archivio "$libro" >/dev/null
    misura "$LAVORO/t-scarico" "$LAVORO/m-scarico" "$SCAMBIO" sincronizza --archivio "$libro"
    "$SCAMBIO" sincronizza --archivio "$libro" | sed -n 's/Richieste al server: //p' \
        >>"$LAVORO/richieste"
}

vdirsyncer_scarico() {
    rm -rf "$LAVORO/vd-$1" "$LAVORO/vd-$1-stato"
    mkdir -p "$LAVORO/vd-$1"
    vdirsyncer_conf "vd-$1" "$CASA/grande/"
    vdirsyncer -c "$LAVORO/vd-$1.conf" discover </dev/null >/dev/null 2>&1
    misura "$LAVORO/v-scarico" "" vdirsyncer -c "$LAVORO/vd-$1.conf" sync
}

taccuvelo_invio() {
    local libro=$LAVORO/invio-$1.mdb
    cp "$LIBRO_VUOTO" "$libro"
    for ((i = 0; i < INVIO; i++)); do
        echo "INSERT INTO Rubrica (COGNOME, TELEFONO, INDIRIZZO, CAP, CITTA, PROVINCIA) VALUES ('Persona $i', '06 $i', 'Via Roma $i', '00100', 'Roma', 'RM');"
    done | sqlite3 "$libro"
    rubrica_vuota "t-$1"
    "$SCAMBIO" sincronizza --configura "$CASA/t-$1/" --utente anna \
        --comando-password "echo segreta" --archivio "$libro" >/dev/null
    misura "$LAVORO/t-invio" "" "$SCAMBIO" sincronizza --archivio "$libro"
}

vdirsyncer_invio() {
    rm -rf "$LAVORO/vi-$1" "$LAVORO/vi-$1-stato"
    mkdir -p "$LAVORO/vi-$1"
    for ((i = 0; i < INVIO; i++)); do scheda "i$i" >"$LAVORO/vi-$1/i$i.vcf"; done
    rubrica_vuota "v-$1"
    vdirsyncer_conf "vi-$1" "$CASA/v-$1/"
    vdirsyncer -c "$LAVORO/vi-$1.conf" discover </dev/null >/dev/null 2>&1
    misura "$LAVORO/v-invio" "" vdirsyncer -c "$LAVORO/vi-$1.conf" sync
}

mediana() { # file: median (lowest-highest)
    sort -g "$1" | awk '{ v[NR] = $1 } END {
        m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
        printf "%s (%s-%s)", m, v[1], v[NR] }'
}

echo "$SERVER con $SCHEDE schede; invio di $INVIO righe; $VOLTE volte, alternate." >&2
"avvia_$SERVER"
for ((volta = 1; volta <= VOLTE; volta++)); do
    if ((volta % 2)); then
        taccuvelo_scarico "$volta"; vdirsyncer_scarico "$volta"
        taccuvelo_invio "$volta"; vdirsyncer_invio "$volta"
    else
        vdirsyncer_scarico "$volta"; taccuvelo_scarico "$volta"
        vdirsyncer_invio "$volta"; taccuvelo_invio "$volta"
    fi
    echo "  volta $volta fatta" >&2
done
paste "$LAVORO/t-scarico" "$LAVORO/v-scarico" | awk '{ print $1 / $2 }' >"$LAVORO/r-scarico"
paste "$LAVORO/t-invio" "$LAVORO/v-invio" | awk '{ print $1 / $2 }' >"$LAVORO/r-invio"
echo "scarico di $SCHEDE schede, s:  taccuvelo $(mediana "$LAVORO/t-scarico")  vdirsyncer $(mediana "$LAVORO/v-scarico")  rapporto $(mediana "$LAVORO/r-scarico")"
echo "invio di $INVIO righe, s:      taccuvelo $(mediana "$LAVORO/t-invio")  vdirsyncer $(mediana "$LAVORO/v-invio")  rapporto $(mediana "$LAVORO/r-invio")"
echo "memoria massima dello scarico, KB: $(mediana "$LAVORO/m-scarico")"
echo "richieste di una sincronizzazione senza nulla da fare: $(mediana "$LAVORO/richieste")"
