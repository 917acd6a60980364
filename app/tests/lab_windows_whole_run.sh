#!/bin/bash
# The shipped i686 Windows program under Wine on the LAN host of the simulated
# home network, in one situation of the lab, beside the Linux program:
#   - the Linux program's piped table (nine "step<TAB>result" lines) in this
#     situation;
#   - the Windows program's nine rows, read from its list view once the
#     re-check button is enabled again (the run's end), equal to it byte for
#     byte, but for the one row that Wine cannot give as Windows does (below);
#   - the Windows program ends with status 0 when its window is closed;
#   - afterwards the gateway lists none of the host's mappings and the
#     router holds no rule for the host.
#
#   lab_windows_whole_run.sh MODE LINUX_PROGRAM WINDOWS_BUILD_DIR [WINDOWS_PROGRAM]
#
# MODE is a word of lab/mode. WINDOWS_BUILD_DIR is the i686 Windows build
# with TaluNetworkCheck.exe and the test driver dialog_driver.exe. Without
# them the test is skipped, unless TALU_WINE_LAB_REQUIRED=1 (scripts/test's
# Windows stage, which has just built them). WINDOWS_PROGRAM, when given, is
# run instead of the build's program (the copy an installer put into the
# prefix); the driver still comes from the build. Needs the lab/wine fixture.
#
# Where Wine 8 cannot give Windows' answer:
#   - Row 2 behind a NAT. The NAT detection tells "behind a NAT" by trying to
#     bind a UDP socket to its mapped address (the router's WAN address):
#     Windows, like Linux, refuses that with WSAEADDRNOTAVAIL, since no
#     interface of the host has it. Wine binds every UDP socket that names an
#     address to 0.0.0.0 in its server (measured: `ss` on the LAN host shows
#     the socket on 0.0.0.0 while getsockname reports the address asked for),
#     so the bind succeeds, the host counts as not behind a NAT, and an
#     unanswered test II classifies as a symmetric firewall (5) where Windows
#     shows the port-restricted cone (3) or symmetric NAT (4). The test
#     expects exactly that: the Windows program's six test flags on standard
#     error equal the Linux program's but for "is nat", and row 2 the Linux
#     program's code moved as that one flag moves it; every other row byte
#     for byte.
#   - A UDP receive after a send to a closed port times out under Wine
#     (WSAETIMEDOUT) where Windows reports WSAECONNRESET. None of these six
#     situations sends to a closed UDP port (the silent scheduler reads and
#     drops, blocked UDP is dropped at the router without an ICMP answer), so
#     no row depends on it; the unit tests cover both answers.
source "$(dirname "${BASH_SOURCE[0]}")/../../lab/tests/common.sh"
source "$LAB_DIR/wine.sh"
mode=${1:?usage: lab_windows_whole_run.sh MODE LINUX_PROGRAM WINDOWS_BUILD_DIR}
linux_program=${2:?usage: lab_windows_whole_run.sh MODE LINUX_PROGRAM WINDOWS_BUILD_DIR}
windows_build=${3:?usage: lab_windows_whole_run.sh MODE LINUX_PROGRAM WINDOWS_BUILD_DIR}

readonly kTitle="Talu网络环境检测 2.0"
# Bounds on one run: every check ends by its own time-outs (the longest
# situation here takes about 26 s), well within these.
readonly kRunBound=180
readonly kRunBoundMs=$((kRunBound * 1000))
readonly kExitBound=60

exe=${4:-$windows_build/TaluNetworkCheck.exe}
driver=$windows_build/dialog_driver.exe
if [[ ! -f $exe || ! -f $driver ]]; then
  echo "no $exe or no $driver (build the i686 Windows build)"
  [[ ${TALU_WINE_LAB_REQUIRED:-} == 1 ]] && exit 1
  exit 77
fi
wine_lab_is_up || { echo "Wine is not up in the lab (the lab.wine.up fixture should have started it)"; exit 1; }

