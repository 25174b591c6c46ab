#!/usr/bin/env bash
# The checks that run inside the VM (tests/vm/run-vm), each against its own
# `kvsim --usbip --attach`, through the kernel's vhci-hcd, usbhid and a real /dev/hidrawN.
#
#   checks.sh BUILD_DIR RESULTS_DIR [CHECK...]      every check (or those named), one by one
#   checks.sh BUILD_DIR RESULTS_DIR --one CHECK     one check (the runner calls this)
#
# Each check leaves RESULTS_DIR/CHECK.log and RESULTS_DIR/CHECK.status (0 = passed).
set -uo pipefail
build=$1
results=$2
shift 2
here=$(dirname "$(realpath "$0")")
src=$(realpath "$here/../..")
KVSIM=$build/bin/kvsim
QTX=$build/bin/qtx
check_timeout=${KV_VM_CHECK_TIMEOUT:-120}

# No real serial port is ever probed (ttyS0 is the VM's console); settings stay in /tmp.
export KV_SERIAL_PORTS= XDG_CONFIG_HOME=/tmp/xdg/config XDG_CONFIG_DIRS=/tmp/xdg/etc \
    XDG_DATA_HOME=/tmp/xdg/data XDG_RUNTIME_DIR=/tmp/xdg/runtime XDG_CACHE_HOME=/tmp/xdg/cache
unset KV_VIRTUAL_DEVICES
mkdir -p /tmp/xdg/{config,etc,data,runtime,cache}
chmod 0700 /tmp/xdg/runtime

# ---- helpers

fail() {
    echo "FAILED: $*"
    exit 1
}

# expect_text TEXT FILE: FILE holds TEXT (shown when not).
expect_text() {
    grep -qF -- "$1" "$2" || {
        echo "--- $2:"
        cat "$2"
        fail "expected \"$1\""
    }
}

expect_no_text() {
    if grep -qF -- "$1" "$2"; then
        echo "--- $2:"
        cat "$2"
        fail "did not expect \"$1\""
    fi
}

# hidraw_nodes: the controller's hidraw nodes now present (vendor 2c9a).
hidraw_nodes() {
    local d
    for d in /sys/class/hidraw/hidraw*; do
        [ -e "$d" ] || continue
        grep -qi "^HID_ID=.*:00002C9A:" "$d/device/uevent" && echo "/dev/${d##*/}"
    done
}

# wait_for COMMAND...: up to 10 s for COMMAND to succeed.
wait_for() {
    local i
    for i in $(seq 100); do
        "$@" >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    return 1
}

node_present() { [ -n "$(hidraw_nodes)" ] && [ -c "$(hidraw_nodes | head -n 1)" ]; }
node_absent() { [ -z "$(hidraw_nodes)" ]; }

# start_sim [KVSIM OPTIONS...]: kvsim --usbip attached to this kernel; waits for its node.
start_sim() {
    "$KVSIM" --usbip --attach --control "$T/ctl" --state "$T/state" "$@" >"$T/sim.out" \
        2>"$T/sim.err" &
    SIM_PID=$!
    wait_for test -p "$T/ctl" || fail "kvsim did not start: $(cat "$T/sim.err")"
    wait_for node_present || fail "no hidraw node appeared: $(cat "$T/sim.err"; dmesg | tail)"
    udevadm settle -t 5 2>/dev/null || true
}

stop_sim() {
    [ -n "${SIM_PID:-}" ] || return 0
    kill "$SIM_PID" 2>/dev/null
    wait "$SIM_PID" 2>/dev/null
    SIM_PID=
    wait_for node_absent || echo "the hidraw node stayed after kvsim ended"
}

sim() { echo "$*" >"$T/ctl"; }

# start_touches: qtx touches in the background into $T/touches (its pid in READER), listening.
start_touches() {
    "$QTX" touches --seconds 60 >"$T/touches" 2>&1 &
    READER=$!
    wait_for grep -q "listening for touches" "$T/touches" || fail "qtx touches did not start"
}

