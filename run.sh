#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, builds, and starts Taccuvelo with its database beside it.
set -euo pipefail
cd "$(dirname "$0")"
scripts/installa-pacchetti.sh
scripts/compila.sh da_installare
exec build/taccuvelo
