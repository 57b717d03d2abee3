#!/usr/bin/env bash
# Ownership beside binkd: binkd runs as its own user (uid 54321, group 54322, "ftn"), TolVanix
# once as root and once as a second user in binkd's group with umask 077. A restore that
# replaces binkd's flow file and one that creates a new flow file must both leave files that
# binkd can read and rewrite: a replaced file keeps its group and mode (and, as root, its
# owner); a new one gets the folder's group (and, as root, its owner) and mode 0660. binkd
# then sends both and marks them. Runs as root only (it needs to become other users); the
# second user runs a copy of the program inside the world, wherever the checkout lies.
# Usage: test_binkd_ownership.sh TOLVANIX SOURCE_DIR
source "$(dirname "$0")/lib.sh"
require binkd setpriv stat
if [ "$(id -u)" -ne 0 ]; then echo "SKIP: needs root to run binkd and tolvanix as other users"; exit 77; fi

FTN_UID=54321 FTN_GID=54322 SYSOP_UID=54323
as_ftn() { setpriv --reuid=$FTN_UID --regid=$FTN_GID --clear-groups "$@"; }
owner_of() { stat -c '%u:%g %a' "$1"; }
random_file() { head -c "$2" /dev/urandom >"$1"; }

# tvx_run_as WHO WHEN: SAVE in $WORLD/tvx as root or as the second user, umask 077.
tvx_run_as() {
  local who=$1 when=$2
  local -a prefix=()
  [ "$who" = sysop ] && prefix=(setpriv --reuid=$SYSOP_UID --regid=$SYSOP_UID --groups=$FTN_GID)
  OUT=$(cd "$WORLD/tvx" && timeout -k 5 60 "${prefix[@]}" bash -c 'umask 077; exec "$@"' - \
    env -i PATH="$PATH" HOME=/nonexistent TERM=dumb TZ=UTC LD_PRELOAD="$FAKETIME_LIB" \
    FAKETIME="@$when" FAKETIME_NO_CACHE=1 DONT_FAKE_MONOTONIC=1 "$TOLVANIX" SAVE </dev/null 2>&1)
  RC=$?
}

for who in root sysop; do
  before=$FAILURES
  shared_world
  N1="$WORLD/node1" N2="$WORLD/node2"
  port1=$(free_port) port2=$(free_port)
  binkd_config "$N1" 9:999/1 "$port1" "node 9:999/2@fidonet 127.0.0.1:$port2 secret"
  binkd_config "$N2" 9:999/2 "$port2" "node 9:999/1@fidonet 127.0.0.1:$port1 secret"
  start_binkd_server "$N2"
  mkdir -p "$WORLD/files" "$WORLD/save" "$WORLD/tvx"
  # binkd's side: its folders and its files belong to ftn, group-writable, without setgid,
  # so that only the program can give new files the folder's group.
  chown -R $FTN_UID:$FTN_GID "$N1" "$WORLD/save" "$WORLD/files"
  chmod 0770 "$N1/out" "$WORLD/save"
  chown $SYSOP_UID "$WORLD/tvx"
  for name in kept back new; do random_file "$WORLD/files/$name.zip" 3000; done
  chmod 0644 "$WORLD/files/"*.zip
  printf '%s\r\n' "ADDRESS 9:999/1" "SYSOP Test Sysop" "OUTBOUND $N1/out" "BACKUP $WORLD/save" \
    "NETMAIL $WORLD/netmail" "LOGFILE $WORLD/tvx/tolvanix.log" "LOGLEVEL 3" \
    "NODE 9:999/2 D=0123456 T=2200-0600 MS=030 MR=030 A=FLO" >"$WORLD/tvx/tolvanix.cfg"
  # Started as root, the program works as its configuration's owner: the root run keeps root
  # with a configuration of root's own.
  [ "$who" = sysop ] && chown $SYSOP_UID "$WORLD/tvx/tolvanix.cfg"
  # The night holds back.zip; the tosser (as ftn) then writes a new flow file with
  # kept.zip; the day gives back.zip back into that file, which the program replaces.
  ftn_flow() {  # line
    printf '%s\r\n' "$1" >"$N1/out/03e70002.flo"
    chown $FTN_UID:$FTN_GID "$N1/out/03e70002.flo"; chmod 0660 "$N1/out/03e70002.flo"
  }
  ftn_flow "$WORLD/files/back.zip"
  tvx_run_as "$who" "$NIGHT"
  expect_rc 0 "$who: SAVE holds the line back at night"
  check "$who: the flow file is gone with its only line" [ ! -e "$N1/out/03e70002.flo" ]
  ftn_flow "$WORLD/files/kept.zip"
  tvx_run_as "$who" "$DAY"
  expect_rc 0 "$who: SAVE gives the held line back"
  check "$who: the replaced flow file names the line given back" has_text "$N1/out/03e70002.flo" "back.zip"
  # Only root can keep another user's ownership; the group and the mode are always kept.
  kept_owner=$FTN_UID; [ "$who" = sysop ] && kept_owner=$SYSOP_UID
  check "$who: the replaced flow file keeps its group and mode ($(owner_of "$N1/out/03e70002.flo"))" \
    [ "$(owner_of "$N1/out/03e70002.flo")" = "$kept_owner:$FTN_GID 660" ]
  run_bounded 60 "$N1/session1.console" as_ftn binkd -p -P 9:999/2 "$N1/binkd.cfg"
  check "$who: binkd's first session ends well (rc $RC)" [ "$RC" -eq 0 ]
  check "$who: binkd sent the line that was in its flow file" same_file "$WORLD/files/kept.zip" "$N2/in/kept.zip"
  check "$who: binkd sent the line given back" same_file "$WORLD/files/back.zip" "$N2/in/back.zip"
  check "$who: binkd removed the flow file it sent all of" [ ! -e "$N1/out/03e70002.flo" ]

  # Then a line held back alone: the day's restore makes the flow file anew.
  ftn_flow "$WORLD/files/new.zip"
  tvx_run_as "$who" "$NIGHT"
  expect_rc 0 "$who: SAVE holds the new line back"
  tvx_run_as "$who" "$DAY"
  expect_rc 0 "$who: SAVE makes a new flow file"
  new_owner=$FTN_UID; [ "$who" = sysop ] && new_owner=$SYSOP_UID
  check "$who: the new flow file has the folder's group and mode 0660 ($(owner_of "$N1/out/03e70002.flo" 2>&1))" \
    [ "$(owner_of "$N1/out/03e70002.flo" 2>&1)" = "$new_owner:$FTN_GID 660" ]
  run_bounded 60 "$N1/session2.console" as_ftn binkd -p -P 9:999/2 "$N1/binkd.cfg"
  check "$who: binkd's second session ends well (rc $RC)" [ "$RC" -eq 0 ]
  check "$who: binkd sent the line of the new flow file" same_file "$WORLD/files/new.zip" "$N2/in/new.zip"
  check_not "$who: binkd could open every flow file" grep -q "cannot open" "$N1/binkd.log"
  [ "$FAILURES" -gt "$before" ] && { show_out; ls -ln "$N1/out"; show_file "$N1/binkd.log"; }
  stop_pid "$SERVER_PID"
done

finish