# touch_until_seen X Y FILE: a finger at X Y and its release, again until FILE shows the
# touch (the reader polls the node only once it has opened it: a report before that is lost,
# as on a cable).
touch_until_seen() {
    local i
    for i in $(seq 40); do
        sim touch "$1" "$2"
        sim release
        sleep 0.2
        grep -q "^0x10 $1 $2 " "$3" && return 0
    done
    fail "the touch at $1 $2 never reached the reader"
}

# qtx ARGS...: output in $T/out, exit code returned.
qtx() {
    "$QTX" "$@" >"$T/out" 2>&1
    local code=$?
    cat "$T/out"
    return $code
}

# ---- the checks

check_list() {
    start_sim
    qtx list || fail "qtx list failed"
    local node
    node=$(hidraw_nodes | head -n 1)
    # The location is the USB port path the kernel gave the device.
    local port
    port=$(basename "$(realpath "/sys/class/hidraw/${node##*/}/device/../..")")
    echo "sysfs: $node on USB port $port"
    expect_text "hid         $node" "$T/out"
    grep -qE "KV3500 +$port\$" "$T/out" || fail "model and location $port not listed"
}

check_list_report_id_1() {
    start_sim --set product=3501
    grep -q "^HID_ID=0003:00002C9A:00003501" /sys/class/hidraw/*/device/uevent ||
        fail "the device is not product 3501"
    qtx list || fail "qtx list failed"
    expect_text "KV3501" "$T/out"
    qtx info || fail "qtx info failed"
    expect_text "Master  Firmware Version  KV3501.1.2.345" "$T/out"
    qtx params show 1 || fail "params show failed"
    expect_text "Parameter version 1.20" "$T/out"
}

check_info() {
    start_sim
    qtx info || fail "qtx info failed"
    expect_text "Master  Firmware Version  KV3500.1.2.345   Boot : 2.7 " "$T/out"
    expect_text "Slave    Firmware Version  KV3500S.1.2.345" "$T/out"
    expect_text "Feature flags  82 00 00 00 10 00 00 00" "$T/out"
}

check_params() {
    start_sim
    qtx params show || fail "params show failed"
    expect_text "Parameter version 1.20  groups 0x7FFF" "$T/out"
    expect_text "item  1  value     0  limit   255  interface.i2c_address" "$T/out"
    qtx params export "$T/params.txt" || fail "params export failed"
    expect_text "Export Parameter File Success." "$T/out"
    [ -s "$T/params.txt" ] || fail "no parameter file written"
    qtx params set interface.i2c_address=7 || fail "params set failed"
    qtx params show 1 || fail "params show failed"
    expect_text "item  1  value     7  limit   255  interface.i2c_address" "$T/out"
    # The exported file brings the old value back, through a reset of the controller.
    qtx params import "$T/params.txt" || fail "params import failed"
    expect_text "Parameters Update Success." "$T/out"
    qtx params show 1 || fail "params show failed"
    expect_text "item  1  value     0  limit   255  interface.i2c_address" "$T/out"
}

check_touches() {
    touches_with
}

# Numbered input reports: the node gives the report id in front.
check_touches_report_id_1() {
    touches_with --set product=3501
}

touches_with() {
    start_sim "$@"
    start_touches
    touch_until_seen 100 200 "$T/touches"
    sim stroke 10 10 50 50 5 2
    wait_for grep -q "^0x22 50 50" "$T/touches"
    kill -INT "$READER"
    wait "$READER"
    cat "$T/touches"
    expect_text "0x10 100 200" "$T/touches"
    expect_text "0x20 100 200" "$T/touches"
    expect_text "0x12 50 50" "$T/touches"
    expect_text "0x22 50 50" "$T/touches"
}

# update_with FILE VERSION [KVSIM OPTIONS...]
update_with() {
    local file=$1 version=$2
    shift 2
    "$KVSIM" --write-firmware "$T/$file" "$@" || fail "kvsim --write-firmware failed"
    start_sim "$@"
    dmesg -c >/dev/null
    qtx firmware update "$T/$file" --yes || fail "the update failed"
    qtx info || fail "qtx info after the update failed"
    expect_text "$version" "$T/out"
    expect_no_text "(Boot)" "$T/out"
    # The kernel saw the controller leave, come back as its boot loader and leave again.
    dmesg >"$T/dmesg"
    expect_text "Product: Touch Controller Boot Loader" "$T/dmesg"
    expect_text "USB disconnect" "$T/dmesg"
}

check_firmware_kvf() {
    update_with fw.kvf "Master  Firmware Version  KV3500.1.3.345"
}

check_firmware_kvc() {
    update_with fw.kvc "Slave    Firmware Version  KV3500S.1.3.345"
}

# Output reports with report id 1 in front of each block piece.
check_firmware_report_id_1() {
    update_with fw.kvf "Master  Firmware Version  KV3501.1.3.345" --set product=3501
}

check_firmware_data_commands() {
    # A controller that does not answer D3 gets its blocks through data commands.
    update_with fw.kvf "Master  Firmware Version  KV3500.1.3.345" --set fault.reject_opcodes=0xd3
}

# A frame through bulk feature reads of the node is the very frame the virtual HID socket
# gives (the baseline is free of noise).
check_frame() {
    start_sim
    qtx frame --mode baseline --count 1 --csv || fail "qtx frame failed"
    cp "$T/out" "$T/hidraw.csv"
    stop_sim  # a real controller would win over the socket
    "$KVSIM" --hid --socket "$T/hid.sock" 2>"$T/socket.err" &
    local socket_sim=$!
    wait_for test -S "$T/hid.sock" || fail "kvsim --hid did not start"
    KV_VIRTUAL_DEVICES=$T/hid.sock "$QTX" frame --mode baseline --count 1 --csv >"$T/socket.csv" 2>&1
    kill "$socket_sim"
    [ "$(wc -l <"$T/hidraw.csv")" -eq 13 ] || fail "the frame has not 12 rows"
    cmp "$T/socket.csv" "$T/hidraw.csv" ||
        { diff "$T/socket.csv" "$T/hidraw.csv"; fail "the frames differ"; }
}

check_open_short() {
    start_sim
    qtx test open-short --folder "$T/results" || fail "the open/short test failed"
    expect_text "Open/short test: PASS" "$T/out"
    ls "$T/results/TestPass/"*.csv >/dev/null || fail "no result file"
}

check_noise() {
    start_sim
    qtx test noise --folder "$T/results" || fail "the noise test failed"
    expect_text "best 100.00%" "$T/out"
    ls "$T/results/Noise Level/"*.csv >/dev/null || fail "no noise file"
}

# Debian's usbip tool imports the device over TCP, as on a developer's machine.
check_usbip_tool() {
    "$KVSIM" --usbip --control "$T/ctl" >"$T/sim.out" 2>"$T/sim.err" &
    SIM_PID=$!
    wait_for grep -q "^127.0.0.1:" "$T/sim.out" || fail "kvsim did not start: $(cat "$T/sim.err")"
    local port busid
    read -r port busid <"$T/sim.out"
    port=${port#127.0.0.1:}
    usbip --tcp-port "$port" list -r 127.0.0.1 >"$T/listed" 2>&1
    cat "$T/listed"
    expect_text "$busid: unknown vendor : unknown product (2c9a:3500)" "$T/listed"
    usbip --tcp-port "$port" attach -r 127.0.0.1 -b "$busid" || fail "usbip attach failed"
    wait_for node_present || fail "no hidraw node after usbip attach"
    qtx info || fail "qtx info failed"
    expect_text "Master  Firmware Version  KV3500.1.2.345" "$T/out"
    usbip port >"$T/ports" 2>&1
    cat "$T/ports"
    local vport
    vport=$(sed -n 's/^Port \([0-9]*\): <Port in Use>.*/\1/p' "$T/ports" | head -n 1)
    [ -n "$vport" ] || fail "usbip port lists no imported device"
    usbip detach -p "$vport" || fail "usbip detach failed"
    wait_for node_absent || fail "the node stayed after usbip detach"
}

# Two programs at once on one node: the second is refused with the holder's pid.
check_lock() {
    start_sim
    "$QTX" touches --seconds 6 >"$T/holder" 2>&1 &
    local holder=$!
    wait_for grep -q "listening for touches" "$T/holder" || fail "qtx touches did not start"
    qtx info
    expect_text "is in use by another program (pid $holder)" "$T/out"
    expect_no_text "Master  Firmware Version" "$T/out"
    kill "$holder"
    wait "$holder" 2>/dev/null
    qtx info || fail "qtx info after the holder ended failed"
}

# as_nobody GROUPS COMMAND...: COMMAND as uid 65534 (nobody) in GROUPS ("": none), with
# folders of its own.
as_nobody() {
    local groups=$1
    shift
    mkdir -p "$T/nobody"
    chown 65534 "$T/nobody"
    chmod 0700 "$T/nobody"
    local membership=(--clear-groups)
    [ -n "$groups" ] && membership=(--groups="$groups")
    setpriv --reuid=65534 --regid=65534 "${membership[@]}" \
        env XDG_RUNTIME_DIR="$T/nobody" XDG_CONFIG_HOME="$T/nobody" XDG_DATA_HOME="$T/nobody" \
        XDG_CACHE_HOME="$T/nobody" HOME="$T/nobody" "$@" >"$T/out" 2>&1
    local code=$?
    cat "$T/out"
    return $code
}

# A user the node does not admit reads why, and the way to the udev rule.
check_permission() {
    start_sim
    local node
    node=$(hidraw_nodes | head -n 1)
    ls -l "$node"
    as_nobody "" "$QTX" list
    expect_text "permission denied on $node (see README: udev rule)" "$T/out"
}

# With the project's udev rule applied by udevd, a user in its group gets the controller.
check_udev_rule() {
    pidof systemd-udevd >/dev/null || fail "systemd-udevd does not run in the VM"
    mkdir -p /run/udev/rules.d
    cp "$src/packaging/70-kv-standard.rules" /run/udev/rules.d/
    udevadm control --reload || fail "udevadm control --reload failed"
    start_sim
    local node
    node=$(hidraw_nodes | head -n 1)
    wait_for test "$(stat -c %G "$node")" = plugdev || fail "the rule gave $node no group plugdev"
    ls -l "$node"
    as_nobody plugdev "$QTX" info || fail "qtx info as a member of plugdev failed"
    expect_text "Master  Firmware Version  KV3500.1.2.345" "$T/out"
    as_nobody "" "$QTX" list
    expect_text "permission denied on $node" "$T/out"
    rm -f /run/udev/rules.d/70-kv-standard.rules
    udevadm control --reload
}

# The controller pulled out while blocks are written; plugged back in, it comes back in its
# boot loader (a real re-enumeration), and a second run finishes the update.
check_unplug_during_update() {
    "$KVSIM" --write-firmware "$T/fw.kvf" || fail "kvsim --write-firmware failed"
    start_sim
    local lines=0 unplugged=
    while IFS= read -r line; do
        echo "$line"
        case "$line" in *"Please Wait"*) lines=$((lines + 1)) ;; esac
        if [ $lines -ge 2 ] && [ -z "$unplugged" ]; then
            sim unplug
            unplugged=1
        fi
    done < <("$QTX" firmware update "$T/fw.kvf" --yes 2>&1; echo "exit $?")
    [ -n "$unplugged" ] || fail "the update never got to its blocks"
    sim plug
    wait_for node_present || fail "no node after the re-plug"
    local i
    for i in $(seq 50); do qtx info >/dev/null && break; sleep 0.1; done
    qtx info
    expect_text "(Boot)" "$T/out"
    qtx firmware update "$T/fw.kvf" --yes || fail "the second run failed"
    qtx info
    expect_text "Master  Firmware Version  KV3500.1.3.345" "$T/out"
}

# Touches go on after the controller was pulled out and plugged back in.
check_unplug_during_touches() {
    start_sim
    start_touches
    touch_until_seen 11 22 "$T/touches"
    sim unplug
    wait_for node_absent || fail "the node stayed after the unplug"
    # The reader says its controller left and fails; a second run takes the one plugged back.
    local code=0
    wait "$READER" || code=$?
    [ "$code" -eq 4 ] || fail "qtx touches exited $code after the unplug, not 4"
    expect_text "the controller was removed" "$T/touches"
    expect_text "0x10 11 22" "$T/touches"
    sim plug
    wait_for node_present || fail "no node after the re-plug"
    udevadm settle -t 5 2>/dev/null || true
    start_touches
    touch_until_seen 33 44 "$T/touches"
    kill -INT "$READER"
    wait "$READER"
    cat "$T/touches"
}

# The controller on the VM's second 16550 UART (kvsim --serial outside the VM): the termios
# path on the kernel's 8250 driver, never the console's port.
check_serial_uart() {
    [ -c /dev/ttyS1 ] || fail "the VM has no /dev/ttyS1"
    KV_SERIAL_PORTS=/dev/ttyS1 qtx list || fail "qtx list on ttyS1 failed"
    expect_text "/dev/ttyS1" "$T/out"
    expect_text "KV2100" "$T/out"
    KV_SERIAL_PORTS=/dev/ttyS1 qtx info || fail "qtx info on ttyS1 failed"
    expect_text "Master  Firmware Version  KV2100.1.2.345" "$T/out"
    KV_SERIAL_PORTS=/dev/ttyS1 qtx params show 1 || fail "params show on ttyS1 failed"
    expect_text "Parameter version 1.20" "$T/out"
}

# A controller on the I2C bus (a uhid device with the vendor id and product 3500, no USB
# parent) is found at no port, located by its bus, and answers.
check_i2c_hid() {
    "$KVSIM" --uhid --control "$T/ctl" >"$T/sim.out" 2>"$T/sim.err" &
    SIM_PID=$!
    wait_for node_present || fail "no hidraw node for the uhid device: $(cat "$T/sim.err")"
    grep -h "^HID_ID=" /sys/class/hidraw/*/device/uevent
    qtx list --json || fail "qtx list failed"
    expect_text '"path":"/dev/hidraw' "$T/out"
    expect_text '"model":"KV3500","location":"uhid"' "$T/out"
    qtx info || fail "qtx info failed"
    expect_text "Master  Firmware Version  KV3500.1.2.345" "$T/out"
}

# setting FILE SWITCHES [FIRMWARE]: a process setting file (firmware, its folder, parameters,
# their folder, results folder, batch, switches, period).
setting() {
    printf '%s\n' "${3:-}" "" "" "" "$T/results" "B7" "$2" 0 >"$1"
}

# The production sequence: firmware update (re-enumeration), default parameters (reset),
# open/short test and its result file, through the real stack.
check_process_run() {
    "$KVSIM" --write-firmware "$T/fw.kvf" || fail "kvsim --write-firmware failed"
    start_sim
    setting "$T/station.ini" 60 "$T/fw.kvf"
    qtx process run "$T/station.ini" || fail "process run failed"
    for line in "Firmware Update Success." "Reload Default Parameter Success." \
        "Open / Short Test Success." "Save Open Short Result Finish" "PASS"; do
        expect_text "$line" "$T/out"
    done
    expect_text '"versionsAfter":["KV3500.1.3.345' "$T/results/results.jsonl"
}

# process run --loop waits for a controller and runs at every plug-in: the kernel's
# hot-plug events reach it through udevd.
check_process_loop_plug_in() {
    pidof systemd-udevd >/dev/null || fail "systemd-udevd does not run in the VM"
    setting "$T/station.ini" 8
    "$QTX" process run "$T/station.ini" --loop >"$T/loop" 2>&1 &
    local loop=$!
    sleep 1
    start_sim
    wait_for grep -q '"result":"pass"' "$T/results/results.jsonl" ||
        { cat "$T/loop"; fail "no run after the plug-in"; }
    sim unplug
    wait_for node_absent || fail "the node stayed after the unplug"
    sim plug
    local i
    for i in $(seq 100); do
        [ "$(grep -c '"result":"pass"' "$T/results/results.jsonl")" -ge 2 ] && break
        sleep 0.1
    done
    kill -INT "$loop"
    wait "$loop"
    cat "$T/loop"
    [ "$(grep -c '"result":"pass"' "$T/results/results.jsonl")" -ge 2 ] ||
        fail "no second run after the re-plug"
}

# QTXUtility on a virtual display detects the controller plugged in after its start and reads
# its versions over the node (its own trace of the exchanges shows it); a screenshot is left
# in the results folder.
check_qtxutility_plug_in() {
    command -v xvfb-run >/dev/null || fail "xvfb-run is missing (Debian's xvfb)"
    KV_TRACE=$T/trace QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x1024x24" \
        sh -c "$build/bin/QTXUtility & echo \$! >$T/app.pid
               echo \$XAUTHORITY >$T/xauth; echo \$DISPLAY >$T/display; wait" \
        >"$T/app.log" 2>&1 &
    local app=$!
    wait_for test -s "$T/display" || fail "QTXUtility did not start: $(cat "$T/app.log")"
    sleep 3
    start_sim
    local node
    node=$(hidraw_nodes | head -n 1)
    for _ in $(seq 150); do
        grep -q "\"device\":\"$node\",\"direction\":\"in\",\"report\":\"feature\",\"bytes\":\"00ed" \
            "$T/trace" 2>/dev/null && break
        sleep 0.1
    done
    grep -q "\"device\":\"$node\",\"direction\":\"open\",\"result\":\"ok\"" "$T/trace" ||
        fail "QTXUtility never opened $node: $(cat "$T/app.log")"
    grep -q "\"device\":\"$node\",\"direction\":\"in\",\"report\":\"feature\",\"bytes\":\"00ed" \
        "$T/trace" || fail "QTXUtility did not read the versions over $node"
    sleep 1
    DISPLAY=$(cat "$T/display") XAUTHORITY=$(cat "$T/xauth") xwd -root -silent \
        >"$results/qtxutility_plug_in.xwd" || echo "no screenshot (xwd)"
    kill "$(cat "$T/app.pid")"
    wait "$app" 2>/dev/null
}

run_one() {
    T=$(mktemp -d)
    SIM_PID=
    trap 'stop_sim; rm -rf "$T"' EXIT
    "check_$1"
    echo "PASSED"
}

all_checks() {
    declare -F | sed -n 's/^declare -f check_//p'
}

if [ "${1:-}" = --one ]; then
    run_one "$2"
    exit $?
fi

# udevd applies rules (the project's own is added by the udev checks) and sends the
# hot-plug notices the library follows.
if [ -x /lib/systemd/systemd-udevd ]; then
    /lib/systemd/systemd-udevd --daemon 2>/dev/null ||
        echo "vm: systemd-udevd did not start"
else
    echo "vm: no systemd-udevd on the host root (Debian's udev): no udev rules or notices"
fi

names=("$@")
[ ${#names[@]} -gt 0 ] || mapfile -t names < <(all_checks)
for name in "${names[@]}"; do
    start=$(date +%s.%N)
    timeout -k 5 "$check_timeout" bash "$0" "$build" "$results" --one "$name" \
        >"$results/$name.log" 2>&1 </dev/null
    status=$?
    [ $status -eq 124 ] && echo "FAILED: did not end within $check_timeout s" >>"$results/$name.log"
    echo $status >"$results/$name.status"
    printf 'vm: %-28s %s (%.1f s)\n' "$name" "$([ $status -eq 0 ] && echo passed || echo FAILED)" \
        "$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { print b - a }')"
done
