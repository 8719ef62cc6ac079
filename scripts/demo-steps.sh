# The running system on its built-in defaults, sourced by demo.sh with ROOT,
# SUPPORT, the places (kPrefsDir, ... from brslog paths), PIDS and the
# clean-up trap set: the root's log reader, private
# system and session buses, the driver with its simulated packet source and
# the daemon; then a short scripted stream of traffic. Everything started
# here is ended by its pid.

CTL=("$SUPPORT/brsdriverctl" --root "$ROOT")

wait_for() {  # <what> <test command...>
    local what="$1"; shift
    for _ in $(seq 100); do "$@" && return 0; sleep 0.1; done
    echo "$what did not come up" >&2
    exit 1
}

start_bus() {  # <config in packaging/dbus> <socket path>
    mkdir -p "$(dirname "$2")"
    dbus-daemon --config-file="packaging/dbus/$1" --nofork --print-address \
        --address="unix:path=$2" >"$2.address" 2>/dev/null &
    PIDS+=($!)
    wait_for "The bus of $1" test -s "$2.address"
}

write_locations() {  # <current set: H or O>
    local file="$kNetworkPreferences"
    mkdir -p "$(dirname "$file")"
    cat >"$file.new" <<PLIST
<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>Sets</key><dict>
<key>H</key><dict><key>UserDefinedName</key><string>Home</string></dict>
<key>O</key><dict><key>UserDefinedName</key><string>Office</string></dict>
</dict><key>CurrentSet</key><string>/Sets/$1</string></dict></plist>
PLIST
    mv "$file.new" "$file"
}

daemon_names() {
    dbus-send --bus="$DBUS_SYSTEM_BUS_ADDRESS" --print-reply --dest=org.freedesktop.DBus \
        /org/freedesktop/DBus org.freedesktop.DBus.ListNames 2>/dev/null | grep -c '"com.halvorn.BRSDaemon'
}

