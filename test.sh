#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test twice: a normal
# build and an AddressSanitizer + UndefinedBehaviorSanitizer build (which
# also runs the fuzz targets briefly). Extra arguments go to ctest.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
# Compiler cache entries that hold for any clone of the repository, wherever
# it lies (paths in debug information are not part of the key).
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
for preset in default sanitize; do
    echo "=== ${preset} build ==="
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset"
    ctest --preset "$preset" "$@"
done
