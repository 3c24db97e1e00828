#!/usr/bin/env bash
# Installs what is missing (the test tools too), builds, and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
scripts/installa-pacchetti.sh --prove
scripts/compila.sh
export QT_QPA_PLATFORM=offscreen
stato=0
ctest --test-dir build --output-on-failure --timeout 300 "$@" || stato=$?
# Run under sudo, what the tests wrote still belongs to the user who asked for it.
if [ "$(id -u)" -eq 0 ] && [ -n "${SUDO_UID:-}" ]; then
    chown -R "$SUDO_UID:${SUDO_GID:-$SUDO_UID}" build
fi
exit $stato
