#!/usr/bin/env bash
# TolVanix beside the mailer binkd: busy flags in both directions. While binkd holds a
# node's busy flag (a session whose remote answered with its address and then went silent),
# `tolvanix SAVE` skips the node with its "Busy flag ..." lines and leaves the flag alone.
# The flag that the pass itself creates (seen with strace) has exactly the name and folder
# of binkd's flag, and binkd leaves a node alone while that flag exists. For a node and a
# point.
# Usage: test_binkd_busy.sh TOLVANIX SOURCE_DIR
source "$(dirname "$0")/lib.sh"
require binkd python3 strace cmp

# busy_case LABEL REMOTE BASE DIR: REMOTE is the node's address as binkd writes it, BASE
# its base name as TolVanix shows it, DIR the node's outbound folder below node1/out ("" for
# the outbound itself).
busy_case() {
  local label=$1 remote=$2 base=$3 sub=$4 before=$FAILURES
  fresh_world
  local n1="$WORLD/node1" port1 port2 outdir flow lower_base
  port1=$(free_port)
  port2=$(free_port)
  binkd_config "$n1" 9:999/1 "$port1" "node $remote@fidonet 127.0.0.1:$port2 secret"
  outdir="$n1/out${sub:+/$sub}"
  lower_base=${base,,}
  lower_base=${lower_base##*\\}
  mkdir -p "$outdir" "$WORLD/files"
  head -c 5000 /dev/urandom >"$WORLD/files/a.zip"
  flow="$outdir/$lower_base.flo"
  printf '%s\r\n' "$WORLD/files/a.zip" >"$flow"
  cp "$flow" "$WORLD/flow.expected"
  mkdir -p "$WORLD/tvx"
  printf '%s\r\n' "ADDRESS 9:999/1" "OUTBOUND $n1/out" "BACKUP $WORLD/save" \
    "NETMAIL $WORLD/netmail" "LOGFILE $WORLD/tolvanix.log" "LOGLEVEL 3" \
    "NODE ${remote} D=0123456 T=2200-0600 MS=030 MR=030 A=FLO" >"$WORLD/tvx/tolvanix.cfg"
  local shown=$remote
  [[ $shown == *.* ]] || shown="$shown.0"

  # binkd calls the remote, which answers with its address and then stays silent.
  start_bg "$WORLD/stall.console" python3 "$PEERS_DIR/binkp_stall.py" "$port2" "$remote@fidonet" 60
  local stall_pid=$BG_PID
  wait_until 10 grep -q listening "$WORLD/stall.console" || fail "$label: stalling peer did not listen"
  start_bg "$WORLD/binkd.console" binkd -p -P "$remote" "$n1/binkd.cfg"
  local binkd_pid=$BG_PID
  local binkd_flag=""
  if wait_until 20 test -e "$outdir/$lower_base.bsy"; then
    binkd_flag="$outdir/$lower_base.bsy"
  fi
  check "$label: binkd holds the busy flag $lower_base.bsy in lower case" [ -n "$binkd_flag" ]
  if [ -z "$binkd_flag" ]; then
    show_file "$WORLD/binkd.console"; ls -la "$outdir"
    stop_pid "$stall_pid"; stop_pid "$binkd_pid"
    return
  fi
  local flag_id
  flag_id=$(stat -c '%i %s %Y' "$binkd_flag")
  cp "$binkd_flag" "$WORLD/flag.expected"

  # Inside the window, with binkd's flag present: the node is skipped and the flag stays.
  run_tvx_at "$NIGHT" "$WORLD/tvx" SAVE
  expect_rc 0 "$label: SAVE while binkd is busy"
  local text="Busy flag $base found, skipping node $shown"
  check "$label: the screen shows '$text'" out_has "$text"
  check "$label: the log has '$text' as a warning" \
    log_has '!' "$text" "$WORLD/tolvanix.log"
  check "$label: the flow file is untouched" same_file "$WORLD/flow.expected" "$flow"
  check_not "$label: nothing went to a backup list" \
    grep -rqs "a.zip" "$WORLD/save"
  check "$label: binkd's flag is left alone" \
    [ "$(stat -c '%i %s %Y' "$binkd_flag" 2>/dev/null)" = "$flag_id" ]
  check "$label: binkd's flag still holds what binkd wrote" same_file "$WORLD/flag.expected" "$binkd_flag"
  [ "$FAILURES" -gt "$before" ] && { show_out; show_file "$WORLD/tolvanix.log"; }

  # The silent remote goes away; binkd ends its session and removes its flag.
  stop_pid "$stall_pid"
  wait_pid "$binkd_pid" 30
  check "$label: binkd ended after the remote went away (rc $RC)" [ "$RC" -ne 124 ]
  check "$label: binkd removed its flag" [ ! -e "$binkd_flag" ]
  # What the failed call left (the poll flag, hold and try files) is binkd's; clear it so that
  # the pass below sees only the flow file.
  rm -f "$outdir/$lower_base".{dlo,hld,try,csy}

  # Our own flag: the pass writes it whole under a temporary name (made exclusively) and
  # renames it to binkd's name with a rename that never replaces a file, then removes it.
  STRACE_OUT="$WORLD/strace.txt" run_tvx_at "$NIGHT" "$WORLD/tvx" SAVE
  expect_rc 0 "$label: SAVE under strace"
  local ours
  ours=$(grep -iE 'rename(at2)?\(.*\.bsy"' "$WORLD/strace.txt" | grep -ioE '"[^"]*\.bsy"' |
         tr -d '"' | head -n 1)
  check "$label: the pass created a busy flag" [ -n "$ours" ]
  check "$label: the pass makes its flag with a rename that never replaces (RENAME_NOREPLACE)" \
    grep -qiE 'renameat2\(.*\.bsy".*RENAME_NOREPLACE' "$WORLD/strace.txt"
  check "$label: the flag's temporary file is made exclusively (O_EXCL)" \
    grep -qiE 'open(at)?\(.*\.bsy\.[0-9]+\.\$\$\$".*O_EXCL' "$WORLD/strace.txt"
  if [ -n "$ours" ]; then
    [[ $ours == /* ]] || ours="$WORLD/tvx/$ours"
    local ours_dir ours_name
    ours_dir=$(realpath -m "$(dirname "$ours")")
    ours_name=$(basename "$ours")
    check "$label: our flag is named as binkd names it ($ours_name vs $(basename "$binkd_flag"))" \
      [ "$ours_name" = "$(basename "$binkd_flag")" ]
    check "$label: our flag lies where binkd's lies ($ours_dir)" \
      [ "$ours_dir" = "$(realpath -m "$(dirname "$binkd_flag")")" ]
    check "$label: our flag is lower case" [ "$ours_name" = "${ours_name,,}" ]
  fi
  check "$label: the pass removed its own flag" [ ! -e "$binkd_flag" ]
  check "$label: the pass saved the attach (it was not busy now)" \
    has_text "$WORLD/tolvanix.log" "Saving $WORLD/files/a.zip"
  [ "$FAILURES" -gt "$before" ] && { show_out; grep -i bsy "$WORLD/strace.txt"; }

  # The other direction: while a flag of that name exists, binkd does not call the node.
  if [ -n "$ours" ]; then
    printf '#\r\n' >"$outdir/$(basename "$ours")"
    start_bg "$WORLD/stall2.console" python3 "$PEERS_DIR/binkp_stall.py" "$port2" "$remote@fidonet" 30
    stall_pid=$BG_PID
    wait_until 10 grep -q listening "$WORLD/stall2.console"
    binkd_session "$n1" "$remote"
    check "$label: binkd ends at once while our flag exists (rc $RC)" [ "$RC" -ne 124 ]
    check "$label: binkd did not call the node while our flag existed" \
      [ "$(grep -c answered "$WORLD/stall2.console")" -eq 0 ]
    check "$label: binkd found nothing to call" grep -q "the queue is empty" "$SESSION_LOG"
    check "$label: binkd left our flag alone" [ -e "$outdir/$(basename "$ours")" ]
    [ "$FAILURES" -gt "$before" ] && show_file "$SESSION_LOG"
    stop_pid "$stall_pid"
  fi
}

busy_case "node" 9:999/2 03E70002 ""
busy_case "point" 9:999/2.1 '03E70002.PNT\00000001' 03e70002.pnt

finish
