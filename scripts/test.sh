#!/usr/bin/env bash
# Installs what is needed, checks that the libraries depend only on those below them and that the
# sources are formatted, builds the board, runs clang-tidy on src/ and every test: unit and system
# tests on the normal build, the unit tests again under AddressSanitizer and
# UndefinedBehaviorSanitizer, and a short run of each fuzz target.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
jobs=$(nproc 2>/dev/null || echo 2)
step() { printf '\n== %s (%s)\n' "$1" "$(date -u +%H:%M:%S)"; }

step "layers and formatting"
python3 scripts/check-layers.py
find src tests bench fuzz -name '*.cpp' -o -name '*.h' | sort | xargs clang-format --dry-run --Werror

step "build"
cmake --preset default
cmake --build --preset default -j "$jobs"
step "clang-tidy"
TIDY_JOBS=$jobs bash scripts/clang-tidy.sh build
step "unit and system tests"
ctest --preset default -j "$jobs"

step "sanitize build and unit tests"
cmake --preset sanitize
cmake --build --preset sanitize -j "$jobs"
ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 ctest --preset sanitize -j "$jobs"

step "fuzz targets"
cmake --preset fuzz
cmake --build --preset fuzz -j "$jobs"
ctest --preset fuzz -j "$jobs"
step "done"
