#!/usr/bin/env bash
# TolVanix beside the mailer ifcico (Debian's package): two ifcico nodes on loopback, 9:999/1
# calling 9:999/2 over TCP (socat hands the call to the answering ifcico). `tolvanix SAVE`
# inside the node's backup window, then a session: the mail bundle arrives, the attach does
# not (it waits in the backup list). `tolvanix SAVE` outside the window, then a session: the
# attach arrives byte for byte.
# Usage: test_ifcico_attaches.sh TOLVANIX SOURCE_DIR
source "$(dirname "$0")/lib.sh"
require ifcico ifindex socat cmp

fresh_world
n1="$WORLD/node1"
n2="$WORLD/node2"
ifcico_config "$n1" 1
ifcico_config "$n2" 2
mkdir -p "$WORLD"/{tvx,files,expected}
head -c 20000 /dev/urandom >"$WORLD/files/a.zip"
head -c 3000 /dev/urandom >"$n1/out/00010002.su0"  # an echomail bundle inside the outbound
cp "$n1/out/00010002.su0" "$WORLD/expected/"
flow="$n1/out/03e70002.flo"
backup="$WORLD/save$n1/out/03e70002.tmp"  # the backup tree mirrors the outbound below BACKUP
printf '%s\r\n' "^$n1/out/00010002.su0" "$WORLD/files/a.zip" >"$flow"
printf '%s\r\n' "ADDRESS 9:999/1" "OUTBOUND $n1/out" "BACKUP $WORLD/save" \
  "NETMAIL $WORLD/netmail" "LOGFILE $WORLD/tolvanix.log" "LOGLEVEL 3" \
  "NODE 9:999/2 D=0123456 T=2200-0600 MS=030 MR=030 A=FLO" >"$WORLD/tvx/tolvanix.cfg"

# session LABEL: one call of 9:999/2 by 9:999/1, answered by 9:999/2's ifcico.
session() {
  local port before=$FAILURES
  port=$(free_port)
  ifcico_remote "$port" "$WORLD/remote-$1.log" "ifcico -I $n2/ifcico.cfg"
  ifcico_call "$n1" "$port"
  check "$1: the session succeeded (rc $RC)" [ "$RC" -eq 0 ]
  wait_pid "$REMOTE_PID" 30
  [ "$FAILURES" -gt "$before" ] && { show_file "$n1/log/iflog"; show_file "$n2/log/iflog"; }
}

# ---- inside the window: the bundle goes, the attach is held back --------------------------
run_tvx_at "$NIGHT" "$WORLD/tvx" SAVE
expect_rc 0 "SAVE in the window"
check "the attach line waits in the backup list" \
  has_line "$backup" "$WORLD/files/a.zip"
check "the bundle line stays in the flow file" has_line "$flow" "^$n1/out/00010002.su0"
check_not "the attach line left the flow file" has_line "$flow" "$WORLD/files/a.zip"
session "night"
check "the bundle arrived byte for byte" \
  same_file "$WORLD/expected/00010002.su0" "$n2/inb/00010002.su0"
check_not "the attach did not arrive" [ -e "$n2/inb/a.zip" ]
check "ifcico deleted the bundle it sent (^)" [ ! -e "$n1/out/00010002.su0" ]

# ---- outside the window: the attach is given back and goes ------------------------------
run_tvx_at "$DAY" "$WORLD/tvx" SAVE
expect_rc 0 "SAVE outside the window"
check "the attach line is back in the flow file" has_line "$flow" "$WORLD/files/a.zip"
session "day"
check "the attach arrived byte for byte" same_file "$WORLD/files/a.zip" "$n2/inb/a.zip"
check_not "nothing stays in the backup list" has_line "$backup" "$WORLD/files/a.zip"

finish
