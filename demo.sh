#!/usr/bin/env bash
# Installs what is missing, builds, lays the system out in a fresh root under
# a temporary folder and runs it there on its built-in defaults, printing
# what happens. Everything it starts is stopped when it ends.
set -euo pipefail
cd "$(dirname "$0")"
# The programs the demo installs and runs, and the only targets it builds
# (no test, no benchmark). Every program with an install rule belongs here,
# or the install below finds it missing.
DEMO_TARGETS=(BRSDriver brsdriverctl BRSDaemon oscheck brslog brsfilehelper BRSUninstall manpages
              packagedocs BRSPrefs BRSPantherAdditions BRSAlerter BRSStatusItem)
scripts/install-deps.sh
cmake --preset default >/dev/null
echo "Building the demo's programs: ${DEMO_TARGETS[*]} (tests and benchmarks are not built)"
cmake --build --preset default --target "${DEMO_TARGETS[@]}"

ROOT="$(mktemp -d /tmp/briselx-demo.XXXXXX)"
export BRS_ROOT="$ROOT"
PIDS=()
cleanup() {
    # The daemon's supervisor detached itself: SIGINT ends it and its worker.
    if [ -n "${SUPERVISOR:-}" ]; then kill -INT "$SUPERVISOR" 2>/dev/null || true; sleep 0.5; fi
    # Last started, first ended: the log reader hears everyone's last words.
    local i
    for ((i = ${#PIDS[@]} - 1; i >= 0; i--)); do
        kill "${PIDS[i]}" 2>/dev/null || true
        wait "${PIDS[i]}" 2>/dev/null || true
    done
    rm -rf "$ROOT"
}
trap cleanup EXIT
cmake --install build/default --prefix "$ROOT" >/dev/null
cmake --install build/default --prefix "$ROOT" --component demo >/dev/null
echo "Installed into $ROOT:"
(cd "$ROOT" && find . -type f | sort | sed 's/^/  /')

# The system's places under the root, as the programs know them.
eval "$(build/default/tools/brslog --root "$ROOT" paths)"
SUPPORT="$kSupportDir"
echo
echo "The system's places in this root:"
build/default/tools/brslog --root "$ROOT" paths | sed "s/^/  /; s/='/ = /; s/'\$//"
echo
echo "Version check (oscheck) of the running system:"
for range in "0 1000" "400 700" "600 a00" "1030 1030"; do
    if "$SUPPORT/oscheck" $range; then verdict="inside"; else verdict="outside"; fi
    echo "  oscheck $range -> $verdict"
done

if [ -x scripts/demo-steps.sh ]; then
    # shellcheck source=/dev/null
    source scripts/demo-steps.sh
fi
echo
echo "Demo finished."
