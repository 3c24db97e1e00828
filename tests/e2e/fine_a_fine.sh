#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# End to end: the built program and its delivered database, copied to a temporary folder, run under
# a real X server with a window manager and driven only by key presses; then the database file is
# read back with sqlite3. A second run prints an envelope on a PDF printer of a private CUPS server.
# Usage: fine_a_fine.sh <build folder>
set -euo pipefail

if [ $# -ne 1 ] || [ ! -x "$1/taccuvelo" ] || [ ! -f "$1/Rubrica.mdb" ]; then
    echo "uso: $0 <cartella di build con taccuvelo e Rubrica.mdb>" >&2
    exit 2
fi
COSTRUZIONE=$(cd "$1" && pwd)

# Everything below runs under its own X server.
if [ -z "${TACCUVELO_E2E_XVFB:-}" ]; then
    export TACCUVELO_E2E_XVFB=1
    # -noreset: no server reset between the window managers, when the last client leaves.
    exec xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" bash "$0" "$@"
fi

unset QT_QPA_PLATFORM            # test.sh asks for offscreen; here the real xcb platform runs
unset LPDEST PRINTER             # the default printer is the one this test sets up
export LC_ALL=C.UTF-8
ATTESA=20                        # seconds a window may take to show, close or get the focus

LAVORO=$(mktemp -d /tmp/taccuvelo-e2e.XXXXXX)
chmod 755 "$LAVORO"
FOTO="$COSTRUZIONE/e2e"
rm -rf "$FOTO"
mkdir -p "$FOTO" "$LAVORO/home"
export HOME="$LAVORO/home"      # no user settings or printer choices leak in
export XDG_CONFIG_HOME="$HOME/.config" XDG_CACHE_HOME="$HOME/.cache" XDG_DATA_HOME="$HOME/.local/share"
export XDG_RUNTIME_DIR="$LAVORO/run"
mkdir -m 700 "$XDG_RUNTIME_DIR"
# The program with its print module, as an install puts them.
cp "$COSTRUZIONE/taccuvelo" "$COSTRUZIONE/libtaccuvelo-cups.so" "$COSTRUZIONE/Rubrica.mdb" "$LAVORO/"
DB="$LAVORO/Rubrica.mdb"

PID_PROGRAMMA=""
PID_WM=""
PID_CUPSD=""
CONF_CUPS_PDF=""
N_FOTO=0

pulisci() {
    [ -n "$PID_PROGRAMMA" ] && kill "$PID_PROGRAMMA" 2>/dev/null || true
    if [ -n "$PID_CUPSD" ]; then
        kill "$PID_CUPSD" 2>/dev/null || true
        wait "$PID_CUPSD" 2>/dev/null || true
    fi
    [ -n "$PID_WM" ] && kill -- -"$PID_WM" 2>/dev/null || true
    [ -n "$CONF_CUPS_PDF" ] && rm -f "$CONF_CUPS_PDF"
    rm -rf "$LAVORO"
}
trap pulisci EXIT

passo() { echo "== $*"; }

foto() {
    N_FOTO=$((N_FOTO + 1))
    import -window root "$FOTO/$(printf '%02d' "$N_FOTO")-$1.png"
}

# The active window with its frame, for the README.
foto_finestra() { import -frame -window "$ATTIVA" "$FOTO/finestra-$1.png"; }

fallisci() {
    echo "FALLITO: $*" >&2
    import -window root "$FOTO/errore.png" 2>/dev/null || true
    echo "finestre aperte:" >&2
    xdotool search --onlyvisible --name '.' getwindowname %@ 2>/dev/null | sed 's/^/  /' >&2 || true
    if [ -s "$LAVORO/programma.log" ]; then
        echo "uscita del programma:" >&2
        tail -20 "$LAVORO/programma.log" | sed 's/^/  /' >&2
    fi
    exit 1
}

tasti() { xdotool key --delay 60 "$@"; }
scrivi() { xdotool type --delay 25 -- "$1"; }

# Regular expression that matches exactly this title.
esatto() { printf '^%s$' "$(printf '%s' "$1" | sed 's/[][\.*^$?+(){}|/]/\\&/g')"; }

# Waits until a window whose title matches the expression is shown and has the keyboard focus.
attendi_attiva() {
    local espressione=$1 id="" fine=$((SECONDS + ATTESA)) chiesto=0
    # Asked again and again: a search that meets a window being destroyed stops with an error.
    until id=$(xdotool search --onlyvisible --name "$espressione" 2>/dev/null | head -1) &&
        [ -n "$id" ]; do
        [ $SECONDS -lt $fine ] || fallisci "nessuna finestra con titolo /$espressione/"
        sleep 0.1
    done
    fine=$((SECONDS + ATTESA))
    while [ "$(xdotool getactivewindow 2>/dev/null || true)" != "$id" ]; do
        if [ $SECONDS -ge $((fine - ATTESA / 2)) ] && [ $chiesto -eq 0 ]; then
            xdotool windowactivate "$id" 2>/dev/null || true   # the window manager did not give it
            chiesto=1
        fi
        [ $SECONDS -lt $fine ] || fallisci "la finestra /$espressione/ non riceve il fuoco"
        sleep 0.1
    done
    sleep 0.3   # let the toolkit settle its own focus widget
    ATTIVA=$id
}

# Closed when two searches in a row find it no more: a search that meets a window being destroyed
# finds nothing either.
attendi_chiusa() {
    local espressione=$1 fine=$((SECONDS + ATTESA)) assente=0
    while [ $assente -lt 2 ]; do
        if xdotool search --onlyvisible --name "$espressione" >/dev/null 2>&1; then
            assente=0
            [ $SECONDS -lt $fine ] || fallisci "la finestra /$espressione/ resta aperta"
        else
            assente=$((assente + 1))
        fi
        sleep 0.1
    done
}

attendi_fine_programma() {
    local fine=$((SECONDS + ATTESA))
    while kill -0 "$PID_PROGRAMMA" 2>/dev/null; do
        [ $SECONDS -lt $fine ] || fallisci "il programma non termina con Esc"
        sleep 0.1
    done
    wait "$PID_PROGRAMMA" || fallisci "il programma termina con codice $?"
    PID_PROGRAMMA=""
}

avvia_programma() {
    (cd "$LAVORO" && exec ./taccuvelo) >"$LAVORO/programma.log" 2>&1 &
    PID_PROGRAMMA=$!
    attendi_attiva "$(esatto 'Taccuvelo (prova)')"
}

# Chooses a main menu item by its place (0 = Inserimento) and runs it.
voce_menu() {
    attendi_attiva "$(esatto 'Taccuvelo (prova)')"
    tasti Home
    local i
    for ((i = 0; i < $1; i++)); do tasti Down; done
    tasti Return
}

# A free search from the main menu, until its results show.
ricerca_libera() {
    voce_menu 3
    scrivi "$1"
    tasti Return
    attendi_attiva '^Risultato della ricerca'
}

# Enter on a list line opens the row: the window shrinks to the detail panel.
apri_riga() {
    local prima fine=$((SECONDS + ATTESA))
    prima=$(xdotool getwindowgeometry "$ATTIVA" | grep Geometry)
    tasti Return
    while [ "$(xdotool getwindowgeometry "$ATTIVA" | grep Geometry)" = "$prima" ]; do
        [ $SECONDS -lt $fine ] || fallisci "la riga non si apre"
        sleep 0.1
    done
}

confronta() {
    local cosa=$1 atteso=$2 trovato=$3
    if [ "$atteso" != "$trovato" ]; then
        echo "--- atteso ($cosa):" >&2; printf '%s\n' "$atteso" >&2
        echo "--- trovato:" >&2; printf '%s\n' "$trovato" >&2
        fallisci "$cosa diverso dall'atteso"
    fi
    echo "   ok: $cosa"
}

TITOLO_MENU=$(esatto 'Taccuvelo (prova)')
TITOLO_INSERIMENTO=$(esatto 'Inserimento dati')
TITOLO_PROSEGUO='^Proseguo con il prossimo record\?'
TITOLO_BOX=$(esatto 'Taccuvelo')
TITOLO_MITTENTE=$(esatto 'Inserisci Mittente')

# --- Window manager: without one the windows get no keyboard focus.
. "$(dirname "$0")/../comune/window_manager.sh"

# The active window's frame (inside and the window manager's border, as _NET_FRAME_EXTENTS
# tells) centred on the 1280 x 1024 screen, to the pixel, once the window manager framed it; with
# "in-alto", centred across at the top edge.
controlla_centrata() {
    local nome=$1 posto=${2:-} x y l a sinistra destra sopra sotto scarto_x scarto_y
    local fine=$((SECONDS + 5))
    while :; do
        read -r x y l a < <(xwininfo -id "$ATTIVA" | awk '/Absolute upper-left X/ { x = $4 }
            /Absolute upper-left Y/ { y = $4 } /^ *Width:/ { l = $2 } /^ *Height:/ { a = $2 }
            END { print x, y, l, a }')
        read -r sinistra destra sopra sotto < <(xprop -id "$ATTIVA" _NET_FRAME_EXTENTS |
            sed 's/.*= //; s/,//g')
        # Twice the frame's centre against twice the screen's, so that half pixels count.
        scarto_x=$((2 * (x - sinistra) + l + sinistra + destra - 1280))
        scarto_y=$((2 * (y - sopra) + a + sopra + sotto - 1024))
        [ "$posto" != in-alto ] || scarto_y=$((y - sopra))
        [ "${scarto_x#-}" -le 2 ] && [ "${scarto_y#-}" -le 2 ] && break
        [ $SECONDS -lt $fine ] || fallisci "finestra $nome non centrata sotto $WM: cornice a" \
            "$((x - sinistra)),$((y - sopra)) di $((l + sinistra + destra))x$((a + sopra + sotto))"
        sleep 0.2
    done
    echo "   ok: finestra $nome centrata sotto $WM"
}

# A window manager's minimise (a button KWin draws whatever the hints say, or a key) is undone:
# the modal window stays on screen with the keyboard, and nothing typed in it is lost.
riduzione_rifiutata() {
    local nome=$1 finestra=$ATTIVA fine=$((SECONDS + 5))
    xdotool windowminimize "$finestra"
    sleep 0.5
    until xprop -id "$finestra" WM_STATE | grep -q 'window state: Normal' &&
        [ "$(xdotool getactivewindow 2>/dev/null)" = "$finestra" ]; do
        [ $SECONDS -lt $fine ] || fallisci "finestra $nome ridotta a icona sotto $WM"
        sleep 0.1
    done
    echo "   ok: finestra $nome non si riduce a icona sotto $WM"
}

# The entry and sender windows opened again and again from the menu, as a user does through a
# day: every opening centred.
aperture_ripetute() {
    local volta
    for ((volta = 1; volta <= 10; volta++)); do
        voce_menu 0
        attendi_attiva "$TITOLO_INSERIMENTO"
        controlla_centrata "inserimento ($volta)" >/dev/null
        tasti Escape
        attendi_chiusa "$TITOLO_INSERIMENTO"
        voce_menu 4
        attendi_attiva "$TITOLO_MITTENTE"
        controlla_centrata "mittente ($volta)" >/dev/null
        tasti Escape
        attendi_chiusa "$TITOLO_MITTENTE"
    done
    echo "   ok: inserimento e mittente centrati a ogni apertura (10 volte) sotto $WM"
}

passo "window manager"
avvia_wm openbox

# --- First run: two rows, the list, a free search, the sender.
passo "avvio"
avvia_programma
controlla_centrata menu
foto menu
foto_finestra menu

# --- Real desktop: window-manager hints, close requests, keys back after a modal window.
# The Motif hints of a window without a close button: flags with the decorations part (2),
# decorations without menu (16), minimise (32) or maximise (64).
controlla_suggerimenti() {
    local nome=$1 valori
    valori=$(xprop -id "$ATTIVA" _MOTIF_WM_HINTS | sed -n 's/.* = //p' | tr -d ' ')
    local flag decorazioni
    flag=$(echo "$valori" | cut -d, -f1)
    decorazioni=$(echo "$valori" | cut -d, -f3)
    if [ -z "$valori" ] || (((flag & 2) == 0)) || (((decorazioni & (16 | 32 | 64)) != 0)); then
        fallisci "suggerimenti della finestra $nome: '$valori'"
    fi
    echo "   ok: suggerimenti della finestra $nome ($valori)"
}

# The inside of the active window (within the border, below the title bar) as the X server has
# it: the same under every window manager.
INTERNO_INSERIMENTO=559x280   # 8385 x 4200 twips
INTERNO_RIGA=561x252          # the panel's 563 x 273 less a thin frame
controlla_interno() {
    local nome=$1 atteso=$2
    confronta "interno della finestra $nome sotto $WM" "$atteso" \
        "$(xwininfo -id "$ATTIVA" | awk '/^ *Width:/ { l = $2 } /^ *Height:/ { a = $2 }
            END { print l "x" a }')"
}

# A close request through the window manager to the active window: it stays, and keeps the focus.
chiusura_rifiutata() {
    local espressione=$1 id=$ATTIVA
    wmctrl -i -c "$id"
    sleep 1
    attendi_attiva "$espressione"
    [ "$ATTIVA" = "$id" ] || fallisci "un'altra finestra al posto di /$espressione/"
    echo "   ok: richiesta di chiusura rifiutata ($espressione, $WM)"
}

# The main window has the keyboard again by itself: no activation asked for.
attendi_menu_da_solo() {
    local fine=$((SECONDS + ATTESA)) menu
    menu=$(xdotool search --onlyvisible --name "$TITOLO_MENU" | head -1)
    while [ "$(xdotool getactivewindow 2>/dev/null || true)" != "$menu" ]; do
        [ $SECONDS -lt $fine ] || fallisci "il menu principale non riprende la tastiera"
        sleep 0.1
    done
    ATTIVA=$menu
}
# --- End of the real-desktop helpers.

passo "inserimento di due righe"
voce_menu 0
attendi_attiva "$TITOLO_INSERIMENTO"
controlla_suggerimenti inserimento
controlla_interno inserimento "$INTERNO_INSERIMENTO"
controlla_centrata inserimento
for testo in "D'Amico Anna" "fiorista" "06 5551234" "via dell'Orso 7" "00186" "Roma" "rm"; do
    scrivi "$testo"
    # Access keys of no button type nothing.
    tasti alt+x alt+q
    tasti Return
done
# A close request through the window manager: the window stays, with its text.
chiusura_rifiutata "$TITOLO_INSERIMENTO"
riduzione_rifiutata inserimento
# Enter in the notes puts a line break and moves on to SALVA; Shift+Tab goes back after it.
scrivi "cliente dal 2019"
tasti Return shift+Tab
scrivi "chiamare l'ufficio"
foto inserimento
foto_finestra inserimento
tasti alt+s
attendi_attiva "$TITOLO_PROSEGUO"
foto domanda-prosegui
tasti alt+s
attendi_chiusa "$TITOLO_PROSEGUO"
attendi_attiva "$TITOLO_INSERIMENTO"
for testo in "Bianchi Luigi" "elettricista" "011 7654321" "corso Francia 20" "10138" "Torino" "to"; do
    scrivi "$testo"
    tasti Return
done
scrivi "reperibile sabato"
tasti alt+s
attendi_attiva "$TITOLO_PROSEGUO"
tasti alt+n
attendi_chiusa "$TITOLO_INSERIMENTO"

passo "Esc nell'inserimento, poi il menu prende i tasti"
voce_menu 0
attendi_attiva "$TITOLO_INSERIMENTO"
tasti Escape
attendi_chiusa "$TITOLO_INSERIMENTO"
attendi_menu_da_solo
tasti Home Down Return
attendi_attiva '^Elenco: '
tasti Escape
attendi_chiusa '^Elenco: '
echo "   ok: il menu prende i tasti dopo l'inserimento"

passo "elenco"
voce_menu 1
TITOLO_ELENCO="Elenco: 2 records. Invio per aprire un record, Esc per tornare al menu principale."
attendi_attiva '^Elenco: '
controlla_suggerimenti elenco
controlla_centrata elenco in-alto
confronta "titolo dell'elenco" "$TITOLO_ELENCO" "$(xdotool getwindowname "$ATTIVA")"
foto elenco
foto_finestra elenco
# The first line is BIANCHI LUIGI: open it, change the street, save on Esc.
apri_riga
controlla_interno "elenco con una riga aperta" "$INTERNO_RIGA"
foto elenco-riga
foto_finestra elenco-riga
tasti Tab Tab Tab
scrivi "Corso Francia 22"
tasti Escape
attendi_attiva "$TITOLO_BOX"
foto domanda-salvare
tasti alt+s
attendi_chiusa "$TITOLO_BOX"
attendi_attiva '^Elenco: '
confronta "titolo dell'elenco dopo il salvataggio" "$TITOLO_ELENCO" \
    "$(xdotool getwindowname "$ATTIVA")"
tasti Escape
attendi_chiusa '^Elenco: '

passo "ricerca libera"
voce_menu 3
scrivi "fior"      # only D'Amico's activity holds it, in upper case
foto casella-ricerca
tasti Return
TITOLO_RICERCA="Risultato della ricerca: 1 records soddisfano il criterio. Selezionare dalla lista e premere Invio."
attendi_attiva '^Risultato della ricerca'
confronta "titolo della ricerca" "$TITOLO_RICERCA" "$(xdotool getwindowname "$ATTIVA")"
controlla_suggerimenti ricerca
controlla_centrata ricerca in-alto
foto ricerca
# An open row: the caption is empty on screen, not the program's name.
tasti Return
fine=$((SECONDS + ATTESA))
until [ -z "$(xdotool getwindowname "$ATTIVA")" ]; do
    [ $SECONDS -lt $fine ] || fallisci "titolo con la riga aperta: '$(xdotool getwindowname "$ATTIVA")'"
    sleep 0.1
done
echo "   ok: titolo vuoto con la riga aperta"
# xprop shows an empty text as nothing after "= " (a blank one as " ").
confronta "proprietà del titolo con la riga aperta" 'WM_NAME(STRING) = 
_NET_WM_NAME(UTF8_STRING) = ' "$(xprop -id "$ATTIVA" WM_NAME _NET_WM_NAME)"
foto ricerca-riga
foto_finestra ricerca-riga
tasti Escape
attendi_attiva '^Risultato della ricerca'
tasti Escape
attendi_chiusa '^Risultato della ricerca'
attendi_attiva "$TITOLO_MENU"
tasti Escape       # hides the search box

passo "mittente"
voce_menu 4
attendi_attiva "$TITOLO_MITTENTE"
scrivi "Studio Verdi"
tasti Tab
scrivi "via dell'Arco 3"
tasti Tab
scrivi "40100"
tasti Tab
scrivi "Bologna"
tasti Tab
scrivi "BO"
foto mittente
tasti Escape
attendi_attiva "$(esatto 'Salvare le modifiche?')"
foto domanda-mittente
tasti Return
attendi_chiusa "$TITOLO_MITTENTE"

passo "inserimento e mittente aperti dieci volte"
aperture_ripetute

passo "fine con Esc"
attendi_attiva "$TITOLO_MENU"
tasti Escape
attendi_fine_programma

passo "contenuto del database"
RIGHE=$(sqlite3 -separator '|' "$DB" "SELECT COGNOME, ATTIVITA, TELEFONO, INDIRIZZO, CAP, CITTA,
    PROVINCIA, replace(replace(NOTE, char(13), '\r'), char(10), '\n') FROM Rubrica ORDER BY COGNOME")
confronta "righe di Rubrica" \
    "BIANCHI LUIGI|ELETTRICISTA|011 7654321|Corso Francia 22|10138|TORINO|TO|REPERIBILE SABATO
D\`AMICO ANNA|FIORISTA|06 5551234|VIA DELL\`ORSO 7|00186|ROMA|RM|CLIENTE DAL 2019\nCHIAMARE L\`UFFICIO" \
    "$RIGHE"
MITT=$(sqlite3 -separator '|' "$DB" "SELECT * FROM Mittente")
confronta "riga di Mittente" "Studio Verdi|via dell\`Arco 3|40100|Bologna|BO" "$MITT"

# --- Addresses brought in by taccuvelo-scambio: the list and search windows show them and open
# them like any other row.
passo "righe importate con taccuvelo-scambio"
cp "$COSTRUZIONE/taccuvelo-scambio" "$LAVORO/"
printf '%s\r\n' 'BEGIN:VCARD' 'VERSION:3.0' 'N:Zanetti;Carla;;;' 'FN:Carla Zanetti' 'TITLE:Sarta' \
    'TEL;TYPE=CELL:333 1112223' "ADR;TYPE=HOME:;;Via dell'Orto 9;Padova;PD;35122;Italia" \
    'END:VCARD' >"$LAVORO/nuovi.vcf"
(cd "$LAVORO" && ./taccuvelo-scambio importa nuovi.vcf) >"$LAVORO/scambio.log" 2>&1 ||
    fallisci "importazione rifiutata: $(cat "$LAVORO/scambio.log")"
grep -qx 'Aggiunti: 1' "$LAVORO/scambio.log" || fallisci "importazione: $(cat "$LAVORO/scambio.log")"
avvia_programma
voce_menu 1
attendi_attiva '^Elenco: '
confronta "titolo dell'elenco con la riga importata" \
    "Elenco: 3 records. Invio per aprire un record, Esc per tornare al menu principale." \
    "$(xdotool getwindowname "$ATTIVA")"
tasti End          # Zanetti Carla comes last
apri_riga
foto elenco-importata
tasti Tab Tab Tab
scrivi "Via Nuova 1"
tasti Escape
attendi_attiva "$TITOLO_BOX"
tasti alt+s
attendi_chiusa "$TITOLO_BOX"
attendi_attiva '^Elenco: '
tasti Escape
attendi_chiusa '^Elenco: '
ricerca_libera "sarta"
confronta "titolo della ricerca della riga importata" "$TITOLO_RICERCA" \
    "$(xdotool getwindowname "$ATTIVA")"
# The search window shows the open row under a caption of its own.
tasti Return
fine=$((SECONDS + ATTESA))
while [ "$(xdotool getwindowname "$ATTIVA")" = "$TITOLO_RICERCA" ]; do
    [ $SECONDS -lt $fine ] || fallisci "la riga importata non si apre dalla ricerca"
    sleep 0.1
done
foto ricerca-importata
tasti Escape Escape  # the row, unchanged, then the window
attendi_chiusa '^Risultato della ricerca'
attendi_attiva "$TITOLO_MENU"
tasti Escape Escape  # the search box, then the program
attendi_fine_programma
confronta "riga importata, aperta e salvata dall'elenco" \
    "Zanetti Carla|Sarta|333 1112223|Via Nuova 1|35122|Padova|PD|" \
    "$(sqlite3 -separator '|' "$DB" "SELECT * FROM Rubrica WHERE COGNOME = 'Zanetti Carla'")"

# --- The same windows under xfwm4, whose frame is thicker: the same insides, hints and refusals;
# the save question stays through Esc and a close request; the sender's close button asks.
# --- An old book in Access format beside the program: the start-up question, Alt+S, the
# rows in the list; the Access file kept as it was.
passo "rubrica di Access convertita all'avvio"
if [ -n "${TACCUVELO_LIBRO_ACCESS:-}" ]; then
    ACCESS="$LAVORO/access"
    mkdir -p "$ACCESS"
    cp "$COSTRUZIONE/taccuvelo" "$COSTRUZIONE/taccuvelo-scambio" "$ACCESS/"
    "$TACCUVELO_LIBRO_ACCESS" "$ACCESS/Rubrica.mdb" || fallisci "libro di Access non scritto"
    IMPRONTA_ACCESS=$(sha256sum <"$ACCESS/Rubrica.mdb")
    (cd "$ACCESS" && exec ./taccuvelo) >"$LAVORO/programma.log" 2>&1 &
    PID_PROGRAMMA=$!
    attendi_attiva "$(esatto 'Taccuvelo')"
    foto access-domanda
    DOMANDA=$ATTIVA
    tasti alt+s
    fine=$((SECONDS + ATTESA))
    # The box that says it is done has the same title as the question.
    until [ "$(xdotool getactivewindow 2>/dev/null)" != "$DOMANDA" ] &&
        [ "$(xdotool getactivewindow getwindowname 2>/dev/null)" = "Taccuvelo" ]; do
        [ $SECONDS -lt $fine ] || fallisci "nessun avviso di conversione completata"
        sleep 0.1
    done
    foto access-fatto
    tasti Return
    voce_menu 1
    attendi_attiva "$(esatto 'Elenco: 2 records. Invio per aprire un record, Esc per tornare al menu principale.')"
    tasti Escape
    attendi_attiva "$TITOLO_MENU"
    tasti Escape
    attendi_fine_programma
    confronta "file di Access conservato" "$IMPRONTA_ACCESS" \
        "$(sha256sum <"$ACCESS/Rubrica.mdb.access")"
    confronta "righe convertite" "D\`AMICO ANNA|ROMA
VERDI LUCA|MILANO" "$(sqlite3 -separator '|' "$ACCESS/Rubrica.mdb" \
        "SELECT COGNOME, CITTA FROM Rubrica ORDER BY COGNOME")"
fi

passo "finestre sotto xfwm4"
ferma_wm
avvia_wm xfwm4
avvia_programma
controlla_centrata menu
foto xfwm4-menu
voce_menu 0
attendi_attiva "$TITOLO_INSERIMENTO"
controlla_suggerimenti inserimento
controlla_interno inserimento "$INTERNO_INSERIMENTO"
controlla_centrata inserimento
scrivi "prova"
chiusura_rifiutata "$TITOLO_INSERIMENTO"
riduzione_rifiutata inserimento
foto xfwm4-inserimento
tasti Escape
attendi_chiusa "$TITOLO_INSERIMENTO"
voce_menu 1
attendi_attiva '^Elenco: '
controlla_suggerimenti elenco
apri_riga
controlla_interno "elenco con una riga aperta" "$INTERNO_RIGA"
foto xfwm4-elenco-riga
foto_finestra xfwm4-elenco-riga
tasti Tab Tab Tab End
scrivi " bis"
tasti Escape
attendi_attiva "$TITOLO_BOX"
tasti Escape
sleep 0.5
attendi_attiva "$TITOLO_BOX"
echo "   ok: Esc lascia la domanda"
chiusura_rifiutata "$TITOLO_BOX"
foto xfwm4-domanda-salvare
tasti alt+n
attendi_chiusa "$TITOLO_BOX"
attendi_attiva '^Elenco: '
tasti Escape
attendi_chiusa '^Elenco: '
ricerca_libera "sarta"
controlla_suggerimenti ricerca
chiusura_rifiutata '^Risultato della ricerca'
tasti Escape
attendi_chiusa '^Risultato della ricerca'
attendi_attiva "$TITOLO_MENU"
tasti Escape       # hides the search box
voce_menu 4
attendi_attiva "$TITOLO_MITTENTE"
scrivi "Studio Neri"
wmctrl -i -c "$ATTIVA"
attendi_attiva "$(esatto 'Salvare le modifiche?')"
foto xfwm4-domanda-mittente
tasti Escape       # Annulla: nothing is written, the window closes
attendi_chiusa "$TITOLO_MITTENTE"
attendi_attiva "$TITOLO_MENU"
tasti Escape
attendi_fine_programma
confronta "riga di Mittente dopo il pulsante di chiusura" \
    "Studio Verdi|via dell\`Arco 3|40100|Bologna|BO" "$(sqlite3 -separator '|' "$DB" "SELECT * FROM Mittente")"
confronta "righe cambiate sotto xfwm4" "0" \
    "$(sqlite3 "$DB" "SELECT COUNT(*) FROM Rubrica WHERE INDIRIZZO LIKE '% bis'")"
avvia_programma
aperture_ripetute
tasti Escape
attendi_fine_programma
ferma_wm

# --- GNOME's window manager: a title bar of its own height; every window in place and with the
# same inside.
passo "finestre sotto mutter"
avvia_wm mutter
avvia_programma
controlla_centrata menu
foto mutter-menu
voce_menu 0
attendi_attiva "$TITOLO_INSERIMENTO"
controlla_interno inserimento "$INTERNO_INSERIMENTO"
controlla_centrata inserimento
riduzione_rifiutata inserimento
foto mutter-inserimento
tasti Escape
attendi_chiusa "$TITOLO_INSERIMENTO"
voce_menu 1
attendi_attiva '^Elenco: '
controlla_centrata elenco in-alto
apri_riga
controlla_interno "elenco con una riga aperta" "$INTERNO_RIGA"
foto mutter-elenco-riga
tasti Escape
attendi_attiva '^Elenco: '
tasti Escape
attendi_chiusa '^Elenco: '
ricerca_libera "sarta"
controlla_centrata ricerca in-alto
tasti Escape
attendi_chiusa '^Risultato della ricerca'
attendi_attiva "$TITOLO_MENU"
tasti Escape       # hides the search box
voce_menu 4
attendi_attiva "$TITOLO_MITTENTE"
controlla_centrata mittente
foto mutter-mittente
tasti Escape
attendi_chiusa "$TITOLO_MITTENTE"
aperture_ripetute
tasti Escape
attendi_fine_programma
ferma_wm
avvia_wm openbox

# --- Printing: a private CUPS server with PDF queues, its failing states, paper and margins.
# Where the server cannot be started the whole test reports SKIP (77) to CTest: the run above
# has passed, the printing is not proved.
SALTA=77
C="$LAVORO/cups"
PDF_USCITA="$LAVORO/pdf"      # where every cups-pdf queue of this test writes
CODA_PDF="taccuvelo-e2e-$$"   # cups-pdf:/<this> reads /etc/cups/cups-pdf-<this>.conf

avvia_cupsd() {
    /usr/sbin/cupsd -f -c "$C/etc/cupsd.conf" -s "$C/etc/cups-files.conf" >>"$C/log/cupsd.out" 2>&1 &
    PID_CUPSD=$!
    # lpstat -r answers 0 also while the scheduler is not running yet: read what it says.
    local fine=$((SECONDS + 30))
    until [ -S "$C/cups.sock" ] && [ "$(lpstat -r 2>/dev/null)" = "scheduler is running" ]; do
        if [ $SECONDS -ge $fine ] || ! kill -0 "$PID_CUPSD" 2>/dev/null; then
            echo "cupsd non risponde:"; tail -5 "$C/log/cupsd.out" "$C/log/error_log" 2>/dev/null
            return 1
        fi
        sleep 0.1
    done
}

ferma_cupsd() {
    kill "$PID_CUPSD" 2>/dev/null || true
    wait "$PID_CUPSD" 2>/dev/null || true
    PID_CUPSD=""
    rm -f "$C/cups.sock"
}

# A cups-pdf queue: name, PPD, then lpadmin options.
crea_coda() {
    local nome=$1 ppd=$2
    shift 2
    lpadmin -p "$nome" -E -v "cups-pdf:/$CODA_PDF" -P "$ppd" \
        -o pdftops-renderer-default=pdftocairo "$@" || return 1
}

predefinita() {
    lpadmin -d "$1" || return 1
    [ "$(lpstat -d)" = "system default destination: $1" ]
}

PPD=/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd
prepara_cups() {
    [ -x /usr/sbin/cupsd ] || { echo "cupsd non installato"; return 1; }
    [ -f "$PPD" ] || { echo "printer-driver-cups-pdf non installato"; return 1; }
    [ "$(id -u)" -eq 0 ] || { echo "serve root: il backend cups-pdf e /etc/cups lo chiedono"; return 1; }
    mkdir -p "$C/etc/ppd" "$C/spool" "$C/cache" "$C/state" "$C/log" "$C/tmp" "$PDF_USCITA"
    chmod 755 "$C" "$C"/*
    chmod 1777 "$C/tmp" "$PDF_USCITA"
    cat >"$C/etc/cups-files.conf" <<FINE
ServerRoot $C/etc
RequestRoot $C/spool
CacheDir $C/cache
StateDir $C/state
TempDir $C/tmp
ErrorLog $C/log/error_log
AccessLog $C/log/access_log
PageLog $C/log/page_log
SystemGroup root
Sandboxing Relaxed
FINE
    cat >"$C/etc/cupsd.conf" <<FINE
Listen $C/cups.sock
LogLevel info
Browsing No
WebInterface No
DefaultAuthType None
PreserveJobHistory Yes
PageLogFormat %j|%{job-name}
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
FINE
    export CUPS_SERVER="$C/cups.sock"
    avvia_cupsd || return 1
    CONF_CUPS_PDF="/etc/cups/cups-pdf-$CODA_PDF.conf"
    printf 'Out %s\nAnonDirName %s\n' "$PDF_USCITA" "$PDF_USCITA" >"$CONF_CUPS_PDF"
    # A copy of the cups-pdf PPD whose printer keeps half an inch on every side.
    perl -pe 's/^\*HWMargins: .*/*HWMargins: 36 36 36 36/;
        s/^(\*ImageableArea [^:]*: )"0 0 ([\d.]+) ([\d.]+)"/$1 . sprintf(q{"36 36 %g %g"}, $2 - 36, $3 - 36)/e' \
        "$PPD" >"$C/margini.ppd"
    grep -q '^\*ImageableArea A4/A4: "36 36 559 806"' "$C/margini.ppd" || return 1
    crea_coda TaccuveloPDF "$PPD" || return 1
    crea_coda TaccuveloDL "$PPD" -o media-default=EnvDL -o PageSize=EnvDL || return 1
    crea_coda TaccuveloMargini "$C/margini.ppd" || return 1
    predefinita TaccuveloPDF
}

passo "server CUPS privato"
if ! prepara_cups >"$LAVORO/cups.log" 2>&1; then
    echo "SALTATO: non è stato possibile avviare un server CUPS con stampanti PDF su questa" \
        "macchina, le stampe non sono provate. Motivo:"
    sed 's/^/  /' "$LAVORO/cups.log"
    exit $SALTA
fi

# Jobs the server knows, finished ones too.
lavori() { lpstat -W all -o 2>/dev/null | grep -c . || true; }

# Waits for the one PDF of the job just sent and for the queue to empty; moves it to $1.
attendi_pdf() {
    local fine=$((SECONDS + 60)) pdf=""
    while [ -z "$pdf" ] || [ -n "$(lpstat -o 2>/dev/null)" ]; do
        [ $SECONDS -lt $fine ] || fallisci "nessun PDF completo dalla stampante dopo 60 s"
        sleep 0.2
        pdf=$(find "$PDF_USCITA" -name '*.pdf' -size +0 2>/dev/null | head -1)
    done
    mv "$pdf" "$1"
    cp "$1" "$FOTO/"
    pdftoppm -png -r 50 "$1" "$FOTO/$(basename "$1" .pdf)"
}

# Paper of the first page, in points: "width height".
carta_pdf() { pdfinfo "$1" | awk '/^Page size:/ { print $3, $5 }'; }

confronta_carta() {
    local cosa=$1 attesa=$2 pdf=$3 trovata
    trovata=$(carta_pdf "$pdf")
    awk -v a="$attesa" -v t="$trovata" 'BEGIN {
        split(a, x, " "); split(t, y, " ")
        exit !((x[1] - y[1]) ^ 2 < 1 && (x[2] - y[2]) ^ 2 < 1) }' ||
        fallisci "$cosa: carta di $trovata pt, attesa di $attesa pt"
    echo "   ok: $cosa, carta di $trovata pt"
}

# Each "word x y" (inches from the page's top-left corner): the first word of the first page so
# written stands there within 0.02 in (pdftotext's box top stands for the line's top). With
# GIRATA=1 the page is a landscape one turned a quarter anticlockwise onto portrait paper, as
# the print system puts it: its top is the paper's left edge, its left the paper's bottom edge;
# with GIRATA=-1 turned clockwise: its top is the paper's right edge, its left the paper's top.
confronta_posizioni() {
    local cosa=$1 pdf=$2
    shift 2
    pdftotext -f 1 -l 1 -bbox "$pdf" "$LAVORO/posizioni.html"
    printf '%s\n' "$@" | awk -v html="$LAVORO/posizioni.html" -v girata="${GIRATA:-0}" '
        BEGIN {
            while ((getline riga < html) > 0) {
                split(riga, c, "\"")
                if (riga ~ /<page /) { larghezza = c[2]; altezza = c[4] }
                if (riga !~ /<word /) continue
                t = riga; sub(/.*">/, "", t); sub(/<\/word>.*/, "", t)
                if (t in x) continue
                if (girata > 0) { x[t] = (altezza - c[8]) / 72; y[t] = c[2] / 72 }
                else if (girata < 0) { x[t] = c[4] / 72; y[t] = (larghezza - c[6]) / 72 }
                else { x[t] = c[2] / 72; y[t] = c[4] / 72 }
            }
        }
        {
            if (!($1 in x)) { printf "   manca %s\n", $1; errori++; next }
            dx = x[$1] - $2; dy = y[$1] - $3
            stato = (dx * dx > 0.0004 || dy * dy > 0.0004) ? "FUORI POSTO" : "ok"
            if (stato != "ok") errori++
            printf "   %s a (%.3f, %.3f) in, atteso (%.3f, %.3f): %s\n", $1, x[$1], y[$1], $2, $3, stato
        }
        END { exit errori > 0 }' || fallisci "posizioni: $cosa"
}

# The list window with its second line (D`AMICO ANNA) open; its geometry in APERTA.
apri_damico() {
    voce_menu 1
    attendi_attiva '^Elenco: '
    tasti Down
    apri_riga
    APERTA=$(xdotool getwindowgeometry "$ATTIVA" | grep Geometry)
}

# Envelope button, heading typed, Enter.
chiedi_busta() {
    tasti alt+b
    attendi_attiva "$TITOLO_BOX"
    scrivi "$1"
    tasti Return
    attendi_chiusa "$TITOLO_BOX"
}

# The list window closed from its open row, back to the main menu.
chiudi_elenco() {
    attendi_attiva '^Elenco: '
    tasti Escape
    attendi_attiva '^Elenco: '
    tasti Escape
    attendi_chiusa '^Elenco: '
    attendi_attiva "$TITOLO_MENU"
}

# --- The print system refuses: each state gives its "Errore" box, no job, the row still open.
imposta_stato() {
    case $1 in
    rifiuta) cupsreject TaccuveloPDF ;;
    ferma) cupsdisable TaccuveloPDF ;;
    senza-predefinita) lpadmin -x TaccuveloPDF ;;  # the default goes with it
    servizio-spento) ferma_cupsd ;;
    non-risponde) kill -STOP "$PID_CUPSD" ;;
    esac
}
ripristina_stato() {
    case $1 in
    rifiuta) cupsaccept TaccuveloPDF ;;
    ferma) cupsenable TaccuveloPDF ;;
    senza-predefinita) crea_coda TaccuveloPDF "$PPD" >>"$LAVORO/cups.log" 2>&1 ;;
    servizio-spento) avvia_cupsd >>"$LAVORO/cups.log" 2>&1 ;;
    non-risponde) kill -CONT "$PID_CUPSD" ;;
    esac
    predefinita TaccuveloPDF >/dev/null || fallisci "la stampante predefinita non torna dopo $1"
}

