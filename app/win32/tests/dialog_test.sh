#!/usr/bin/env bash
# Drives the Windows dialog under Wine as a user would: one case per run.
#   dialog_test.sh CASE BUILD_DIR
# Runs inside the environment that scripts/wine-gui-tests makes (Wine prefix
# with an X server, loopback-only network namespace). The program is the test
# twin over fake checks (TaluNetworkCheckFakes.exe), except in the case
# "real-loopback", which runs the shipped program where no network exists.
set -euo pipefail

case_name=$1
build=$2
twin=$build/TaluNetworkCheckFakes.exe
driver() { wine "$build/dialog_driver.exe" "$@"; }
work=$(mktemp -d)
program_pid=
first_pid=
server_pid=
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
  # A program left running would hold the single-instance event for the next
  # case: every Wine process of the prefix goes (the next one starts the
  # server again, in the same namespace).
  local pid
  for pid in $program_pid $first_pid; do
    if kill -0 "$pid" 2>/dev/null; then
      wineserver -k 2>/dev/null || true
      break
    fi
  done
  rm -rf "$work"
}
trap cleanup EXIT

# The trace as the fakes wrote it, without the CR that Windows' text files
# put before each line end.
trace_lines() { tr -d '\r' < "$1"; }

fail() { echo "FAIL ($case_name): $*" >&2; exit 1; }

# Generous bounds for a loaded machine: long enough that a slow start never
# fails a case, short enough that a hang does.
start_bound_ms=20000
# Exit while workers run: the window must be hidden at once.
hidden_bound_ms=1500
# Exit during the Internet check: ends at once, not after the page
# request's time-outs.
exit_during_request_bound_ms=4000
# A second copy ends without running anything.
second_copy_bound_ms=10000
# The fake workers' time, long enough that every exit route meets them running.
worker_ms=3000

start_program() {  # program arguments...
  # Its output into a file: CTest waits for every holder of the test's pipes.
  wine "$@" >>"$work/program.out" 2>&1 &
  program_pid=$!
}

# Waits for the program to end; fails if it does not within the bound.
# Sets program_status.
wait_program_end() {  # bound_ms
  local deadline=$(( $(date +%s%N) / 1000000 + $1 ))
  while kill -0 "$program_pid" 2>/dev/null; do
    [ $(( $(date +%s%N) / 1000000 )) -lt "$deadline" ] || fail "the program did not end within $1 ms"
    sleep 0.05
  done
  program_status=0
  wait "$program_pid" || program_status=$?
  program_pid=
}

expect_equal() {  # what expected actual
  [ "$2" = "$3" ] || fail "$1: expected
$2
got
$3"
}

# The rows the fake checks give, exactly as the window must show them.
lan_rows=$'检查网络...\t连接Internet成功
检查UPnP映射...\tUPnp映射成功
检测网络类型...\t网络类型为:1
检查与Talu调度通信...\t正常
跳过与缓存调度检测...\t
检查与高速调度通信...\t正常
检测  P2P 协议通讯...\t正常
检测  BT  协议通讯...\t正常
检测 Http 协议通讯...\t正常'

# Every worker's end comes before the program's own end in the trace, and
# the socket layer was still up when each ended.
expect_workers_ended_before_exit() {  # trace
  local lines
  lines=$(trace_lines "$1")
  [ "$(printf '%s\n' "$lines" | tail -n 1)" = exit ] || fail "the trace does not end with exit: $lines"
  for row in 1 2 3 5 6 7 8; do
    printf '%s\n' "$lines" | grep -qx "end $row" || fail "row $row's worker had not ended when the program ended: $lines"
  done
  ! printf '%s\n' "$lines" | grep -q "^no sockets" || fail "the socket layer went before the workers: $lines"
}

# Starts the twin with workers that take $worker_ms, waits until all nine rows
# are there (the workers are running then), and takes an exit route.
exit_while_running() {  # driver command and arguments for the route
  start_program "$twin" --scenario=lan --worker-ms=$worker_ms "--trace=$(winepath -w "$work/trace")"
  driver rows --wait-rows 9 --timeout-ms $start_bound_ms >/dev/null || fail "no rows"
  [ "$(driver button --id 1)" = disabled ] || fail "re-check enabled while workers run"
  driver "$@"
  driver wait-gone --timeout-ms $hidden_bound_ms || fail "the window stayed visible after: $*"
  wait_program_end $start_bound_ms
  expect_equal "exit status" 0 "$program_status"
  expect_workers_ended_before_exit "$work/trace"
}

