#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Configures and builds into build/ (the program and its database end up in build/): every
# target, or only those named (./run.sh builds what running needs).
set -euo pipefail
cd "$(dirname "$0")/.."
LANCIATORE=()
if command -v ccache >/dev/null; then
    LANCIATORE=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
# A build/ left by a run under sudo belongs to root: say how to take it back.
if [ -d build ] && [ ! -w build ]; then
    echo "La cartella build/ appartiene a un altro utente (forse creata con sudo)." >&2
    echo "Riprenderla con: sudo chown -R $(id -u):$(id -g) build" >&2
    exit 1
fi
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${LANCIATORE[@]}" >/dev/null
cmake --build build ${1:+--target "$@"}
# Run under sudo, the build still belongs to the user who asked for it.
if [ "$(id -u)" -eq 0 ] && [ -n "${SUDO_UID:-}" ]; then
    chown -R "$SUDO_UID:${SUDO_GID:-$SUDO_UID}" build
fi