passo "stampa rifiutata: coda che rifiuta, nessuna predefinita, servizio spento, coda ferma"
TITOLO_ERRORE=$(esatto 'Errore')
avvia_programma
apri_damico
for stato in rifiuta senza-predefinita servizio-spento ferma non-risponde; do
    prima=$(lavori)
    imposta_stato "$stato" >>"$LAVORO/cups.log" 2>&1
    [ "$stato" != senza-predefinita ] || [ -z "$(lpstat -d 2>/dev/null | grep 'destination:')" ] ||
        fallisci "una stampante resta predefinita"
    inizio=$SECONDS
    chiedi_busta "Stato $stato"
    attendi_attiva "$TITOLO_ERRORE"
    # A service that does not answer is given up on within seconds.
    [ $((SECONDS - inizio)) -le 10 ] || fallisci "box d'errore dopo $((SECONDS - inizio)) s ($stato)"
    foto "errore-$stato"
    tasti Return
    attendi_chiusa "$TITOLO_ERRORE"
    attendi_attiva '^Elenco: '
    confronta "riga ancora aperta ($stato)" "$APERTA" \
        "$(xdotool getwindowgeometry "$ATTIVA" | grep Geometry)"
    ripristina_stato "$stato"
    sleep 1   # a job let through would reach cups-pdf by now
    confronta "lavori in coda ($stato)" "$prima" "$(lavori)"
    confronta "PDF usciti ($stato)" "" "$(ls "$PDF_USCITA")"