case "$case_name" in
  rows-lan)
    start_program "$twin" --scenario=lan --worker-ms=1500
    driver wait-window --timeout-ms $start_bound_ms || fail "no window"
    expect_equal "re-check during the run" disabled "$(driver button --id 1)"
    expect_equal "column headings" $'检查步骤\t250\n检查结果\t200' "$(driver headers)"
    expect_equal "rows" "$lan_rows" "$(driver rows --wait-enabled 1 --timeout-ms $start_bound_ms)"
    expect_equal "re-check after the run" enabled "$(driver button --id 1)"
    driver click --id 2
    wait_program_end $start_bound_ms
    expect_equal "exit status" 0 "$program_status"
    ;;
  rows-modem)
    start_program "$twin" --scenario=modem
    expected=$(printf '%s\n' "$lan_rows" | sed '2s/.*/跳过UPnP映射检查\t/')
    expect_equal "rows" "$expected" "$(driver rows --wait-enabled 1 --timeout-ms $start_bound_ms)"
    driver close
    wait_program_end $start_bound_ms
    ;;
  rows-offline)
    start_program "$twin" --scenario=offline
    expect_equal "rows" $'检查网络...\t连接Internet失败' \
      "$(driver rows --wait-ended 1 --timeout-ms $start_bound_ms)"
    # The run has ended; re-check stays disabled: only exit remains.
    driver wait-button --id 1 --state enabled --timeout-ms 1000 && fail "re-check enabled after a failed Internet check"
    expect_equal "rows after the run" $'检查网络...\t连接Internet失败' "$(driver rows)"
    driver close
    wait_program_end $start_bound_ms
    ;;
  recheck)
    start_program "$twin" --scenario=lan --worker-ms=500 "--trace=$(winepath -w "$work/trace")"
    driver rows --wait-enabled 1 --timeout-ms $start_bound_ms >/dev/null || fail "first run did not end"
    driver click --id 1
    driver wait-button --id 1 --state disabled --timeout-ms 2000 || fail "re-check not disabled by re-check"
    expect_equal "rows of the second run" "$lan_rows" "$(driver rows --wait-enabled 1 --timeout-ms $start_bound_ms)"
    expect_equal "workers of row 2 started" 2 "$(trace_lines "$work/trace" | grep -cx 'start 2')"
    driver key --vk 27
    wait_program_end $start_bound_ms
    ;;
  animation)
    start_program "$twin" --scenario=lan --worker-ms=$worker_ms
    driver rows --wait-rows 9 --timeout-ms $start_bound_ms >/dev/null
    # Two timers run, so every marked row gains a dot twice per 300 ms; the
    # dots go 1 to 6 and back to 1. The watch sees most steps, never all of
    # them on a loaded machine: what it sees must follow that cycle.
    seen=$(driver watch --row 3 --ms 2000)
    echo "$seen"
    count=$(printf '%s\n' "$seen" | grep -c '^正在检测\.*$' || true)
    [ "$count" -ge 4 ] || fail "the marker changed fewer than 4 times in 2 s: $seen"
    # Both timers may tick between two looks, so six dots may never be seen;
    # the wrap shows as a fall in the count.
    python3 - "$seen" <<'PY' || fail "dots out of order: $seen"
import sys
dots = [len(t) - len("正在检测") for t in sys.argv[1].splitlines() if t.startswith("正在检测")]
# Each change adds one or two dots (two ticks may fall between looks), or
# wraps from six back to one or two.
ok = all(((b - a) % 6) in (1, 2) for a, b in zip(dots, dots[1:]))
sys.exit(0 if ok and all(1 <= d <= 6 for d in dots) else 1)
PY
    expect_equal "final rows" "$lan_rows" "$(driver rows --wait-enabled 1 --timeout-ms $start_bound_ms)"
    # A final text is never animated.
    sleep 0.7
    expect_equal "rows after the timers" "$lan_rows" "$(driver rows)"
    driver close
    wait_program_end $start_bound_ms
    ;;
  exit-button) exit_while_running click --id 2 ;;
  exit-escape) exit_while_running key --vk 27 ;;
  exit-close) exit_while_running close ;;
  exit-alt-f4) exit_while_running key --vk 115 --alt 1 ;;
  exit-system-menu) exit_while_running syscommand --id 61536 ;;
  about)
    start_program "$twin" --scenario=lan
    driver rows --wait-enabled 1 --timeout-ms $start_bound_ms >/dev/null
    for command in 16 17 31; do
      driver syscommand --id $command
      about=$(driver about --timeout-ms 5000) || fail "no About box for system command $command"
      expect_equal "About box" $'#32770\t0\t关于 TaluNetworkCheck
