#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing (the test tools too), builds, and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
scripts/installa-pacchetti.sh --prove
scripts/compila.sh
export QT_QPA_PLATFORM=offscreen
stato=0
ctest --test-dir build --output-on-failure --timeout 300 "$@" || stato=$?
# The readers of outside files again, under the sanitizers (not when only some tests were asked).
if [ $# -eq 0 ]; then
    scripts/prove-lettori.sh >build/prove-lettori.log 2>&1 || {
        stato=1
        grep -E "FAIL|ERROR|runtime error|Totals" build/prove-lettori.log | head -40
    }
    tail -n 2 build/prove-lettori.log
fi
# Run under sudo, what the tests wrote still belongs to the user who asked for it.
if [ "$(id -u)" -eq 0 ] && [ -n "${SUDO_UID:-}" ]; then
    chown -R "$SUDO_UID:${SUDO_GID:-$SUDO_UID}" build build-sanitizzato 2>/dev/null || true
fi
exit $stato
