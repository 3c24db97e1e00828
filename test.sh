#!/usr/bin/env bash
# Installs what is missing (the test tools too), builds, and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
scripts/installa-pacchetti.sh --prove
scripts/compila.sh
export QT_QPA_PLATFORM=offscreen
ctest --test-dir build --output-on-failure --timeout 300 "$@"
