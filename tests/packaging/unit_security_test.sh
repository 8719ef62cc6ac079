#!/usr/bin/env bash
# The confinement of the services: systemd-analyze's offline security
# review of each unit must rate its exposure below 5.0 ("OK" or better).
# Skipped (77) where systemd-analyze is not installed.
set -euo pipefail
build_dir=${1:?usage: unit_security_test.sh <build dir>}
if ! command -v systemd-analyze >/dev/null; then
    echo "SKIP: systemd-analyze is not installed"
    exit 77
fi
status=0
for unit in BRSDaemon BRSDriver; do
    # The unit as installed: its paths filled in by the build.
    file="${build_dir}/configured/packaging/systemd/${unit}.service"
    report=$(systemd-analyze security --offline=true --no-pager "$file" 2>&1) || true
    level=$(sed -n "s/.*Overall exposure level for ${unit}\.service: \([0-9.]*\).*/\1/p" <<<"$report")
    if [[ -z "$level" ]]; then
        echo "FAIL: no exposure level for ${unit}.service:"
        echo "$report"
        status=1
    elif awk -v level="$level" 'BEGIN { exit !(level < 5.0) }'; then
        echo "${unit}.service: exposure ${level}"
    else
        echo "FAIL: ${unit}.service has exposure ${level}, not below 5.0:"
        grep '✗' <<<"$report" || true
        status=1
    fi
done
exit "$status"
