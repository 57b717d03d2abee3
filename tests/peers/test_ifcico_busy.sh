#!/usr/bin/env bash
# TolVanix beside the mailer ifcico (Debian's package; it calls over TCP, and socat stands in
# for the remote): busy flags in both directions. ifcico reads the process id on a flag's
# first line and unlinks the flag as stale when that process is gone.
#   - A run at work on a node (held mid-way: strace delays the delete of its flag) holds a flag
#     that ifcico reads as a live process's: ifcico calls the node "locked", does not connect,
#     and leaves the flag; the run then ends and removes it.
#   - A flag of the earlier form ("#", then the owner) is what ifcico took for stale and
#     unlinked: shown here, as the reason for the form of today.
#   - While ifcico is in session with the node (a remote that accepts and stays silent),
#     `tolvanix SAVE` skips the node and leaves ifcico's flag as it was.
# Usage: test_ifcico_busy.sh TOLVANIX SOURCE_DIR
source "$(dirname "$0")/lib.sh"
require ifcico ifindex socat strace cmp

# ifcico_world: a world with ifcico's configuration for 9:999/1 in it, and TolVanix's in
# $WORLD/tvx, which holds back the attaches of 9:999/2 (base name 03E70002) at $NIGHT. FLOW is
# the node's flow file, FLAG its busy flag.
ifcico_world() {
  fresh_world
  ifcico_config "$WORLD" 1
  mkdir -p "$WORLD"/{tvx,files}
  head -c 5000 /dev/urandom >"$WORLD/files/a.zip"
  FLOW="$WORLD/out/03e70002.flo"
  FLAG="$WORLD/out/03e70002.bsy"
  printf '%s\r\n' "$WORLD/files/a.zip" >"$FLOW"
  printf '%s\r\n' "ADDRESS 9:999/1" "OUTBOUND $WORLD/out" "BACKUP $WORLD/save" \
    "NETMAIL $WORLD/netmail" "LOGFILE $WORLD/tolvanix.log" "LOGLEVEL 3" \
    "NODE 9:999/2 D=0123456 T=2200-0600 MS=030 MR=030 A=FLO" >"$WORLD/tvx/tolvanix.cfg"
}

show_ifcico() { show_file "$WORLD/log/iflog"; grep -iE 'bsy|lock|process' "$WORLD/log/ifdebug"; }

# ---- a run at work holds a flag that ifcico reads as a live process's ---------------------
ifcico_world
before=$FAILURES
port=$(free_port)
ifcico_remote "$port" "$WORLD/socat.log" "sleep 30"
# The run is held with its flag standing: strace delays the delete of the flag, the last step
# of the node.
start_bg "$WORLD/run.console" \
  strace -f -qq -o "$WORLD/strace.txt" -P "$FLAG" -e inject=unlink,unlinkat:delay_enter=10s \
  env -i PATH="$PATH" HOME="${HOME:-/root}" TERM=dumb TZ=UTC TOLVANIX_DRIVES="C=$WORLD" \
  LD_PRELOAD="$FAKETIME_LIB" FAKETIME="@$NIGHT" FAKETIME_NO_CACHE=1 DONT_FAKE_MONOTONIC=1 \
  ASAN_OPTIONS=detect_leaks=0 sh -c "cd '$WORLD/tvx' && exec '$TOLVANIX' SAVE"
run_pid=$BG_PID
wait_until 20 grep -qs '^tolvanix ' "$FLAG" || fail "the run's flag did not appear"
run_id=$(head -n 1 "$FLAG" | tr -d '\r')
cp "$FLAG" "$WORLD/flag.expected" 2>/dev/null
check "the run's flag names the run's process $run_id on its first line" \
  grep -qxF "tolvanix $run_id $(hostname) $(awk '{ sub(/.*\) /, ""); print $20 }' \
    "/proc/$run_id/stat" 2>/dev/null)" <(tr -d '\r' <"$FLAG")
