#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test twice: a normal
# build and an AddressSanitizer + UndefinedBehaviorSanitizer build (which
# also runs the fuzz targets briefly); then a ThreadSanitizer build runs the
# suites whose code runs several threads (label "threads": driver, daemon,
# channels, flood, the alert application's logic). Extra arguments go to
# ctest. Tests that fail are run once more: failing again fails the run;
# passing then is reported as FLAKY with their names.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
# Compiler cache entries that hold for any clone of the repository, wherever
# it lies (paths in debug information are not part of the key).
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
# Every prerequisite is installed now: a test that finds one missing fails
# instead of skipping.
export BRS_REQUIRE_PREREQUISITES=1

# run_tests <preset> [ctest arguments]: a test that fails again fails the
# run; one that passes the second time is named as flaky, so it is seen and
# mended, not hidden.
run_tests() {
    local preset=$1
    shift
    if ! ctest --preset "$preset" "$@"; then
        local flaky
        flaky=$(cat "build/${preset}/Testing/Temporary/LastTestsFailed.log" 2>/dev/null || true)
        echo "=== ${preset}: the failed tests once more ==="
        ctest --preset "$preset" --rerun-failed --output-on-failure "$@"
        echo "FLAKY (${preset}): failed, then passed when run again:"
        echo "$flaky" | sed 's/^/  /'
    fi
}

for preset in default sanitize; do
    echo "=== ${preset} build ==="
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset"
    run_tests "$preset" "$@"
done
echo "=== tsan build: the suites that run threads ==="
cmake --preset tsan >/dev/null
cmake --build --preset tsan --target thread_suites
run_tests tsan -L threads "$@"
