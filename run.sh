#!/usr/bin/env bash
# Installs what is missing, builds, and starts Taccuvelo with its database beside it.
set -euo pipefail
cd "$(dirname "$0")"
scripts/installa-pacchetti.sh
scripts/compila.sh taccuvelo taccuvelo-scambio database_consegnato
exec build/taccuvelo