ifcico_call "$WORLD" "$port"
check "ifcico gives up on the node as locked (rc $RC, 4 = system locked)" [ "$RC" -eq 4 ]
check "ifcico read the run's process id from the flag" \
  grep -qF "opened bsy file for pid $run_id" "$WORLD/log/ifdebug"
check "ifcico found that process alive" grep -qF "process active, lock failed" "$WORLD/log/ifdebug"
check_not "ifcico did not take the flag for stale" grep -qF "stale" "$WORLD/log/iflog"
check "ifcico logged the node as locked" grep -qF "system f2.n999.z9.fidonet locked" "$WORLD/log/iflog"
check_not "ifcico did not call the stand-in remote" grep -q "accepting connection" "$WORLD/socat.log"
check "ifcico left the run's flag as it was" same_file "$WORLD/flag.expected" "$FLAG"
wait_pid "$run_pid" 40
check "the held run ended (rc $RC)" [ "$RC" -eq 0 ]
check "the run removed its flag when it was done with the node" [ ! -e "$FLAG" ]
check "the run held the attach back" has_text "$WORLD/tolvanix.log" "Saving $WORLD/files/a.zip"
[ "$FAILURES" -gt "$before" ] && { show_ifcico; show_file "$WORLD/run.console"; show_file "$WORLD/strace.txt"; }
stop_pid "$REMOTE_PID"

# ---- the earlier form: ifcico reads no process id from "#" and unlinks the flag -----------
before=$FAILURES
start_bg "$WORLD/sleep.console" sleep 60
live_pid=$BG_PID
printf '#\r\ntolvanix %s %s\r\n' "$live_pid" "$(hostname)" >"$FLAG"
ifcico_call "$WORLD" "$(free_port)"
check "ifcico took the earlier form for a stale flag" \
  grep -qF "found stale bsy file for 9:999/2@fidonet, unlink" "$WORLD/log/iflog"
check_not "ifcico left no flag of the earlier form" grep -qs '^#' "$FLAG"
[ "$FAILURES" -gt "$before" ] && show_ifcico
stop_pid "$live_pid"

# ---- while ifcico is in session with the node, SAVE leaves it alone -----------------------
ifcico_world
before=$FAILURES
cp "$FLOW" "$WORLD/flow.expected"
port=$(free_port)
ifcico_remote "$port" "$WORLD/socat.log" "sleep 30"
rm -f "$WORLD"/out/*.sts
start_bg "$WORLD/log/ifcico.console" timeout -k 5 60 ifcico -I "$WORLD/ifcico.cfg" -x 32 \
  -a "127.0.0.1:$port" f2.n999.z9
ifcico_pid=$BG_PID
wait_until 20 grep -q "accepting connection" "$WORLD/socat.log" ||
  fail "ifcico did not call the stand-in remote"
check "ifcico holds the node's busy flag while it is in session" [ -e "$FLAG" ]
cp "$FLAG" "$WORLD/flag.expected" 2>/dev/null
flag_id=$(stat -c '%i %s %Y' "$FLAG" 2>/dev/null)
run_tvx_at "$NIGHT" "$WORLD/tvx" SAVE
expect_rc 0 "SAVE while ifcico is in session"
text="Busy flag 03E70002 found, skipping node 9:999/2.0"
check "the screen shows '$text'" out_has "$text"
check "the log has '$text' as a warning" log_has '!' "$text" "$WORLD/tolvanix.log"
check "the flow file is untouched" same_file "$WORLD/flow.expected" "$FLOW"
check "ifcico's flag is left alone" [ "$(stat -c '%i %s %Y' "$FLAG" 2>/dev/null)" = "$flag_id" ]
check "ifcico's flag still holds what ifcico wrote" same_file "$WORLD/flag.expected" "$FLAG"
stop_pid "$REMOTE_PID"
wait_pid "$ifcico_pid" 60
check "ifcico ended when the remote went away (rc $RC)" [ "$RC" -ne 124 ]
check "ifcico removed its flag" [ ! -e "$FLAG" ]
[ "$FAILURES" -gt "$before" ] && { show_out; show_ifcico; }

finish
