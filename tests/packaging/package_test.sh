#!/usr/bin/env bash
# package_test.sh <build folder> <source folder>
# Builds the Debian package, checks its file list and control data, unpacks
# it into a scratch root, runs its postinst there, then the system from
# there as the demo does (driver, daemon, an alert application), then its
# prerm; afterwards nothing of the system may be left in the root but the
# daemon's settings and what the maintenance tool moved into its own
# folder, and after its postrm purge not those either. Everything started
# is ended by its pid.
set -euo pipefail
BUILD="$(cd "$1" && pwd)"
SRC="$(cd "$2" && pwd)"
WORK="$(mktemp -d /tmp/brs-package.XXXXXX)"
chmod 755 "$WORK"  # the demo's user, who runs the alert application, reaches the root
ROOT="$WORK/root"
SUPPORT="$ROOT/Library/Application Support/BriselX"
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

# Runs a maintainer script of the package as dpkg would, against the scratch
# root: every system path in it is taken under the root, the maintenance
# tool is a stand-in that records its options and runs the packaged tool
# with --root, and systemctl is a stand-in that records what it was asked
# (the root pretends to run systemd). A path the rewriting missed fails the
# test before anything runs, so the script never touches this machine.
STANDIN="$WORK/standin"
mkdir -p "$STANDIN"
cat >"$STANDIN/brsfilehelper" <<STANDIN_TOOL
#!/bin/sh
echo "\$*" >>"$WORK/tool.log"
exec "$SUPPORT/brsfilehelper" --root "$ROOT" "\$@"
STANDIN_TOOL
# Work on the root's own files (the tool's --root=R) is done by the real
# systemctl; anything that would reach the running system is only recorded.
REAL_SYSTEMCTL="$(command -v systemctl || true)"
cat >"$STANDIN/systemctl" <<STANDIN_SYSTEMCTL
#!/bin/sh
case "\$1" in
--root=*) exec "$REAL_SYSTEMCTL" "\$@" ;;
esac
echo "\$*" >>"$WORK/systemctl.log"
STANDIN_SYSTEMCTL
chmod 755 "$STANDIN/brsfilehelper" "$STANDIN/systemctl"
SYSTEM_DIRS='Library|System|Users|private|var|etc|usr|lib|run|opt|srv|home'
run_maintainer_script() {  # <script> <argument...>
    local script="$1" copy="$WORK/$1.rooted"
    shift
    sed -E -e "s#(^|[ \"'=])/(${SYSTEM_DIRS})/#\\1${ROOT}/\\2/#g" \
        -e "s#^TOOL=.*#TOOL=\"${STANDIN}/brsfilehelper\"#" \
        "$WORK/control/$script" >"$copy"
    if sed -e '1d' -e 's/#.*//' "$copy" | grep -E "(^|[ \"'=])/(${SYSTEM_DIRS}|bin|sbin)/"; then
        fail "$script names a system path the test does not take under the root (above)"
    fi
    mkdir -p "$ROOT/run/systemd/system"
    : >"$WORK/tool.log"
    : >"$WORK/systemctl.log"
    PATH="$STANDIN:$PATH" sh -e "$copy" "$@" || fail "$script $* ended with status $?"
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
for expected in \
    "/Library/Application Support/BriselX/BRSDaemon" \
    "/Library/Application Support/BriselX/BRSDriver" \
    "/Library/Application Support/BriselX/brsdriverctl" \
    "/Library/Application Support/BriselX/brsfilehelper" \
    "/Library/Application Support/BriselX/oscheck" \
    "/Library/Application Support/BriselX/BRSUninstall.app/Contents/MacOS/BRSUninstall" \
    "/Library/Application Support/BriselX/BRSStatusItem.app/Contents/MacOS/BRSStatusItem" \
    "/Library/Application Support/BriselX/BRSAlerter.app/Contents/MacOS/BRSAlerter" \
    "/Library/PreferencePanes/BRSPrefs.prefPane/Contents/MacOS/BRSPrefs" \
    "/Library/Application Support/BriselX/BRSStatusItem.app/Contents/Info.plist" \
    "/Library/Application Support/BriselX/BRSStatusItem.app/Contents/Resources/brsstatuson.png" \
    "/Library/Application Support/BriselX/BRSStatusItem.app/Contents/Resources/brsstatusoff.png" \
    "/Library/Application Support/BriselX/BRSUninstall.app/Contents/Resources/BRSCleanup/BRSCleanup.service" \
    "/Library/Application Support/BriselX/BRSUninstall.app/Contents/Resources/BRSCleanup/multi-user.target.wants/BRSCleanup.service" \
    /lib/systemd/system/BRSDriver.service \
    /lib/systemd/system/BRSDaemon.service \
    /usr/share/dbus-1/system.d/com.halvorn.BriselX.conf \
    /usr/share/polkit-1/actions/com.halvorn.briselx.filehelper.policy \
    /usr/share/applications/com.halvorn.BRSUninstall.desktop \
    /usr/share/man/man8/brsfilehelper.8.gz \
    /usr/share/man/man8/brsdriverctl.8.gz \
    /usr/share/man/man1/oscheck.1.gz; do
    grep -qxF "$expected" "$WORK/files" || fail "missing from the package: $expected"
done
# Nothing outside the system's own places; no demo or test programs.
if grep -vE '^/(Library/Application Support/BriselX/|Library/PreferencePanes/BRSPrefs\.prefPane/|lib/systemd/system/BRS|usr/share/(dbus-1/system\.d|polkit-1/actions|applications|man/man[18]|doc/briselx)/)' "$WORK/files"; then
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
run_maintainer_script postinst configure
[ -s "$WORK/tool.log" ] || fail "postinst did not run the maintenance tool"
sed 's/^/  brsfilehelper /' "$WORK/tool.log"
sed 's/^/  systemctl /' "$WORK/systemctl.log"
grep -q 'daemon-reload' "$WORK/systemctl.log" || fail "postinst did not reload systemd"
for unit in BRSDriver BRSDaemon; do
    [ -L "$ROOT/etc/systemd/system/multi-user.target.wants/$unit.service" ] ||
        fail "$unit is not enabled"
done
grep -q '^Exec=.*BRSPrefs' "$ROOT/usr/share/applications/com.halvorn.preference.BRSPrefs.desktop" ||
    fail "no menu entry for the configuration window"
for program in BRSDaemon BRSDriver brsdriverctl brsfilehelper oscheck \
    BRSUninstall.app/Contents/MacOS/BRSUninstall BRSStatusItem.app/Contents/MacOS/BRSStatusItem \
    BRSAlerter.app/Contents/MacOS/BRSAlerter; do
    "$SUPPORT/$program" --version | grep -q "2\." || fail "$program --version"
done
"$ROOT/Library/PreferencePanes/BRSPrefs.prefPane/Contents/MacOS/BRSPrefs" --version | grep -q "2\." ||
    fail "BRSPrefs --version"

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
echo "flushed" >"$ROOT/var/log/brsfirewall.log.flush"
# prerm stops the services through systemctl, which here only records it:
# the driver is stopped by hand.
if DRIVER="$(pid_of_program "$SUPPORT/BRSDriver")"; then
    kill "$DRIVER"
    wait_for "The driver's end" test ! -d "/proc/$DRIVER"
fi
run_maintainer_script prerm remove
sed 's/^/  brsfilehelper /' "$WORK/tool.log"
sed 's/^/  systemctl /' "$WORK/systemctl.log"
grep -q '^stop .*BRSDaemon\.service' "$WORK/systemctl.log" || fail "prerm did not stop the daemon"
[ -s "$WORK/tool.log" ] || fail "prerm did not run the maintenance tool"
if [ -n "$ALERTER_PID" ]; then
    for _ in $(seq 100); do kill -0 "$ALERTER_PID" 2>/dev/null || break; sleep 0.1; done
    if kill -0 "$ALERTER_PID" 2>/dev/null; then fail "the alert application still runs"; fi
    wait "$ALERTER_PID" 2>/dev/null || true
    ALERTER_PID=""
    echo "  the alert application quit"
fi
TEMP="$ROOT/var/db/brsfilehelper"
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
grep -vE '^/(Library/Preferences/BriselX/|var/db/brsfilehelper/|etc/(passwd|group)$|var/run/dbus/|var/run/BRSDaemon/|tmp/|Library/Preferences/SystemConfiguration/preferences\.plist$|Users/[^/]+/Library/Preferences/loginwindow\.plist$|.*/Library/Caches/com\.halvorn\.app\.cache$)' \
    "$WORK/left" >"$WORK/unexpected" || true
for items in "$ROOT"/Users/*/Library/Preferences/loginwindow.plist; do
    [ -e "$items" ] || continue
    if grep -q BRSAlerter "$items"; then fail "the alert application is still a login item: $items"; fi
done
# The package's own files outside the system's folders go with the package.
grep -vxF -f "$WORK/files" "$WORK/unexpected" >"$WORK/unexplained" || true
if [ -s "$WORK/unexplained" ]; then
    cat "$WORK/unexplained"
    fail "left behind (above)"
fi
for gone in "Library/Application Support/BriselX" var/log/brsfirewall.log var/log/brsapplog.log \
    var/db/BRSDriver etc/systemd/system/multi-user.target.wants/BRSDaemon.service \
    usr/share/applications/com.halvorn.preference.BRSPrefs.desktop; do
    [ ! -e "$ROOT/$gone" ] && [ ! -L "$ROOT/$gone" ] || fail "still there: $gone"
done
[ -f "$TEMP/BriselX1/BRSDaemon" ] || fail "the support folder was not moved aside"
[ -f "$TEMP/brsfirewall.log" ] || fail "the firewall log was not moved aside"
[ -f "$TEMP/brsfirewall.log.flush" ] || fail "the flushed firewall log was not moved aside"
echo "  only the daemon's settings and the tool's folder remain"

step "postrm remove, then purge"
run_maintainer_script postrm remove
[ -f "$TEMP/BriselX1/BRSDaemon" ] || fail "postrm remove deleted what only purge deletes"
run_maintainer_script postrm purge
grep -q 'daemon-reload' "$WORK/systemctl.log" || fail "postrm did not reload systemd"
for gone in var/db/brsfilehelper Library/Preferences/BriselX var/log/brsfirewall.log.flush \
    var/log/brsapplog.log.flush; do
    [ ! -e "$ROOT/$gone" ] || fail "still there after purge: $gone"
done
echo "  purge left nothing of the system"
echo
echo "Package test passed."
