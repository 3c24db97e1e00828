#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Makes the Debian package build/pacchetto/taccuvelo_<version>_amd64.deb (and its -dbgsym):
# installs what building it needs, then dpkg-buildpackage on a copy of the sources in
# build/sorgente, so that the source folder stays as it is. Install it with:
#   sudo apt install ./build/pacchetto/taccuvelo_*_amd64.deb
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/installa-pacchetti.sh --pacchetto
VERSIONE=$(dpkg-parsechangelog -S Version)
SORGENTE=build/sorgente/taccuvelo-$VERSIONE
rm -rf build/sorgente build/pacchetto
mkdir -p "$SORGENTE" build/pacchetto
tar -c --exclude='./build*' --exclude=./.git --exclude=./.ci . | tar -x -C "$SORGENTE"
# Whoever builds the package is its maintainer, as Debian's own tools take them.
if [ -n "${DEBFULLNAME:-}" ] && [ -n "${DEBEMAIL:-}" ]; then
    sed -i "s|^Maintainer: .*|Maintainer: $DEBFULLNAME <$DEBEMAIL>|" "$SORGENTE/debian/control"
fi
(cd "$SORGENTE" && dpkg-buildpackage -us -uc -b >../costruzione.log 2>&1) || {
    tail -n 40 build/sorgente/costruzione.log >&2
    exit 1
}
mv build/sorgente/taccuvelo_"$VERSIONE"_*.deb build/sorgente/taccuvelo-dbgsym_"$VERSIONE"_*.*deb \
    build/pacchetto/
ls build/pacchetto/taccuvelo_*.deb
