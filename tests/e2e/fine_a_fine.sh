#!/usr/bin/env bash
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
    exec xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0" "$@"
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
cp "$COSTRUZIONE/taccuvelo" "$COSTRUZIONE/Rubrica.mdb" "$LAVORO/"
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
    [ -n "$PID_WM" ] && kill "$PID_WM" 2>/dev/null || true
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
    local espressione=$1 id=""
    id=$(timeout "$ATTESA" xdotool search --sync --onlyvisible --name "$espressione" 2>/dev/null |
        head -1) || true
    [ -n "$id" ] || fallisci "nessuna finestra con titolo /$espressione/"
    local fine=$((SECONDS + ATTESA)) chiesto=0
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

attendi_chiusa() {
    local espressione=$1 fine=$((SECONDS + ATTESA))
    while xdotool search --onlyvisible --name "$espressione" >/dev/null 2>&1; do
        [ $SECONDS -lt $fine ] || fallisci "la finestra /$espressione/ resta aperta"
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
passo "window manager"
openbox --sm-disable >"$LAVORO/openbox.log" 2>&1 &
PID_WM=$!
fine=$((SECONDS + ATTESA))
until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
    [ $SECONDS -lt $fine ] || fallisci "openbox non parte"
    sleep 0.1
done

# --- First run: two rows, the list, a free search, the sender.
passo "avvio"
avvia_programma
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
for testo in "D'Amico Anna" "fiorista" "06 5551234" "via dell'Orso 7" "00186" "Roma" "rm"; do
    scrivi "$testo"
    # Access keys of no button type nothing.
    tasti alt+x alt+q
    tasti Return
done
# A close request through the window manager: the window stays, with its text.
wmctrl -c "Inserimento dati"
sleep 1
attendi_attiva "$TITOLO_INSERIMENTO"
echo "   ok: richiesta di chiusura rifiutata"
# Enter in the notes puts a line break and moves on to SALVA; Shift+Tab goes back after it.
scrivi "cliente dal 2019"
tasti Return shift+Tab
scrivi "chiamare l'ufficio"
foto inserimento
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
confronta "titolo dell'elenco" "$TITOLO_ELENCO" "$(xdotool getwindowname "$ATTIVA")"
foto elenco
foto_finestra elenco
# The first line is BIANCHI LUIGI: open it, change the street, save on Esc.
apri_riga
foto elenco-riga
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
foto ricerca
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

# --- Second run: an envelope from the list window on a PDF printer.
# A private CUPS server in the work folder, with one cups-pdf queue as its default printer.
prepara_cups() {
    local C="$LAVORO/cups"
    mkdir -p "$C/etc/ppd" "$C/spool" "$C/cache" "$C/state" "$C/log" "$C/tmp" "$LAVORO/pdf"
    chmod 755 "$C" "$C"/*
    chmod 1777 "$C/tmp" "$LAVORO/pdf"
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
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
FINE
    local PPD=/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd
    [ -x /usr/sbin/cupsd ] || { echo "cupsd non installato"; return 1; }
    [ -f "$PPD" ] || { echo "printer-driver-cups-pdf non installato"; return 1; }
    [ "$(id -u)" -eq 0 ] || { echo "serve root: il backend cups-pdf e /etc/cups lo chiedono"; return 1; }
    /usr/sbin/cupsd -f -c "$C/etc/cupsd.conf" -s "$C/etc/cups-files.conf" >"$C/log/cupsd.out" 2>&1 &
    PID_CUPSD=$!
    export CUPS_SERVER="$C/cups.sock"
    local fine=$((SECONDS + 10))
    until lpstat -r >/dev/null 2>&1; do
        if [ $SECONDS -ge $fine ] || ! kill -0 "$PID_CUPSD" 2>/dev/null; then
            echo "cupsd non risponde:"; tail -5 "$C/log/cupsd.out" "$C/log/error_log" 2>/dev/null
            return 1
        fi
        sleep 0.1
    done
    # cups-pdf reads /etc/cups/cups-pdf-<coda>.conf for the queue cups-pdf:/<coda>: the output folder.
    local coda="taccuvelo-e2e-$$"
    CONF_CUPS_PDF="/etc/cups/cups-pdf-$coda.conf"
    printf 'Out %s\nAnonDirName %s\n' "$LAVORO/pdf" "$LAVORO/pdf" >"$CONF_CUPS_PDF"
    # The program's PDF reaches cups-pdf as PostScript: pdftocairo keeps the fonts' text readable.
    lpadmin -p TaccuveloPDF -E -v "cups-pdf:/$coda" -P "$PPD" \
        -o pdftops-renderer-default=pdftocairo 2>/dev/null || return 1
    lpadmin -d TaccuveloPDF || return 1
    lpoptions -d TaccuveloPDF >/dev/null || return 1
    [ "$(lpstat -d)" = "system default destination: TaccuveloPDF" ] || return 1
}

passo "busta su stampante PDF"
if ! prepara_cups >"$LAVORO/cups.log" 2>&1; then
    echo "SALTATO: non è stato possibile avviare un server CUPS con una stampante PDF su questa" \
        "macchina, la stampa della busta non è provata. Motivo:"
    sed 's/^/  /' "$LAVORO/cups.log"
    exit 0
fi

avvia_programma
voce_menu 1
attendi_attiva '^Elenco: '
tasti Down             # the second line: D`AMICO ANNA
apri_riga
tasti alt+b
attendi_attiva "$TITOLO_BOX"
scrivi "Alla cortese attenzione di"
foto intestazione-busta
tasti Return
attendi_chiusa "$TITOLO_BOX"
# The job is done when the queue is empty again; then cups-pdf has closed its file.
fine=$((SECONDS + 60))
PDF=""
while [ -z "$PDF" ] || [ -n "$(lpstat -o 2>/dev/null)" ]; do
    [ $SECONDS -lt $fine ] || fallisci "nessun PDF completo dalla stampante dopo 60 s"
    sleep 0.2
    PDF=$(find "$LAVORO/pdf" -name '*.pdf' -size +0 2>/dev/null | head -1)
done
attendi_attiva '^Elenco: '
tasti Escape
attendi_chiusa "$TITOLO_BOX"
tasti Escape
attendi_chiusa '^Elenco: '
attendi_attiva "$TITOLO_MENU"
tasti Escape
attendi_fine_programma
cp "$PDF" "$FOTO/busta.pdf"

passo "testo e posizioni della busta"
pdftotext -bbox "$PDF" "$LAVORO/busta.html"
# One line a distinct top: "top left text", top to bottom.
RIGHE_BUSTA=$(awk -F'"' '/<word /{
        y = sprintf("%.1f", $4); t = $0; sub(/.*">/, "", t); sub(/<\/word>.*/, "", t)
        if (!(y in testo)) { testo[y] = t; sx[y] = $2; n++; ys[n] = y } else testo[y] = testo[y] " " t
    } END { for (i = 1; i <= n; i++) print ys[i], sx[ys[i]], testo[ys[i]] }' "$LAVORO/busta.html" |
    sort -n)