Static\t65535\t(icon)
Static\t65535\tTaluNetworkCheck 1.0 版
Static\t65535\tTalu 网络环境检测工具
Button\t1\t确定' "$about"
      driver about-close
      driver wait-gone --title '关于 TaluNetworkCheck' --timeout-ms 5000 || fail "About box stayed open"
    done
    # 32 is no longer the About entry's command.
    driver syscommand --id 32
    driver about --timeout-ms 1000 >/dev/null && fail "system command 32 opened the About box"
    # Closing the program while the About box is open ends both loops.
    driver syscommand --id 16
    driver about --timeout-ms 5000 >/dev/null || fail "no About box"
    driver close
    wait_program_end $start_bound_ms
    ;;
  second-copy)
    start_program "$twin" --scenario=lan --worker-ms=$worker_ms
    first_pid=$program_pid
    program_pid=
    driver wait-window --timeout-ms $start_bound_ms || fail "no window"
    second_started=$(date +%s%N)
    start_program "$twin" --scenario=lan "--trace=$(winepath -w "$work/second")"
    # At once: only the start of a Wine process, far from the first copy's run.
    wait_program_end $second_copy_bound_ms
    echo "second copy ended after $(( ($(date +%s%N) - second_started) / 1000000 )) ms"
    expect_equal "second copy's exit status" 0 "$program_status"
    # It ran no check and opened no window: its trace holds only its end.
    expect_equal "second copy's trace" exit "$(trace_lines "$work/second")"
    kill -0 "$first_pid" || fail "the first copy ended"
    program_pid=$first_pid
    driver close
    wait_program_end $start_bound_ms
    # A copy started after the first has ended runs normally.
    start_program "$twin" --scenario=lan
    expect_equal "rows of a later copy" "$lan_rows" "$(driver rows --wait-enabled 1 --timeout-ms $start_bound_ms)"
    driver close
    wait_program_end $start_bound_ms
    ;;
  exit-internet-check)
    # A page server on loopback that takes the connection and never answers:
    # the Internet check's request hangs until exit breaks it off.
    python3 -c '
import socket, sys, time
server = socket.socket()
server.bind(("127.0.0.1", 0))
server.listen(4)
print(server.getsockname()[1], flush=True)
held = []
while True:
    held.append(server.accept()[0])
' > "$work/port" &
    server_pid=$!
    for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.05; done
    start_program "$twin" --scenario=lan "--reachability-url=http://127.0.0.1:$(cat "$work/port")/" \
      "--trace=$(winepath -w "$work/trace")"
    expect_equal "rows while the page request hangs" $'检查网络...\t' \
      "$(driver rows --wait-rows 1 --timeout-ms $start_bound_ms)"
    sleep 1
    expect_equal "rows a second later" $'检查网络...\t' "$(driver rows)"
    driver close
    # Far below the request's own time-outs (10 s to connect, 15 s in all).
    wait_program_end $exit_during_request_bound_ms
    expect_equal "exit status" 0 "$program_status"
    # No check was started.
    expect_equal "trace" exit "$(trace_lines "$work/trace")"
    ;;
  real-loopback)
    # With only loopback, the system reports no link: row 0 fails and the
    # run ends there.
    start_program "$build/TaluNetworkCheck.exe"
    driver rows --wait-ended 1 --timeout-ms $start_bound_ms >/dev/null || fail "the run did not end"
    sleep 1
    expect_equal "rows" $'检查网络...\t连接Internet失败' "$(driver rows)"
    expect_equal "re-check" disabled "$(driver button --id 1)"
    driver close
    wait_program_end $start_bound_ms
    expect_equal "exit status" 0 "$program_status"
    ;;
  *) fail "no such case" ;;
esac
echo "ok: $case_name"
