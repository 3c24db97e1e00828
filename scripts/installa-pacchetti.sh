#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need, only those missing.
set -euo pipefail

PACCHETTI=(
    g++ cmake ninja-build pkg-config
    libsqlite3-dev sqlite3 libicu-dev
    qt6-base-dev libgl-dev qt6-translations-l10n
    fonts-liberation
    poppler-utils
    xvfb xauth xdotool imagemagick openbox x11-utils
    cups printer-driver-cups-pdf
)

mancanti=()
for p in "${PACCHETTI[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        mancanti+=("$p")
    fi
done

if [ ${#mancanti[@]} -eq 0 ]; then
    exit 0
fi

echo "Installo: ${mancanti[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then
    SUDO="sudo"
fi
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${mancanti[@]}"
