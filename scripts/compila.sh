#!/usr/bin/env bash
# Configures and builds into build/ (the program and its database end up in build/): every
# target, or only those named (./run.sh builds what running needs).
set -euo pipefail
cd "$(dirname "$0")/.."
LANCIATORE=()
if command -v ccache >/dev/null; then
    LANCIATORE=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${LANCIATORE[@]}" >/dev/null
cmake --build build ${1:+--target "$@"}