daemon_serving() { [ "$(daemon_names)" -eq 6 ]; }
alerter_serving() {
    [ "$(dbus-send --bus="$DBUS_SYSTEM_BUS_ADDRESS" --print-reply --dest=org.freedesktop.DBus \
        /org/freedesktop/DBus org.freedesktop.DBus.ListNames 2>/dev/null | grep -c '"com.halvorn.BRSAlerter')" -eq 3 ]
}
daemon_gone() { [ "$(daemon_names)" -eq 0 ]; }

supervisor_pid() {  # the BRSDaemon process that is not a worker (-c)
    local p
    for p in /proc/[0-9]*; do
        [ "$(readlink "$p/exe" 2>/dev/null)" = "$SUPPORT/BRSDaemon" ] || continue
        tr '\0' ' ' <"$p/cmdline" | grep -q -- ' -c' && continue
        echo "${p#/proc/}"
        return 0
    done
    return 1
}

packet() {
    printf '  packet %-52s -> %s\n' "$*" "$("${CTL[@]}" packet "$@" | head -1)"
}

echo
echo "Starting the system in $ROOT:"
mkdir -p "$(dirname "$kLogSocket")" "$kLogDir" "$(dirname "$kSystemBusSocket")" "$ROOT/tmp" "$ROOT/etc" \
    "$ROOT/home/demo"
# The root's own account database: root and one user, and the groups the
# system gives its files. The demo's user has the uid of the host's nobody
# account, because the host's bus daemon refuses a uid it cannot look up.
DEMO_UID=65534
printf 'root:x:0:0:root:/var/root:/bin/sh\ndemo:x:%s:20:Demo User:/home/demo:/bin/sh\n' "$DEMO_UID" >"$ROOT/etc/passwd"
printf 'wheel:x:0:root\nstaff:x:20:demo\nadmin:x:80:demo\n' >"$ROOT/etc/group"
"$SUPPORT/brslog" --root "$ROOT" listen &
PIDS+=($!)
wait_for "The log reader" test -S "$kLogSocket"
start_bus private-system-bus.conf "$kSystemBusSocket"
start_bus private-session-bus.conf "$ROOT/tmp/session_bus_socket"
export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$kSystemBusSocket"
export DBUS_SESSION_BUS_ADDRESS="unix:path=$ROOT/tmp/session_bus_socket"
write_locations H
# The daemon's settings: the demo's user gets alerts, which answer
# themselves after 2 seconds with Allow; flood and port-scan detection on.
mkdir -p "$kPrefsDir" "$ROOT/home/demo/$kUserPreferencesDir"
cat >"$kDaemonSettings" <<PLIST
<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>alertUsers</key><array><string>demo</string></array>
<key>autoRespondStatus</key><integer>1</integer>
<key>autoRespondTime</key><integer>2</integer>
<key>autoRespondAction</key><integer>0</integer>
<key>floodDetection</key><integer>1</integer>
<key>scanThreshold</key><integer>10</integer>
</dict></plist>
PLIST
chown -R "$DEMO_UID:20" "$ROOT/home/demo"
chmod 755 "$ROOT"  # the demo's user reaches the root's sockets and files

"$SUPPORT/BRSDriver" --root "$ROOT" --source simulated &
PIDS+=($!)
wait_for "The driver" test -S "$kControlDevice"
echo "  driver key: $("${CTL[@]}" key)"

"$SUPPORT/BRSDaemon" --root "$ROOT"
wait_for "The daemon's services" daemon_serving
SUPERVISOR="$(supervisor_pid)"
echo "  daemon serving its six services (supervisor pid $SUPERVISOR)"

echo
echo "Rules in the driver:"
{
    "${CTL[@]}" rule add tcp in ask any any:22 comment "ask for ssh"
    "${CTL[@]}" rule add tcp in deny any any:23 log alert comment "no telnet"
    "${CTL[@]}" rule add tcp in allow any any:80 log comment "web"
    "${CTL[@]}" rule add udp out allow any any:53 log comment "dns"
} | sed 's/^/  /'
"${CTL[@]}" dump | sed 's/^/  /'

echo
echo "The alert application of the demo's user (alerts answer themselves after 2 s):"
setpriv --reuid="$DEMO_UID" --regid=20 --clear-groups env HOME="$ROOT/home/demo" \
    "$SUPPORT/BRSAlerter.app/Contents/MacOS/BRSAlerter" --root "$ROOT" 2>/dev/null &  # its messages go to the log
PIDS+=($!)
wait_for "The alert application" alerter_serving
sleep 1

echo
echo "Traffic:"
packet tcp in 10.0.0.5:51000 10.0.0.1:22 en0 syn
packet tcp in 10.0.0.6:51001 10.0.0.1:23 en0 syn
packet tcp in 10.0.0.7:51002 10.0.0.1:80 en0 syn
packet udp out 10.0.0.1:40000 10.0.0.53:53 en0
packet icmp in 10.0.0.9:8 10.0.0.1 en0
"${CTL[@]}" policy 11 26 | sed 's/^/  /'  # applications: allow, log and alert
packet tcp out 10.0.0.1:50000 93.184.216.34:80 en0 syn --uid "$DEMO_UID" --app /usr/bin/curl
"${CTL[@]}" policy 11 22 | sed 's/^/  /'  # applications: deny, log and alert
packet tcp out 10.0.0.1:50001 93.184.216.34:443 en0 syn --uid "$DEMO_UID" --app /usr/bin/wget
echo "  a port scan from 10.0.0.66 (12 ports)"
for port in $(seq 1000 1011); do "${CTL[@]}" packet tcp in "10.0.0.66:40000" "10.0.0.1:$port" en0 syn >/dev/null; done
echo "  (waiting for the alerts to answer themselves)"
ask_rule() { "${CTL[@]}" dump | grep -q "Added from ask alert"; }
wait_for "The ask alert's rule" ask_rule
sleep 8
echo
echo "Rules in the driver after the answers:"
"${CTL[@]}" dump | sed 's/^/  /'

echo
echo "A change of network location (Home to Office):"
write_locations O
sleep 1

echo
PANE="$kPrefPane/Contents/MacOS/BRSPrefs"
if [ -z "${QT_QPA_PLATFORM:-}" ] && [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    echo "The configuration pane is open; close its window to go on."
    "$PANE" --root "$ROOT" 2>/dev/null || true
fi
echo "The configuration pane (offscreen, printing its state):"
QT_QPA_PLATFORM=offscreen "$PANE" --root "$ROOT" --print-state 2>/dev/null | sed 's/^/  /'

echo
echo "Stopping the daemon (SIGINT to its supervisor):"
kill -INT "$SUPERVISOR"
wait_for "The daemon's end" daemon_gone
sleep 0.2

echo
"$SUPPORT/brslog" --root "$ROOT" records
echo
echo "Location files in $kLocationsDir:"
ls "$kLocationsDir" | sed 's/^/  /'
