#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Makes the Debian package build/pacchetto/taccuvelo_<version>_amd64.deb: installs what building
# needs and dpkg-dev (for the library dependencies), builds the programs and the empty book,
# packs them with CPack. Install it with: sudo apt install ./build/pacchetto/taccuvelo_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/installa-pacchetti.sh --pacchetto
scripts/compila.sh da_installare
(cd build && cpack --config CPackConfig.cmake -G DEB -B pacchetto >/dev/null)
rm -rf build/pacchetto/_CPack_Packages
ls build/pacchetto/taccuvelo_*.deb
