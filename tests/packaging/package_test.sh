#!/usr/bin/env bash
# package_test.sh <build folder> <source folder>
# Builds the Debian package, checks its file list and control data, unpacks
# it into a scratch root, runs its postinst there as dpkg does for another
# root, then the system from there as the demo does (driver, daemon, an
# alert application), then its prerm; afterwards nothing of the system may be left in the root but the
# daemon's settings and what the maintenance tool moved into its own
# folder, and after its postrm purge not those either. Everything started
# is ended by its pid.
set -euo pipefail
BUILD="$(cd "$1" && pwd)"
SRC="$(cd "$2" && pwd)"
WORK="$(mktemp -d /tmp/brs-package.XXXXXX)"
chmod 755 "$WORK"  # the demo's user, who runs the alert application, reaches the root
ROOT="$WORK/root"
# The system's places under the root, as the programs know them.
eval "$("$BUILD/tools/brslog" --root "$ROOT" paths)"
SUPPORT="$kSupportDir"
PIDS=()
ALERTER_PID=""

cleanup() {
    if [ -n "${SUPERVISOR:-}" ]; then kill -INT "$SUPERVISOR" 2>/dev/null || true; fi
    if [ -n "$ALERTER_PID" ]; then kill "$ALERTER_PID" 2>/dev/null || true; fi
    local i
    for ((i = ${#PIDS[@]} - 1; i >= 0; i--)); do
        kill "${PIDS[i]}" 2>/dev/null || true
        wait "${PIDS[i]}" 2>/dev/null || true
    done
    rm -rf "$WORK"
}
trap cleanup EXIT

step() { echo; echo "== $*"; }
fail() { echo "FAIL: $*" >&2; exit 1; }

# A maintainer script of the package, run as dpkg runs it for a root other
# than "/" (DPKG_ROOT): on the root's files, without starting services.
maintainer_script() {  # <script> <argument...>
    local script="$1"; shift
    DPKG_ROOT="$ROOT" DPKG_MAINTSCRIPT_PACKAGE=briselx DPKG_MAINTSCRIPT_NAME="$script" \
        sh "$WORK/control/$script" "$@"
}

pid_of_program() {  # the pid whose executable is $1
    local p
    for p in /proc/[0-9]*; do
        if [ "$(readlink "$p/exe" 2>/dev/null)" = "$1" ]; then echo "${p#/proc/}"; return 0; fi
    done
    return 1
}

step "Building the package"
if ! cpack --config "$BUILD/CPackConfig.cmake" -B "$WORK/out" >"$WORK/cpack.log" 2>&1; then
    cat "$WORK/cpack.log"
    fail "cpack could not build the package"
fi
DEB="$(ls "$WORK"/out/*.deb)"
echo "$(basename "$DEB")"

step "Control data"
dpkg-deb -f "$DEB" Package Version Depends | sed 's/^/  /'
[ "$(dpkg-deb -f "$DEB" Package)" = briselx ] || fail "package name"
dpkg-deb -f "$DEB" Depends | grep -q 'libqt6core6' || fail "no library dependencies"
dpkg-deb -f "$DEB" Depends | grep -q 'pkexec' || fail "no dependency on pkexec"
mkdir -p "$WORK/control"
dpkg-deb -e "$DEB" "$WORK/control"
for script in postinst prerm postrm; do
    [ -x "$WORK/control/$script" ] || fail "no executable $script"
    cmp -s "$WORK/control/$script" "$SRC/packaging/debian/$script" || fail "$script differs"
done

step "File list"
dpkg-deb --fsys-tarfile "$DEB" | tar -t | sed 's|^\./|/|' | grep -v '/$' | sort >"$WORK/files"
sed 's/^/  /' "$WORK/files"
P="${kSupportDir#"$ROOT"}"
for expected in \
    "$P/BRSDaemon" "$P/BRSDriver" "$P/brsdriverctl" "$P/brsfilehelper" "$P/oscheck" \
    /usr/sbin/brsfilehelper /usr/sbin/brsdriverctl /usr/bin/oscheck \
    "$P/BRSUninstall.app/Contents/MacOS/BRSUninstall" \
    "$P/BRSAlerter.app/Contents/MacOS/BRSAlerter" \
    "$P/BRSPrefs.prefPane/Contents/MacOS/BRSPrefs" \
    "$P/BRSStatusItem.app/Contents/MacOS/BRSStatusItem" \
    "$P/BRSStatusItem.app/Contents/Info.plist" \
    "$P/BRSStatusItem.app/Contents/Resources/brsstatuson.png" \
    "$P/BRSStatusItem.app/Contents/Resources/brsstatusoff.png" \
    "$P/BRSUninstall.app/Contents/Resources/BRSCleanup/BRSCleanup.service" \
    "$P/BRSUninstall.app/Contents/Resources/BRSCleanup/multi-user.target.wants/BRSCleanup.service" \
    /usr/share/doc/briselx/copyright /usr/share/doc/briselx/changelog.gz /etc/default/briselx \
    /lib/systemd/system/BRSDriver.service \
    /lib/systemd/system/BRSDaemon.service \
    /usr/share/dbus-1/system.d/com.halvorn.BriselX.conf \
    /usr/share/polkit-1/actions/com.halvorn.briselx.filehelper.policy \
    /usr/share/applications/com.halvorn.BRSUninstall.desktop \
    /usr/share/man/man8/brsfilehelper.8.gz \
    /usr/share/man/man8/brsdriverctl.8.gz \
    /usr/sbin/brsctl /usr/share/man/man8/brsctl.8.gz /usr/share/bash-completion/completions/brsctl \
    /usr/share/man/man1/oscheck.1.gz; do
    grep -qxF "$expected" "$WORK/files" || fail "missing from the package: $expected"
done
# Nothing outside the system's own places; no demo or test programs.
if grep -vE "^($P/|/usr/s?bin/(brsfilehelper|brsdriverctl|brsctl|oscheck)\$|/lib/systemd/system/BRS|/usr/share/(dbus-1/system\.d|polkit-1/actions|applications|man/man[18]|doc/briselx|lintian/overrides|bash-completion/completions)/|/etc/default/briselx\$)" "$WORK/files"; then
    fail "files outside the system's places (above)"
fi
if grep -E '/brslog$|_tests?$|_bench$|picker_screenshot' "$WORK/files"; then
    fail "demo or test programs in the package (above)"
fi

step "Unpacking into $ROOT"
mkdir -p "$ROOT"
dpkg-deb -x "$DEB" "$ROOT"
# The demo's log reader comes from the build, not from the package.
cmake --install "$BUILD" --prefix "$ROOT" --component demo >/dev/null

step "postinst configure"
maintainer_script postinst configure || fail "postinst"
for unit in BRSDriver BRSDaemon; do
    [ -L "$ROOT/etc/systemd/system/multi-user.target.wants/$unit.service" ] ||
        fail "$unit is not enabled"
done
grep -q '^Exec=.*BRSPrefs' "$ROOT/usr/share/applications/com.halvorn.preference.BRSPrefs.desktop" ||
    fail "no menu entry for the configuration window"
for program in BRSDaemon BRSDriver brsdriverctl brsfilehelper oscheck \
    BRSUninstall.app/Contents/MacOS/BRSUninstall BRSStatusItem.app/Contents/MacOS/BRSStatusItem \
    BRSAlerter.app/Contents/MacOS/BRSAlerter BRSPrefs.prefPane/Contents/MacOS/BRSPrefs; do
    "$SUPPORT/$program" --version | grep -q "2\." || fail "$program --version"
done
"$ROOT/usr/sbin/brsctl" --version | grep -q "2\." || fail "brsctl --version"

step "Running the system from the unpacked root"
export BRS_ROOT="$ROOT"
cd "$SRC"
# shellcheck source=/dev/null
source scripts/demo-steps.sh
SUPERVISOR=""

step "An alert application"
ALERTER="$SUPPORT/BRSAlerter.app/Contents/MacOS/BRSAlerter"
QT_QPA_PLATFORM=offscreen "$ALERTER" --root "$ROOT" >"$WORK/alerter.log" 2>&1 &
ALERTER_PID=$!
wait_for "The alert application" test -d "/proc/$ALERTER_PID"
echo "  BRSAlerter running (pid $ALERTER_PID)"

step "prerm remove"
# A flushed log the daemon has not archived yet goes with the logs.
echo "flushed" >"$kFirewallLog.flush"
# prerm stops the services first.
if DRIVER="$(pid_of_program "$SUPPORT/BRSDriver")"; then
    kill "$DRIVER"
    wait_for "The driver's end" test ! -d "/proc/$DRIVER"
fi
maintainer_script prerm remove || fail "prerm"
if [ -n "$ALERTER_PID" ]; then
    for _ in $(seq 100); do kill -0 "$ALERTER_PID" 2>/dev/null || break; sleep 0.1; done
    if kill -0 "$ALERTER_PID" 2>/dev/null; then fail "the alert application still runs"; fi
    wait "$ALERTER_PID" 2>/dev/null || true
    ALERTER_PID=""
    echo "  the alert application quit"
fi
TEMP="$kFileHelperTempDir"
"$TEMP/BriselX1/brsfilehelper" --root "$ROOT" -quitalerter -fullremove ||
    fail "a second removal"

step "What is left in the root"
cd "$ROOT"
find . \( -type f -o -type l \) | sed 's|^\./|/|' | sort >"$WORK/left"
# Kept: the daemon's settings and locations (until purge), what the tool
# moved aside (until the next start, or purge), the users' own login-window
# files (without the alert application's item), the pane's application
# caches (the system offers no search by name to find them), the daemon's
# run-time state (gone at the next boot) and what this test made.
R() { echo "${1#"$ROOT"}"; }  # a real path under the root, as the root sees it
grep -vE "^($(R "$kPrefsDir")/|/var/lib/systemd/deb-systemd-helper-(enabled|masked)/|/etc/(passwd|group)\$|$(R "$(dirname "$kSystemBusSocket")")/|$(R "$kRunDir")/|/tmp/|$(R "$kNetworkPreferences")\$|/home/[^/]+/$kUserPreferencesDir/loginwindow\.plist\$|.*/$kUserCacheDir/com\.halvorn\.app\.cache\$)" \
    "$WORK/left" >"$WORK/unexpected" || true
for items in "$ROOT"/home/*/"$kUserPreferencesDir"/loginwindow.plist; do
    [ -e "$items" ] || continue
    if grep -q BRSAlerter "$items"; then fail "the alert application is still a login item: $items"; fi
done
# The package's own files outside the system's folders go with the package.
grep -vxF -f "$WORK/files" "$WORK/unexpected" >"$WORK/unexplained" || true
if [ -s "$WORK/unexplained" ]; then
    cat "$WORK/unexplained"
    fail "left behind (above)"
fi
for gone in "$kSupportDir" "$kFirewallLog" "$kAppLog" "$kDriverDbDir" \
    "$ROOT/etc/systemd/system/multi-user.target.wants/BRSDaemon.service" \
    "$ROOT/usr/share/applications/com.halvorn.preference.BRSPrefs.desktop"; do
    [ ! -e "$gone" ] && [ ! -L "$gone" ] || fail "still there: $gone"
done
[ -f "$TEMP/BriselX1/BRSDaemon" ] || fail "the support folder was not moved aside"
[ -f "$TEMP/brsfirewall.log" ] || fail "the firewall log was not moved aside"
[ -f "$TEMP/brsfirewall.log.flush" ] || fail "the flushed firewall log was not moved aside"
echo "  only the daemon's settings and the tool's folder remain"

step "postrm remove, then purge"
maintainer_script postrm remove || fail "postrm remove"
[ -f "$TEMP/BriselX1/BRSDaemon" ] || fail "postrm remove deleted what only purge deletes"
maintainer_script postrm purge || fail "postrm purge"
for gone in "$kFileHelperTempDir" "$kPrefsDir" "$kFirewallLog.flush" "$kAppLog.flush"; do
    [ ! -e "$gone" ] || fail "still there after purge: $gone"
done
echo "  purge left nothing of the system"
echo
echo "Package test passed."