done
if grep -q 'not accepting jobs' "$C/log/error_log" 2>/dev/null; then
    fallisci "un lavoro è arrivato alla coda che rifiutava"
fi
chiudi_elenco
tasti Escape
attendi_fine_programma

passo "busta e mittente su una coda con carta Envelope DL, senza margini"
predefinita TaccuveloDL || fallisci "TaccuveloDL non diventa predefinita"
avvia_programma
apri_damico
chiedi_busta "Alla cortese attenzione di"
attendi_pdf "$LAVORO/busta-dl.pdf"
chiudi_elenco
voce_menu 5
attendi_attiva "$TITOLO_BOX"
tasti Return
attendi_pdf "$LAVORO/mittente-dl.pdf"
attendi_attiva "$TITOLO_MENU"
tasti Escape
attendi_fine_programma
pdftotext "$LAVORO/busta-dl.pdf" - | tr -d '\f' | grep . >"$LAVORO/busta.txt"
confronta "testo della busta" "ALLA CORTESE ATTENZIONE DI
D\`AMICO ANNA
VIA DELL\`ORSO 7
00186 ROMA (RM)" "$(cat "$LAVORO/busta.txt")"
confronta_carta "busta" "311.81 623.62" "$LAVORO/busta-dl.pdf"
# On envelope paper the envelope and the sender lie with the long side across: the landscape page
# comes out turned on the queue's upright DL paper.
GIRATA=1 confronta_posizioni "busta su Envelope DL" "$LAVORO/busta-dl.pdf" \
    "ALLA 1.25 1.5" "D\`AMICO 1.25 1.7" "VIA 1.25 1.9" "00186 1.25 2.1"
confronta "testo del mittente" "Studio Verdi
via dell\`Arco 3
40100 Bologna (BO)" "$(pdftotext "$LAVORO/mittente-dl.pdf" - | tr -d '\f' | grep .)"
confronta_carta "mittente" "311.81 623.62" "$LAVORO/mittente-dl.pdf"
GIRATA=1 confronta_posizioni "mittente su Envelope DL" "$LAVORO/mittente-dl.pdf" \
    "Studio 1.75 0.15" "via 1.75 0.30" "40100 1.75 0.45"

passo "busta su una coda A4 il cui PPD dichiara margini di mezzo pollice"
predefinita TaccuveloMargini || fallisci "TaccuveloMargini non diventa predefinita"
avvia_programma
apri_damico
chiedi_busta "Alla cortese attenzione di"
attendi_pdf "$LAVORO/busta-margini.pdf"
chiudi_elenco
tasti Escape
attendi_fine_programma
confronta_carta "busta con margini" "595.28 841.89" "$LAVORO/busta-margini.pdf"
confronta_posizioni "busta con margini" "$LAVORO/busta-margini.pdf" \
    "ALLA 1.75 2.0" "D\`AMICO 1.75 2.2" "VIA 1.75 2.4" "00186 1.75 2.6"

# The user's own choices, in the lpoptions file of the user: the same paper in the layout and in
# the job. Each job is submitted before the file goes, so that the queue's own default comes back.
busta_con_lpoptions() {
    local cosa=$1 scelta=$2 carta=$3 pdf=$4 prima
    mkdir -p "$HOME/.cups"
    printf '%s\n' "$scelta" >"$HOME/.cups/lpoptions"
    prima=$(lavori)
    avvia_programma
    apri_damico
    chiedi_busta "Alla cortese attenzione di"
    local fine=$((SECONDS + ATTESA))
    while [ "$(lavori)" = "$prima" ]; do
        [ $SECONDS -lt $fine ] || fallisci "$cosa: nessun lavoro inviato"
        sleep 0.1
    done
    rm -f "$HOME/.cups/lpoptions"
    attendi_pdf "$pdf"
    chiudi_elenco
    tasti Escape
    attendi_fine_programma
    confronta_carta "$cosa" "$carta" "$pdf"
    GIRATA=1 confronta_posizioni "$cosa" "$pdf" "ALLA 1.25 1.5" "D\`AMICO 1.25 1.7" "VIA 1.25 1.9"
}

passo "scelte dell'utente: PageSize in lpoptions, un'istanza predefinita con la sua carta"
predefinita TaccuveloPDF || fallisci "TaccuveloPDF non diventa predefinita"
busta_con_lpoptions "busta con PageSize=EnvDL dell'utente" "Dest TaccuveloPDF PageSize=EnvDL" \
    "311.81 623.62" "$LAVORO/busta-pagesize.pdf"
busta_con_lpoptions "busta sull'istanza TaccuveloPDF/busta (media=EnvC5)" \
    "Default TaccuveloPDF/busta media=EnvC5" "459.21 649.13" "$LAVORO/busta-istanza.pdf"

passo "elenchi sulla coda A4 senza margini"
predefinita TaccuveloPDF || fallisci "TaccuveloPDF non diventa predefinita"
avvia_programma
for scelta in 1 2; do
    voce_menu 1
    attendi_attiva '^Elenco: '
    tasti alt+e
    attendi_attiva "$(esatto 'STAMPA ELENCHI')"
    tasti BackSpace
    scrivi "$scelta"
    tasti Return
    attendi_pdf "$LAVORO/elenco-$scelta.pdf"
    attendi_attiva '^Elenco: '
    tasti Escape
    attendi_chiusa '^Elenco: '
done
attendi_attiva "$TITOLO_MENU"
tasti Escape
attendi_fine_programma
OGGI=$(date +%d/%m/%Y)
confronta "intestazione dell'elenco" "STAMPA RUBRICA**********$OGGI" \
    "$(pdftotext -layout "$LAVORO/elenco-1.pdf" - | grep -m1 -o 'STAMPA RUBRICA.*' | sed 's/ *$//')"
# The short list's landscape page comes out turned on the queue's upright A4 paper.
confronta_carta "elenco" "595.28 841.89" "$LAVORO/elenco-1.pdf"
GIRATA=1 confronta_posizioni "elenco" "$LAVORO/elenco-1.pdf" "STAMPA 0.2 0" "1 0.2 0.38" "2 0.2 0.56"
confronta_carta "elenco completo" "595.28 841.89" "$LAVORO/elenco-2.pdf"
confronta_posizioni "elenco completo" "$LAVORO/elenco-2.pdf" "STAMPA 0.2 0.25" "1 0.2 0.45"

passo "etichette su una coda con carta DL: A4 a grandezza reale; rifiutate dove i margini le tagliano"
# The command sits beside the program with its print module, as an install puts them.
ETICHETTE="$LAVORO/etichette.mdb"
cp "$COSTRUZIONE/Rubrica.mdb" "$ETICHETTE"
sqlite3 "$ETICHETTE" "INSERT INTO Rubrica (COGNOME, INDIRIZZO, CAP, CITTA, PROVINCIA)
    VALUES ('VERDI LIA', 'VIA PO 1', '10100', 'TORINO', 'TO'),
           ('BIANCHI ANNA', 'VIA NIZZA 2', '00100', 'ROMA', 'RM')"
predefinita TaccuveloDL || fallisci "TaccuveloDL non diventa predefinita"
"$LAVORO/taccuvelo-scambio" etichette --archivio "$ETICHETTE" --foglio L7160 --dalla 2 \
    --stampa >"$LAVORO/etichette.out" 2>&1 || { cat "$LAVORO/etichette.out"; fallisci "etichette non stampate"; }
attendi_pdf "$LAVORO/etichette.pdf"
confronta_carta "etichette sulla coda DL" "595.28 841.89" "$LAVORO/etichette.pdf"
# Labels 2 and 3 of L7160: 7.25 mm + 66.04 mm a column, the text 5 mm in, three lines of
# Courier New 10 centred in 38.1 mm from 15.15 mm.
confronta_posizioni "etichette" "$LAVORO/etichette.pdf" "BIANCHI 3.0823 1.1100" "VERDI 5.6823 1.1100"
# Half an inch all round: the first row of a sheet whose labels start 0.5 mm from the top, and
# the text 5 mm in from the edge, would be cut. Nothing goes to the queue.
predefinita TaccuveloMargini || fallisci "TaccuveloMargini non diventa predefinita"
if "$LAVORO/taccuvelo-scambio" etichette --archivio "$ETICHETTE" --foglio 3474 --stampa \
    >"$LAVORO/etichette.out" 2>&1; then
    fallisci "etichette tagliate dai margini mandate alla stampante"
fi
grep -q 'non stampa vicino ai bordi del foglio A4 (margini: sinistro 12,7 mm' "$LAVORO/etichette.out" ||
    { cat "$LAVORO/etichette.out"; fallisci "nessun avviso dei margini"; }
sleep 1
confronta "PDF usciti (margini)" "" "$(ls "$PDF_USCITA")"
predefinita TaccuveloPDF || fallisci "TaccuveloPDF non torna predefinita"

passo "elenco su una coda che gira la pagina in senso orario, con margini diversi"
# The driver turns landscape pages clockwise ("Minus90"); margins of 0.25 in left, 0.5 bottom,
# 0.375 right, 0.125 top.
perl -pe 's/^\*LandscapeOrientation: .*/*LandscapeOrientation: Minus90/;
    s/^\*HWMargins: .*/*HWMargins: 18 36 27 9/;
    s/^(\*ImageableArea [^:]*: )"0 0 ([\d.]+) ([\d.]+)"/$1 . sprintf(q{"18 36 %g %g"}, $2 - 27, $3 - 9)/e' \
    "$PPD" >"$C/meno90.ppd"
crea_coda TaccuveloMeno90 "$C/meno90.ppd" >>"$LAVORO/cups.log" 2>&1 ||
    fallisci "la coda TaccuveloMeno90 non si crea"
predefinita TaccuveloMeno90 || fallisci "TaccuveloMeno90 non diventa predefinita"
avvia_programma
voce_menu 1
attendi_attiva '^Elenco: '
tasti alt+e
attendi_attiva "$(esatto 'STAMPA ELENCHI')"
tasti Return
attendi_pdf "$LAVORO/elenco-meno90.pdf"
attendi_attiva '^Elenco: '
tasti Escape
attendi_attiva "$TITOLO_MENU"
tasti Escape
attendi_fine_programma
confronta_carta "elenco girato in senso orario" "595.28 841.89" "$LAVORO/elenco-meno90.pdf"
GIRATA=-1 confronta_posizioni "elenco girato in senso orario" "$LAVORO/elenco-meno90.pdf" \
    "STAMPA 0.325 0.375" "1 0.325 0.755"

passo "una coda il cui dispositivo non funziona"
# A serial port that is not there: the service takes the job, then holds it.
lpadmin -p TaccuveloGuasta -E -v serial:/dev/taccuvelo-nessuna-porta -P "$PPD" \
    >>"$LAVORO/cups.log" 2>&1 || fallisci "la coda TaccuveloGuasta non si crea"
predefinita TaccuveloGuasta || fallisci "TaccuveloGuasta non diventa predefinita"
avvia_programma
apri_damico
chiedi_busta "Dispositivo guasto"
attendi_attiva "$TITOLO_ERRORE"
foto errore-dispositivo
tasti Return
attendi_chiusa "$TITOLO_ERRORE"
attendi_attiva '^Elenco: '
confronta "riga ancora aperta (dispositivo guasto)" "$APERTA" \
    "$(xdotool getwindowgeometry "$ATTIVA" | grep Geometry)"
chiudi_elenco
tasti Escape
attendi_fine_programma
cancel -a TaccuveloGuasta 2>/dev/null || true   # its pages were counted before it failed

passo "nomi dei lavori"
confronta "nomi nel registro delle pagine" "Taccuvelo - Busta
Taccuvelo - Mittente
Taccuvelo - Busta
Taccuvelo - Busta
Taccuvelo - Busta
Taccuvelo - Elenco
Taccuvelo - Elenco completo
Taccuvelo - Etichette
Taccuvelo - Elenco
Taccuvelo - Busta" "$(awk -F'|' '!($1 in visto) { visto[$1] = 1; print $2 }' "$C/log/page_log")"
echo "FINE: tutto a posto"
