#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The set-up script for a user without sudo and with packages missing: it prints the one
# command to run as root (su -c '...') with every missing package, and stops with exit 1
# before installing anything.
# Usage: senza_sudo.sh <source folder>
set -euo pipefail
SORGENTI=$(cd "$1" && pwd)
FINTI=$(mktemp -d /tmp/taccuvelo-senza-sudo.XXXXXX)
trap 'rm -rf "$FINTI"' EXIT
fallisci() { echo "ERRORE: $*" >&2; exit 1; }

# A PATH of the commands the script uses, without sudo; a user who is not root; no package there
# but fonts-liberation; apt-get that must not run.
for comando in bash env grep cat; do
    ln -s "$(command -v "$comando")" "$FINTI/$comando"
done
printf '#!/bin/sh\necho 1000\n' >"$FINTI/id"
printf '#!/bin/sh\n[ "$3" = fonts-liberation ] && echo "install ok installed"\nexit 0\n' \
    >"$FINTI/dpkg-query"
printf '#!/bin/sh\necho apt-get eseguito >&2\nexit 9\n' >"$FINTI/apt-get"
chmod +x "$FINTI/id" "$FINTI/dpkg-query" "$FINTI/apt-get"

esito=0
USCITA=$(env PATH="$FINTI" bash "$SORGENTI/scripts/installa-pacchetti.sh" 2>&1) || esito=$?
[ "$esito" -eq 1 ] || fallisci "uscita $esito invece di 1: $USCITA"
grep -q "apt-get eseguito" <<<"$USCITA" && fallisci "apt-get eseguito senza sudo: $USCITA"
ATTESO="  su -c 'apt-get update && apt-get install -y --no-install-recommends g++ cmake ninja-build pkg-config libsqlite3-dev libicu-dev qt6-base-dev libgl-dev libxcb1-dev qt6-translations-l10n libcups2-dev mdbtools-dev libminizip-dev qtkeychain-qt6-dev'"
grep -qxF "$ATTESO" <<<"$USCITA" || fallisci "comando per root diverso: $USCITA"
echo "senza sudo: il comando per root, e nulla installato"
