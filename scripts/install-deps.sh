#!/usr/bin/env bash
# Installs, with apt-get, the Debian packages the build, the tests and the
# demo need, and only those still missing. A second run does nothing.
set -euo pipefail

PACKAGES=(
    build-essential cmake ccache clang libclang-rt-14-dev pkg-config
    qt6-base-dev qt6-tools-dev qt6-tools-dev-tools qt6-l10n-tools
    libplist-dev libplist++-dev libtirpc-dev zlib1g-dev libnetfilter-queue-dev libudev-dev udev
    libgtest-dev libgmock-dev libbenchmark-dev
    dbus dbus-daemon iptables nftables iproute2 procps openssl lintian netbase iperf3
    ansible-core
)

missing=()
for p in "${PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
