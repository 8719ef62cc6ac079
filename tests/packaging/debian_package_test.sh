#!/usr/bin/env bash
# debian_package_test.sh <build folder> <source folder>
# The Debian package as Debian's tools see it:
#  1. lintian finds no error and no warning that the package's overrides do
#     not name;
#  2. the package's files lie only under /usr, /etc, /var, /lib/systemd and
#     /run;
#  3. dpkg (with --root, running the maintainer scripts for that root)
#     installs a package of the older layout, upgrades it to this one, and
#     purges it: after the upgrade the older installation's settings, rules,
#     logs and users' files are at their new places; after the purge nothing
#     is left but dpkg's own records, the accounts and what the users own.
set -euo pipefail
if [ "$(id -u)" != 0 ]; then
    echo "SKIP: dpkg installs into a root as root only"
    exit 77
fi
BUILD="$(cd "$1" && pwd)"
SRC="$(cd "$2" && pwd)"
WORK="$(mktemp -d /tmp/brs-debian.XXXXXX)"
ROOT="$WORK/root"
trap 'rm -rf "$WORK"' EXIT

step() { echo; echo "== $*"; }
fail() { echo "FAIL: $*" >&2; exit 1; }

# The system's places under the root, as the programs know them.
eval "$("$BUILD/tools/brslog" --root "$ROOT" paths)"

step "Building the package"
if ! cpack --config "$BUILD/CPackConfig.cmake" -B "$WORK/out" >"$WORK/cpack.log" 2>&1; then
    cat "$WORK/cpack.log"
    fail "cpack could not build the package"
fi
DEB="$(ls "$WORK"/out/*.deb)"
VERSION="$(dpkg-deb -f "$DEB" Version)"
echo "  $(basename "$DEB")"

step "lintian"
# Overridden tags do not fail; every other error or warning does.
if ! lintian --fail-on error,warning --tag-display-limit 0 "$DEB" >"$WORK/lintian.log" 2>&1; then
    cat "$WORK/lintian.log"
    fail "lintian reports errors or warnings without an override (above)"
fi
sed 's/^/  /' "$WORK/lintian.log"
echo "  no error, no warning without an override"

step "Where the files lie"
dpkg-deb --fsys-tarfile "$DEB" | tar -t | sed 's|^\./|/|' | grep -v '/$' | sort >"$WORK/files"
if grep -vE '^/(usr|etc|var|run)/|^/lib/systemd/' "$WORK/files"; then
    fail "files outside /usr, /etc, /var, /lib/systemd and /run (above)"
fi
echo "  $(wc -l <"$WORK/files") files, all in the Linux places"

step "A package of the older layout"
# What the previous package installed: the programs and the pane under
# /Library, the units. Its maintainer scripts do nothing here.
OLD="$WORK/old"
OLD_SUPPORT="$OLD/Library/Application Support/BriselX"
mkdir -p "$OLD/DEBIAN" "$OLD_SUPPORT/BRSAlerter.app/Contents/MacOS" \
    "$OLD/Library/PreferencePanes/BRSPrefs.prefPane/Contents/MacOS" "$OLD/lib/systemd/system"
for program in BRSDaemon BRSDriver brsfilehelper BRSAlerter.app/Contents/MacOS/BRSAlerter; do
    printf '#!/bin/sh\nexit 0\n' >"$OLD_SUPPORT/$program"
done
printf '#!/bin/sh\nexit 0\n' >"$OLD/Library/PreferencePanes/BRSPrefs.prefPane/Contents/MacOS/BRSPrefs"
printf '[Service]\nExecStart="/Library/Application Support/BriselX/BRSDaemon"\n' \
    >"$OLD/lib/systemd/system/BRSDaemon.service"
cat >"$OLD/DEBIAN/control" <<CONTROL
Package: briselx
Version: 1.9.0
Architecture: $(dpkg-deb -f "$DEB" Architecture)
Maintainer: Brisel X developers <briselx@halvorn.invalid>
Description: Brisel X 2 personal network firewall (older layout)
CONTROL
dpkg-deb --root-owner-group --build "$OLD" "$WORK/briselx_1.9.0.deb" >/dev/null

# dpkg works in the root with its own records, and runs the maintainer
# scripts outside a chroot with DPKG_ROOT set: the root holds no libraries.
mkdir -p "$ROOT/var/lib/dpkg/info" "$ROOT/var/lib/dpkg/updates" "$ROOT/var/lib/dpkg/triggers"
touch "$ROOT/var/lib/dpkg/status" "$ROOT/var/lib/dpkg/available"
DPKG=(dpkg --root="$ROOT" --force-script-chrootless --force-depends --force-unsafe-io)
"${DPKG[@]}" -i "$WORK/briselx_1.9.0.deb" >"$WORK/dpkg-old.log" 2>&1 ||
    { cat "$WORK/dpkg-old.log"; fail "installing the older package"; }