echo "$RIGHE_BUSTA" | sed 's/^/   /'
confronta "testo della busta" "ALLA CORTESE ATTENZIONE DI
D\`AMICO ANNA
VIA DELL\`ORSO 7
00186 ROMA (RM)" "$(echo "$RIGHE_BUSTA" | cut -d' ' -f3-)"
# Lines at 1.25 in from the left, 1.5, 1.7, 1.9 and 2.1 in from the top (72 pt to the inch),
# measured from the printable area's corner: the printer shifts them all by its margin (Qt keeps
# 10 pt on a CUPS page; pdftotext's box top differs from the painter's ascent by about 1 pt).
# So: the four lines 14.4 pt apart and flush left, within 0.5 pt; the whole block moved right and
# down by the same margin, from 0 to 12 pt (1/6 in).
echo "$RIGHE_BUSTA" | awk '
    { y[NR] = $1; x[NR] = $2 }
    END {
        dx = x[1] - 90; dy = y[1] - 108; errori = 0
        printf "   margine: %.2f pt a sinistra, %.2f pt in alto\n", dx, dy
        if (dx < 0 || dx > 12 || dy < 0 || dy > 12) { print "   blocco fuori posto"; errori++ }
        if (dx - dy > 1.5 || dy - dx > 1.5) { print "   margini diversi in x e in y"; errori++ }
        for (i = 1; i <= 4; i++) {
            ey = 108 + 14.4 * (i - 1) + dy
            if (x[i] - x[1] > 0.5 || x[1] - x[i] > 0.5 || y[i] - ey > 0.5 || ey - y[i] > 0.5) {
                printf "   riga %d a (%.2f, %.2f), attesa a (%.2f, %.2f)\n", i, x[i], y[i], x[1], ey
                errori++
            }
        }
        exit errori > 0
    }' || fallisci "posizioni della busta"
echo "   ok: posizioni della busta"
echo "FINE: tutto a posto"
