#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian package as scripts/pacchetto.sh makes it (dpkg-buildpackage on a clean copy of the
# sources), made twice and compared byte for byte; lintian finds nothing in it; the programs
# hardened (hardening-check); its debug symbols in a -dbgsym package; its AppStream data valid.
# Then it is read back with dpkg-deb, its desktop entry validated, unpacked into a scratch root
# that nobody may write to and run from there by a user without rights on it: the program and
# the companion command each make that user's book under XDG_DATA_HOME, from the delivered empty
# one, and nothing appears among the system's files.
# Usage: pacchetto.sh <source folder>
set -euo pipefail

if [ $# -ne 1 ] || [ ! -x "$1/scripts/pacchetto.sh" ]; then
    echo "uso: $0 <cartella dei sorgenti>" >&2
    exit 2
fi
SORGENTI=$(cd "$1" && pwd)
unset QT_QPA_PLATFORM
export LC_ALL=C.UTF-8

LAVORO=$(mktemp -d /tmp/taccuvelo-pacchetto.XXXXXX)
chmod 755 "$LAVORO"
trap 'chmod -R u+w "$LAVORO" 2>/dev/null; rm -rf "$LAVORO"' EXIT
fallisci() { echo "ERRORE: $*" >&2; exit 1; }
passo() { echo "== $*"; }

passo "il pacchetto, due volte dallo stesso commit"
export DEB_BUILD_OPTIONS="parallel=$(nproc)"
for volta in 1 2; do
    (cd "$SORGENTI" && scripts/pacchetto.sh >/dev/null) || fallisci "scripts/pacchetto.sh ($volta)"
    mkdir "$LAVORO/pacco$volta"
    cp "$SORGENTI"/build/pacchetto/*.deb "$LAVORO/pacco$volta/"
done
DEB=$(ls "$LAVORO"/pacco1/taccuvelo_*_amd64.deb)
DBGSYM=$(ls "$LAVORO"/pacco1/taccuvelo-dbgsym_*_amd64.deb) || fallisci "nessun pacchetto -dbgsym"
for f in "$LAVORO"/pacco1/*.deb; do
    cmp -s "$f" "$LAVORO/pacco2/$(basename "$f")" ||
        fallisci "$(basename "$f") non è uguale byte per byte nelle due costruzioni"
done

passo "lintian"
LINTIAN=$(lintian --tag-display-limit 0 --fail-on error,warning "$DEB" "$DBGSYM" 2>&1 |
    grep -v "running with root privileges" || true)
[ -z "$LINTIAN" ] || fallisci "lintian: $LINTIAN"

passo "i simboli di debug"
grep -q "/usr/lib/debug/.build-id/.*\.debug$" <<<"$(dpkg-deb -c "$DBGSYM")" ||
    fallisci "il pacchetto -dbgsym senza simboli"

passo "dpkg-deb -I"
INFO=$(dpkg-deb -I "$DEB")
for voce in "Package: taccuvelo" "Architecture: amd64" "Recommends: cups"; do
    grep -q "^ $voce" <<<"$INFO" || fallisci "manca '$voce' in: $INFO"
done
DIPENDE=$(grep "^ Depends:" <<<"$INFO")
# Told by the libraries themselves, and what they do not tell.
for d in libqt6widgets6 libsqlite3-0 libcups2 libmdb3 libminizip1 libicu \
    qt6-qpa-plugins fonts-liberation qt6-translations-l10n; do
    grep -q "$d" <<<"$DIPENDE" || fallisci "Depends senza $d: $DIPENDE"
done

passo "dpkg-deb -c"
CONTENUTO=$(dpkg-deb -c "$DEB" | awk '{print $6}')
ATTESI=(./usr/bin/taccuvelo ./usr/bin/taccuvelo-scambio ./usr/share/applications/taccuvelo.desktop
    ./usr/share/taccuvelo/Rubrica.mdb ./usr/share/icons/hicolor/scalable/apps/taccuvelo.svg
    ./usr/share/systemd/user/taccuvelo-sincronia.service
    ./usr/share/systemd/user/taccuvelo-sincronia.timer
    ./usr/share/man/man1/taccuvelo.1.gz ./usr/share/man/man1/taccuvelo-scambio.1.gz
    ./usr/lib/taccuvelo/libtaccuvelo-cups.so
    ./usr/share/metainfo/invalid.progetto.taccuvelo.metainfo.xml)
for lato in 16 22 24 32 48 64 128 256; do
    ATTESI+=("./usr/share/icons/hicolor/${lato}x${lato}/apps/taccuvelo.png")
done
for f in "${ATTESI[@]}"; do
    grep -qx "$f" <<<"$CONTENUTO" || fallisci "manca $f nel pacchetto"
done
# Under /usr/lib only the print module, where the program looks for it.
! grep "^./usr/lib/.*[^/]$" <<<"$CONTENUTO" | grep -qvx "./usr/lib/taccuvelo/libtaccuvelo-cups.so" ||
    fallisci "file sotto /usr/lib: $CONTENUTO"

passo "radice di prova"
RADICE="$LAVORO/radice"
dpkg -x "$DEB" "$RADICE"
# Both programs hardened: position independent, relocations read-only and bound at once, the
# stack protected, the C library's copies checked.
for programma in taccuvelo taccuvelo-scambio; do
    binario="$RADICE/usr/bin/$programma"
    ELF=$(readelf -h -d -lW --dyn-syms "$binario")
    grep -q "DYN (Position-Independent" <<<"$ELF" ||
        fallisci "$programma non è indipendente dalla posizione"
    grep -q "BIND_NOW" <<<"$ELF" || fallisci "$programma senza -z now"
    grep -q "GNU_RELRO" <<<"$ELF" || fallisci "$programma senza relro"
    grep -q "__stack_chk_fail" <<<"$ELF" || fallisci "$programma senza protezione della pila"
    grep -qE "__mem(cpy|set|move)_chk" <<<"$ELF" || fallisci "$programma senza _FORTIFY_SOURCE"
done
# As Debian judges it; control flow integrity left out (Debian 12's own programs lack it: its
# crt objects carry no CET note). In the print module no call has a size the compiler knows, so
# it has nothing to fortify: that line is left out for it.
hardening-check --nocfprotection "$RADICE/usr/bin/taccuvelo" "$RADICE/usr/bin/taccuvelo-scambio" \
    >"$LAVORO/indurimento" || fallisci "hardening-check: $(cat "$LAVORO/indurimento")"
hardening-check --nocfprotection --nofortify --nopie \
    "$RADICE/usr/lib/taccuvelo/libtaccuvelo-cups.so" >"$LAVORO/indurimento" ||
    fallisci "hardening-check del modulo di stampa: $(cat "$LAVORO/indurimento")"
# libcups only in the print module, loaded at the first printout.
MODULO="$RADICE/usr/lib/taccuvelo/libtaccuvelo-cups.so"
# Each listing read whole before it is searched: grep -q stopping at the first match could break
# the writer's pipe, and pipefail would take that for a failure.
PROGRAMMA=$(readelf -d "$RADICE/usr/bin/taccuvelo")
DIPENDENZE_MODULO=$(readelf -d "$MODULO")
! grep -q "libcups" <<<"$PROGRAMMA" || fallisci "il programma carica libcups all'avvio"
# Printouts are PDF files painted by Qt's own Gui library: no print support library to load.
! grep -q "PrintSupport" <<<"$PROGRAMMA" || fallisci "il programma carica Qt PrintSupport"
grep -q "NEEDED.*libcups.so" <<<"$DIPENDENZE_MODULO" || fallisci "il modulo di stampa senza libcups"
grep -q "BIND_NOW" <<<"$DIPENDENZE_MODULO" || fallisci "il modulo di stampa senza -z now"
grep -q "GNU_RELRO" <<<"$(readelf -lW "$MODULO")" || fallisci "il modulo di stampa senza relro"
! ldd "$MODULO" | grep -q "not found" || fallisci "il modulo di stampa non trova: $(ldd "$MODULO")"
desktop-file-validate "$RADICE/usr/share/applications/taccuvelo.desktop" ||
    fallisci "voce desktop non valida"
# What software centres show, valid even to the pedantic check, its licence named.
METAINFO="$RADICE/usr/share/metainfo/invalid.progetto.taccuvelo.metainfo.xml"
appstreamcli validate --no-net --pedantic "$METAINFO" >/dev/null ||
    fallisci "metadati AppStream non validi: $(appstreamcli validate --no-net --pedantic "$METAINFO")"
grep -q "<project_license>GPL-3.0-or-later</project_license>" "$METAINFO" ||
    fallisci "metadati AppStream senza la licenza"
# Whoever builds it, as dch takes them; else an address that claims no one's mailbox.
if [ -n "${DEBFULLNAME:-}" ] && [ -n "${DEBEMAIL:-}" ]; then
    MANUTENTORE="$DEBFULLNAME <$DEBEMAIL>"
else
    MANUTENTORE="Progetto Taccuvelo <taccuvelo@progetto.invalid>"
fi
grep -qF " Maintainer: $MANUTENTORE" <<<"$INFO" || fallisci "manutentore inatteso: $INFO"
# The manual pages as man draws them, without a warning.
for pagina in taccuvelo taccuvelo-scambio; do
    AVVISI=$(zcat "$RADICE/usr/share/man/man1/$pagina.1.gz" |
        LC_ALL=C.UTF-8 groff -man -Tutf8 -ww -z 2>&1)
    [ -z "$AVVISI" ] || fallisci "pagina di manuale $pagina: $AVVISI"
done
# The sync timer's units as systemd reads them, running the packaged command.
grep -qx "ExecStart=/usr/bin/taccuvelo-scambio sincronizza --notifica" \
    "$RADICE/usr/share/systemd/user/taccuvelo-sincronia.service" ||
    fallisci "il servizio di sincronizzazione non avvia /usr/bin/taccuvelo-scambio"
sed -i "s|/usr/bin/taccuvelo-scambio|$RADICE/usr/bin/taccuvelo-scambio|" \
    "$RADICE/usr/share/systemd/user/taccuvelo-sincronia.service"
mkdir -m 700 -p "$LAVORO/run"
VERIFICA=$(XDG_RUNTIME_DIR="$LAVORO/run" systemd-analyze --user verify \
    "$RADICE/usr/share/systemd/user/taccuvelo-sincronia.service" \
    "$RADICE/usr/share/systemd/user/taccuvelo-sincronia.timer" 2>&1 || true)
[ -z "$VERIFICA" ] || fallisci "unità di systemd non valide: $VERIFICA"
for lato in 16 256; do
    identify -format '%wx%h' "$RADICE/usr/share/icons/hicolor/${lato}x${lato}/apps/taccuvelo.png" |
        grep -qx "${lato}x${lato}" || fallisci "icona $lato non di ${lato}x${lato}"
done
PRIMA=$(cd "$RADICE" && find . -printf '%p %s %T@\n' | sort)
chmod -R a-w "$RADICE"

# The user: nobody when the test runs as root, else the one running it, who may not write
# into the scratch root either.
CASA="$LAVORO/casa"
mkdir -m 777 "$CASA"
come_utente() {
    if [ "$(id -u)" -eq 0 ]; then
        setpriv --reuid=nobody --regid=nogroup --clear-groups env HOME="$CASA" \
            XDG_RUNTIME_DIR= "$@"
    else
        env HOME="$CASA" "$@"
    fi
}
come_utente touch "$RADICE/usr/share/prova" 2>/dev/null &&
    fallisci "l'utente di prova scrive nella radice di prova"

passo "il comando fa la rubrica dell'utente"
DATI="$CASA/dati-comando"
USCITA=$(come_utente env XDG_DATA_HOME="$DATI" "$RADICE/usr/bin/taccuvelo-scambio" esporta \
    "$CASA/vuota.csv" --formato csv 2>&1) || fallisci "esporta: $USCITA"
[ -f "$DATI/taccuvelo/Rubrica.mdb" ] || fallisci "nessuna rubrica in $DATI: $USCITA"
cmp -s "$DATI/taccuvelo/Rubrica.mdb" "$RADICE/usr/share/taccuvelo/Rubrica.mdb" ||
    fallisci "la rubrica dell'utente non è quella consegnata"

passo "XDG_DATA_HOME relativo o sulla rubrica del pacchetto: la rubrica in ~/.local/share"
for dati in "dati-relativi" "$RADICE/usr/share"; do
    USCITA=$(cd "$CASA" && come_utente env XDG_DATA_HOME="$dati" \
        "$RADICE/usr/bin/taccuvelo-scambio" esporta "$CASA/vuota.csv" --formato csv 2>&1) ||
        fallisci "esporta con XDG_DATA_HOME=$dati: $USCITA"
    [ -f "$CASA/.local/share/taccuvelo/Rubrica.mdb" ] ||
        fallisci "con XDG_DATA_HOME=$dati nessuna rubrica in $CASA/.local/share: $USCITA"
    [ ! -e "$CASA/dati-relativi" ] || fallisci "rubrica sotto la cartella corrente"
    rm -r "$CASA/.local"
done

passo "il programma, sotto Xvfb, fa la rubrica dell'utente"
DATI="$CASA/dati-programma"
come_utente env XDG_DATA_HOME="$DATI" xvfb-run -a sh -c '
    "$1" & programma=$!
    for i in $(seq 1 100); do
        if xwininfo -root -tree 2>/dev/null | grep -q "\"Taccuvelo"; then
            break
        fi
        sleep 0.2
    done
    xwininfo -root -tree | grep -q "\"Taccuvelo" && [ -f "$2" ]
    esito=$?
    kill $programma
    exit $esito' sh "$RADICE/usr/bin/taccuvelo" "$DATI/taccuvelo/Rubrica.mdb" ||
    fallisci "la finestra non si è aperta o la rubrica non c'è in $DATI"
[ -O "$DATI/taccuvelo/Rubrica.mdb" ] || [ "$(id -u)" -eq 0 ] ||
    fallisci "la rubrica non appartiene all'utente"

passo "nulla di nuovo tra i file del sistema"
DOPO=$(cd "$RADICE" && find . -printf '%p %s %T@\n' | sort)
[ "$PRIMA" = "$DOPO" ] || fallisci "la radice di prova è cambiata: $(diff <(echo "$PRIMA") <(echo "$DOPO"))"
echo "pacchetto: tutto come atteso"