step "What the older installation wrote"
mkdir -p "$ROOT/etc" "$ROOT/home/alice"
printf 'root:x:0:0:root:/root:/bin/sh\nalice:x:1501:100:Alice:/home/alice:/bin/sh\n' >"$ROOT/etc/passwd"
printf 'root:x:0:\nusers:x:100:\nstaff:x:20:alice\n' >"$ROOT/etc/group"
SETTINGS='<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict><key>alertUsers</key><array><string>alice</string></array></dict></plist>'
# older path | content (one line) | current path
OLDER=(
    "/Library/Preferences/BriselX/com.halvorn.BRSDaemon.plist|$SETTINGS|$kDaemonSettings"
    "/Library/Preferences/BriselX/Locations/Office.brsloc|office rules|$kLocationsDir/Office.brsloc"
    "/var/db/BRSDriver/tables.db|driver rules|$kDriverDbDir/tables.db"
    "/var/log/brsfirewall.log|firewall log|$kFirewallLog"
    "/var/log/brsapplog.log|application log|$kAppLog"
    "/Library/Logs/Brisel X Logs/Firewall Log 12-01-26.txt.gz|archive|$kLogArchiveDir/Firewall Log 12-01-26.txt.gz"
    "/home/alice/Library/Preferences/com.halvorn.BRSAlerter.plist|<plist version=\"1.0\"><dict/></plist>|$ROOT/home/alice/$kUserPreferencesDir/com.halvorn.BRSAlerter.plist"
    "/home/alice/Library/Preferences/com.halvorn.BRSPrefs.plist|pane preferences|$ROOT/home/alice/$kUserPreferencesDir/com.halvorn.BRSPrefs.plist"
    "/home/alice/Library/Caches/com.halvorn.app.cache|application cache|$ROOT/home/alice/$kUserCacheDir/com.halvorn.app.cache"
)
for entry in "${OLDER[@]}"; do
    IFS='|' read -r older content _ <<<"$entry"
    mkdir -p "$(dirname "$ROOT$older")"
    printf '%s' "$content" >"$ROOT$older"
done
chown -R 1501:100 "$ROOT/home/alice"

step "Upgrade to $VERSION"
"${DPKG[@]}" -i "$DEB" >"$WORK/dpkg-upgrade.log" 2>&1 ||
    { cat "$WORK/dpkg-upgrade.log"; fail "upgrading to the package"; }
for entry in "${OLDER[@]}"; do
    IFS='|' read -r older content current <<<"$entry"
    [ ! -e "$ROOT$older" ] || fail "still at the older place: $older"
    [ -f "$current" ] || fail "not carried: $older (expected at ${current#"$ROOT"})"
    [ "$(cat "$current")" = "$content" ] || fail "changed on the way: ${current#"$ROOT"}"
    echo "  $older -> ${current#"$ROOT"}"
done
[ ! -e "$ROOT/Library" ] || { find "$ROOT/Library"; fail "/Library is still there"; }
[ ! -e "$ROOT/home/alice/Library" ] || fail "alice's Library is still there"
[ "$(stat -c %u "$ROOT/home/alice/$kUserPreferencesDir")" = 1501 ] ||
    fail "alice's preferences folder is not hers"
# The carried settings are in use: their alert user got the login item.
grep -q BRSAlerter "$ROOT/home/alice/$kUserPreferencesDir/loginwindow.plist" ||
    fail "the carried settings' alert user has no login item"
for unit in BRSDriver BRSDaemon; do
    [ -L "$ROOT/etc/systemd/system/multi-user.target.wants/$unit.service" ] ||
        fail "$unit is not enabled"
done
echo "  the units are enabled, the alert user has the alert application as a login item"

step "Purge"
"${DPKG[@]}" --purge briselx >"$WORK/dpkg-purge.log" 2>&1 ||
    { cat "$WORK/dpkg-purge.log"; fail "purging the package"; }
cd "$ROOT"
find . \( -type f -o -type l \) | sed 's|^\./|/|' | sort >"$WORK/left"
# dpkg's own records and log, the accounts this test wrote, and what alice
# owns: her login-window file (without the system's items) and the
# application cache, which no search by name finds to remove.
grep -vE "^(/var/lib/dpkg/|/var/log/dpkg\.log$|/etc/(passwd|group)$|/home/alice/$kUserPreferencesDir/loginwindow\.plist$|/home/alice/$kUserCacheDir/com\.halvorn\.app\.cache$)" \
    "$WORK/left" >"$WORK/unexpected" || true
if [ -s "$WORK/unexpected" ]; then
    cat "$WORK/unexpected"
    fail "left after the purge (above)"
fi
if grep -q BRSAlerter "$ROOT/home/alice/$kUserPreferencesDir/loginwindow.plist" 2>/dev/null; then
    fail "the alert application is still alice's login item"
fi
for gone in var/lib/briselx var/log/briselx etc/default/briselx usr/lib/briselx; do
    [ ! -e "$ROOT/$gone" ] || fail "still there after the purge: /$gone"
done
echo "  nothing is left but dpkg's records, the accounts and alice's own files"
echo
echo "Debian package test passed."
