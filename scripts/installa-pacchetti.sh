#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian packages that are missing, only those.
#   scripts/installa-pacchetti.sh          what building and running need (./run.sh)
#   scripts/installa-pacchetti.sh --prove  that, plus the test tools (./test.sh)
#   scripts/installa-pacchetti.sh --pacchetto  that, plus what makes the Debian package
# The test tools stay off a user's desktop: cups-pdf, for one, adds a PDF queue to the user's
# printers, and the program prints to whatever is the default.
set -euo pipefail

# Building and running.
PACCHETTI=(
    g++ cmake ninja-build pkg-config
    libsqlite3-dev libicu-dev
    qt6-base-dev libgl-dev libxcb1-dev qt6-translations-l10n
    libcups2-dev
    mdbtools-dev libminizip-dev
    qtkeychain-qt6-dev
    fonts-liberation
)

# Test tools: an X server (with its core fonts) and three window managers (openbox; xfwm4 and
# GNOME's mutter with a session bus) driven by keys, a private print system with a PDF queue,
# readers of the printed pages, of the database and of Access files, a terminal for a command,
# what makes and checks the Debian package, LibreOffice Calc to open the exports, and two CardDAV
# servers (Radicale, Xandikos), a second client and a keyring for sync.
PACCHETTI_PROVE=(
    sqlite3 bsdutils
    poppler-utils
    xvfb xauth xdotool imagemagick openbox x11-utils wmctrl
    xfwm4 dbus-daemon mutter
    cups printer-driver-cups-pdf
    mdbtools python3-vobject
    dpkg-dev file desktop-file-utils appstream debhelper lintian devscripts
    libreoffice-calc-nogui
    xfonts-base netbase
    radicale xandikos vdirsyncer gnome-keyring openssl systemd
    groff-base
)

if [ "${1:-}" = "--prove" ]; then
    PACCHETTI+=("${PACCHETTI_PROVE[@]}")
elif [ "${1:-}" = "--pacchetto" ]; then
    PACCHETTI+=(dpkg-dev file debhelper)
fi

mancanti=()
for p in "${PACCHETTI[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        mancanti+=("$p")
    fi
done

if [ ${#mancanti[@]} -eq 0 ]; then
    exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null; then
        # Debian leaves sudo out when root has a password: root installs them.
        echo "Mancano dei pacchetti di Debian, e sudo non c'è per installarli. Installarli come" >&2
        echo "root (chiede la password di root), poi rilanciare questo comando:" >&2
        echo "  su -c 'apt-get update && apt-get install -y --no-install-recommends ${mancanti[*]}'" >&2
        exit 1
    fi
    SUDO="sudo"
fi
echo "Installo: ${mancanti[*]}"
$SUDO apt-get update -qq
# Through env: sudo drops variables set before it.
# Without what the packages only recommend: no print browsing or zeroconf daemons left running
# at boot, no desktop extras. What the tools do need is named above.
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
    "${mancanti[@]}"