work=$(mktemp -d)
program_pid=
cleanup() {
  [[ -n $program_pid ]] && kill "$program_pid" 2>/dev/null
  "$LAB_DIR/mode" default >/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
# Each call also flushes the router's connection tracking: every run starts
# from a router that has seen nothing.
switch_mode() { "$LAB_DIR/mode" "$mode" >/dev/null || { echo "FAIL lab/mode $mode"; exit 1; }; }
# Prints "same", or how the two files differ.
compare() {
  if cmp -s "$1" "$2"; then echo same; else diff -u "$1" "$2"; fi
}
switch_mode

# 1. The Linux program's table, piped, without a display.
linux_run() {
  timeout "$kRunBound" ip netns exec "$NS_LAN" env -u DISPLAY -u WAYLAND_DISPLAY \
    XDG_RUNTIME_DIR="$work" "$linux_program" >"$work/linux" 2>"$work/linux.err"
  echo "status $?"
}
check "the Linux program's piped run ends with status 0" '^status 0$' linux_run
check "and prints nine lines" '^9$' awk 'END { print NR }' "$work/linux"

# 2. The Windows program in the same situation, afresh. Whatever it sends
# beyond the lab's servers (the STUN fallback address after a name that did
# not resolve, say) is dropped and counted at the lab's edge.
escaped_packets() {
  in_ns "$NS_INET" nft list counter ip lab_sink escaped | grep -Eo 'packets [0-9]+' | grep -Eo '[0-9]+'
}
switch_mode
escaped_before=$(escaped_packets)
"$LAB_DIR/wine" run "$exe" >"$work/windows.out" 2>"$work/windows.err" &
program_pid=$!
read_rows() {
  "$LAB_DIR/wine" run "$driver" rows --title "$kTitle" --wait-enabled 1 --wait-rows 9 \
    --timeout-ms "$kRunBoundMs" >"$work/windows" 2>"$work/driver.err"
  echo "status $?"
}
check "the driver reads the rows once re-check is enabled again" '^status 0$' read_rows

# Row 2 as the outcome table gives it when the host counts as not behind a
# NAT: full cone becomes open Internet, the other NAT types (test II
# unanswered) a symmetric firewall.
expected_under_wine() {
  awk -F'\t' -v OFS='\t' '
    NR == 3 { n = substr($2, length($2)); if (n == 1) n = 0; else if (n >= 2 && n <= 4) n = 5
              $2 = substr($2, 1, length($2) - 1) n }
    { print }' "$work/linux"
}
expected_under_wine >"$work/expected"
check "the Windows program's nine rows equal the Linux program's table byte for byte (row 2 as Wine's bind moves it)" \
  '^same$' compare "$work/expected" "$work/windows"
if ! cmp -s "$work/linux" "$work/expected"; then
  echo "note row 2: the Linux program shows \"$(sed -n 3p "$work/linux" | cut -f2)\"," \
    "Windows would show the same; under Wine \"$(sed -n 3p "$work/expected" | cut -f2)\""
fi

# Closed through its title bar's close message, it ends with status 0.
"$LAB_DIR/wine" run "$driver" close --title "$kTitle" >/dev/null 2>&1
for ((waited = 0; waited < kExitBound; waited++)); do
  lab_alive "$program_pid" || break
  sleep 1
done
if lab_alive "$program_pid"; then
  echo "still running" >"$work/exit"
else
  wait "$program_pid"
  echo "status $?" >"$work/exit"
  program_pid=
fi
check "closed, the Windows program ends with status 0" '^status 0$' cat "$work/exit"
check "nothing it sent went beyond the lab" "^$escaped_before\$" escaped_packets

# The NAT detection's six test flags (test I, II, III, I(2), "is nat",
# "mapped IP same"), one block per server asked; the Windows program's
# standard error is complete now that it has ended.
nat_flags() { grep -E '^(test I|test II|test III|test I\(2\)|is nat |mapped IP same) += [01]$' "$1"; }
# As Wine's bind makes them: never behind a NAT.
nat_flags_under_wine() { nat_flags "$1" | sed 's/^is nat  = 1$/is nat  = 0/'; }
nat_flags_under_wine "$work/linux.err" >"$work/linux.flags"
# Windows' C runtime writes standard error in text mode: CR LF line ends.
tr -d '\r' <"$work/windows.err" | nat_flags /dev/stdin >"$work/windows.flags"
check "the Windows program's NAT detection wrote its six test flags" '^[1-9][0-9]*$' \
  awk 'END { print NR % 6 ? "partial" : NR }' "$work/windows.flags"
check "the Windows program's NAT test flags equal the Linux program's but for \"is nat\"" '^same$' \
  compare "$work/linux.flags" "$work/windows.flags"

# 3. Nothing of either run is left on the gateway. With no gateway in this
# situation, the router's rules are all there is to look at.
location="http://$ROUTER_LAN_IP:$UPNP_HTTP_PORT/rootDesc.xml"
if lab_running miniupnpd; then
  check "the gateway lists its mappings" "i protocol exPort->inAddr:inPort" lan upnpc -u "$location" -l
  check_not "upnpc -l lists no mapping to the host" "[0-9]+->$HOST_IP:" lan upnpc -u "$location" -l
fi
check_not "the router holds no forwarding rule for the host" "$HOST_IP" \
  in_ns "$NS_ROUTER" nft list table inet lab_upnp

finish
