#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The readers of files that come from anywhere (CSV, vCard, spreadsheets, Access, label sheets)
# tested once more through a build of the companion command with AddressSanitizer and
# UndefinedBehaviorSanitizer: a memory error or undefined behaviour ends the command, and the
# test that met it fails. Needs the tests of build/ (./test.sh builds them).
set -euo pipefail
cd "$(dirname "$0")/.."
SANITIZZA="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
cmake -S . -B build-sanitizzato -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_CXX_FLAGS="$SANITIZZA" -DCMAKE_EXE_LINKER_FLAGS="$SANITIZZA" >/dev/null
cmake --build build-sanitizzato --target taccuvelo-scambio
export TACCUVELO_COMANDO_SCAMBIO=$PWD/build-sanitizzato/taccuvelo-scambio
# Leaks at exit are the libraries' (Qt, libmdb) and end with the process anyway.
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=0:exitcode=99
export UBSAN_OPTIONS=print_stacktrace=1
export QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8
build/tests/test_scambio
build/tests/test_access
build/tests/test_etichette
