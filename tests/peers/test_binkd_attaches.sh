#!/usr/bin/env bash
# TolVanix beside the mailer binkd: attaches held back inside a node's backup window do not
# leave with binkd's session, the mail bundle does; attaches given back outside the window
# reach the remote node byte for byte. Two binkd nodes on loopback: 9:999/1 is our system,
# the remote is 9:999/2 (or its point 9:999/2.1). Variants: host paths in the flow lines, DOS
# paths translated by binkd's ftrans, a DOS-form configuration beside host-path lines, a
# point. Also checks what binkd itself does with flow
# files (the facts the save pass relies on).
# Usage: test_binkd_attaches.sh TOLVANIX SOURCE_DIR
source "$(dirname "$0")/lib.sh"
require binkd python3 cmp

# make_nodes REMOTE [LINE...]: a world with our node (node1, 9:999/1) and the remote REMOTE
# (node2) as binkd nodes, the remote's server started; the lines are added to our node's
# binkd.cfg with @WORLD@ replaced by the world's folder. Sets N1, N2 and REMOTE.
make_nodes() {
  REMOTE=$1; shift
  fresh_world
  N1="$WORLD/node1"
  N2="$WORLD/node2"
  local port1 port2
  port1=$(free_port)
  port2=$(free_port)
  local -a extra=() line
  for line in "$@"; do extra+=("${line//@WORLD@/$WORLD}"); done
  binkd_config "$N1" 9:999/1 "$port1" "node $REMOTE@fidonet 127.0.0.1:$port2 secret" \
    "${extra[@]}"
  binkd_config "$N2" "$REMOTE" "$port2" "node 9:999/1@fidonet 127.0.0.1:$port1 secret" \
    "skip all 0 *.skp"
  start_binkd_server "$N2"
}

# tvx_config OUTBOUND BACKUP LOGFILE NODE-LINE: our configuration, in $WORLD/tvx.
tvx_config() {
  mkdir -p "$WORLD/tvx"
  printf '%s\r\n' "ADDRESS 9:999/1" "SYSOP Test Sysop" "OUTBOUND $1" "BACKUP $2" \
    "NETMAIL $WORLD/netmail" "LOGFILE $3" "LOGLEVEL 3" "$4" >"$WORLD/tvx/tolvanix.cfg"
}

random_file() { head -c "$2" /dev/urandom >"$1"; }

# ---- binkd's own handling of flow files ------------------------------------------------
# A sent line is marked with "~", a line whose file the remote skipped stays as it was,
# and the flow file stays while it holds an unsent line; a flow file in upper case is found.
make_nodes 9:999/2
mkdir -p "$WORLD/files"
random_file "$WORLD/files/sent.zip" 2000
random_file "$WORLD/files/later.skp" 1000
printf '%s\r\n' "$WORLD/files/sent.zip" "$WORLD/files/later.skp" >"$N1/out/03E70002.FLO"
binkd_session "$N1" 9:999/2
check "fact: binkd session with an upper-case flow file ends well (rc $RC)" [ "$RC" -eq 0 ]
check "fact: binkd finds a flow file named in upper case" \
  same_file "$WORLD/files/sent.zip" "$N2/in/sent.zip"
check "fact: binkd keeps a flow file with an unsent line" [ -f "$N1/out/03E70002.FLO" ]
sent_line="$WORLD/files/sent.zip"
check "fact: binkd marks a sent line by overwriting its first byte with ~" \
  has_line "$N1/out/03E70002.FLO" "~${sent_line:1}"
check "fact: binkd leaves a skipped line unmarked" \
  has_line "$N1/out/03E70002.FLO" "$WORLD/files/later.skp"
# The skip put the node on hold; lift the hold and drop the skipped line.
sed -i '/later.skp/d' "$N1/out/03E70002.FLO"
rm -f "$N1/out/03e70002.hld" "$N1/out/03e70002.dlo"
binkd_session "$N1" 9:999/2
check "fact: binkd deletes a flow file without unsent lines" [ ! -e "$N1/out/03E70002.FLO" ]
stop_pid "$SERVER_PID"
# Points: binkd looks in the lower-case point directory only.
make_nodes 9:999/2.1
mkdir -p "$WORLD/files" "$N1/out/03E70002.PNT"
random_file "$WORLD/files/upper.zip" 1500
printf '%s\r\n' "$WORLD/files/upper.zip" >"$N1/out/03E70002.PNT/00000001.FLO"
binkd_session "$N1" 9:999/2.1
check "fact: binkd ignores an upper-case point directory" [ ! -e "$N2/in/upper.zip" ]
mkdir -p "$N1/out/03e70002.pnt"
random_file "$WORLD/files/lower.zip" 1500
printf '%s\r\n' "$WORLD/files/lower.zip" >"$N1/out/03e70002.pnt/00000001.flo"
binkd_session "$N1" 9:999/2.1
check "fact: binkd sends from the lower-case point directory" \
  same_file "$WORLD/files/lower.zip" "$N2/in/lower.zip"
check "fact: binkd still ignores the upper-case point directory" [ ! -e "$N2/in/upper.zip" ]
[ "$FAILURES" -gt 0 ] && show_file "$SESSION_LOG"
stop_pid "$SERVER_PID"

# ---- the save pass and binkd, one variant at a time -------------------------------------
# scenario LABEL FLOW: the world is made (make_nodes, make_files, tvx_config); FLOW is our
# flow file's path below the outbound, LINES its lines. The backup list is found by the
# same path below the backup tree, in any letter case.
scenario() {
  local label=$1 copy_dir="$WORLD/expected" before=$FAILURES
  FLOW="$N1/out/$2"
  BACKUP_NAME="${2%.flo}.tmp"
  LOG="$WORLD/tolvanix.log"
  mkdir -p "$copy_dir"
  cp "$BUNDLE" "$copy_dir/bundle"
  printf '%s\r\n' "${LINES[@]}" >"$FLOW"

  # Inside the window: the attach lines go to the backup list, the bundle line stays.
  run_tvx_at "$NIGHT" "$WORLD/tvx" SAVE
  expect_rc 0 "$label: SAVE inside the window"
  BACKUP_LIST=$(find "$WORLD/save" -type f -ipath "*/$BACKUP_NAME" | head -n 1)
  check "$label: SAVE inside the window shows Saving on the screen" out_has "Saving "
  check "$label: the log has the Saving line" has_text "$LOG" "Saving ${LINES[1]}"
  check "$label: the backup list $BACKUP_NAME exists" [ -n "$BACKUP_LIST" ]
  check "$label: backup list holds the first attach line, in its own case" \
    has_text "$BACKUP_LIST" "${LINES[1]}"
  check "$label: backup list holds the second attach line" has_text "$BACKUP_LIST" "${LINES[2]}"
  check_not "$label: backup list does not hold the bundle" has_text "$BACKUP_LIST" "${LINES[0]}"
  check "$label: the flow file keeps the bundle line" has_text "$FLOW" "${LINES[0]}"
  check_not "$label: the flow file no longer names the attach" has_text "$FLOW" "${LINES[1]}"
  [ "$FAILURES" -gt "$before" ] && { show_out; show_file "$FLOW"; show_file "$BACKUP_LIST"; show_file "$LOG"; }

  binkd_session "$N1" "$REMOTE"
  check "$label: first session ends well (rc $RC)" [ "$RC" -eq 0 ]
  check "$label: the bundle arrives" same_file "$copy_dir/bundle" "$N2/in/$(basename "$BUNDLE")"
  check "$label: the first attach does not arrive" [ ! -e "$N2/in/$(basename "$ATTACH1")" ]
  check "$label: the second attach does not arrive" [ ! -e "$N2/in/$(basename "$ATTACH2")" ]
  check "$label: binkd removed the flow file with its bundle sent" [ ! -e "$FLOW" ]

  # Outside the window: the attach lines come back into the flow file and leave with binkd.
  run_tvx_at "$DAY" "$WORLD/tvx" SAVE
  expect_rc 0 "$label: SAVE outside the window"
  check "$label: SAVE outside the window shows Restoring on the screen" out_has "Restoring "
  check "$label: the log has the Restoring line" has_text "$LOG" "Restoring ${LINES[1]}"
  check "$label: the restored flow file names the first attach" has_text "$FLOW" "${LINES[1]}"
  check "$label: the restored flow file names the second attach" has_text "$FLOW" "${LINES[2]}"
  check "$label: the backup list is gone" [ ! -e "$BACKUP_LIST" ]
  [ "$FAILURES" -gt "$before" ] && { show_out; show_file "$FLOW"; show_file "$LOG"; }

  binkd_session "$N1" "$REMOTE"
  check "$label: second session ends well (rc $RC)" [ "$RC" -eq 0 ]
  check "$label: the first attach arrives byte for byte" \
    same_file "$ATTACH1" "$N2/in/$(basename "$ATTACH1")"
  check "$label: the second attach arrives byte for byte" \
    same_file "$ATTACH2" "$N2/in/$(basename "$ATTACH2")"
  check "$label: binkd removed the flow file once all was sent" [ ! -e "$FLOW" ]
  [ "$FAILURES" -gt "$before" ] && { show_file "$SESSION_LOG"; ls -lR "$N1/out" "$N2/in"; }
  stop_pid "$SERVER_PID"
}

# make_files BUNDLE ATTACH1 ATTACH2: a mail bundle of that name in our outbound and two
# attaches in the world's files folder, random bytes each. Sets BUNDLE, ATTACH1, ATTACH2 and
# the flow lines LINES in host form.
make_files() {
  mkdir -p "$WORLD/files"
  BUNDLE="$N1/out/$1"
  ATTACH1="$WORLD/files/$2"
  ATTACH2="$WORLD/files/$3"
  random_file "$BUNDLE" 700
  random_file "$ATTACH1" 3000
  random_file "$ATTACH2" 70000
  LINES=("^$BUNDLE" "$ATTACH1" "$ATTACH2")
}
NODE_LINE="D=0123456 T=2200-0600 MS=030 MR=030 A=FLO PWD=SECRET"

# Variant 1: host paths in the configuration and in the flow lines.
make_nodes 9:999/2
make_files 0000fff1.mo0 a.zip Big.Zip
tvx_config "$N1/out" "$WORLD/save" "$WORLD/tolvanix.log" "NODE 9:999/2 $NODE_LINE"
scenario "host paths" 03e70002.flo

# Variant 2: DOS paths (drive C: is the world), translated by binkd's ftrans.
make_nodes 9:999/2 'ftrans "C:\\FILES\\" "@WORLD@/files/"' \
  'ftrans "C:\\NODE1\\OUT\\" "@WORLD@/node1/out/"' 'ftrans "\\" "/"'
make_files 0000FFF1.MO0 X.ZIP Y.ZIP
LINES=('^C:\NODE1\OUT\0000FFF1.MO0' 'C:\FILES\X.ZIP' 'C:\FILES\Y.ZIP')
tvx_config 'C:\NODE1\OUT' 'C:\SAVE' 'C:\TOLVANIX.LOG' "NODE 9:999/2 $NODE_LINE"
scenario "DOS paths" 03e70002.flo

# Variant 4: a DOS-form configuration beside flow lines in host form, as binkd and crashmail
# on the host write them: the bundle's line is told by the folder its path names.
make_nodes 9:999/2
make_files 0000fff3.we0 h1.zip h2.zip
tvx_config 'C:\NODE1\OUT' 'C:\SAVE' 'C:\TOLVANIX.LOG' "NODE 9:999/2 $NODE_LINE"
scenario "DOS configuration, host-path lines" 03e70002.flo

# Variant 3: the point 9:999/2.1, whose files lie in the lower-case point directory.
make_nodes 9:999/2.1
mkdir -p "$N1/out/03e70002.pnt"
make_files 0000fff2.tu1 p1.zip p2.zip
tvx_config "$N1/out" "$WORLD/save" "$WORLD/tolvanix.log" "NODE 9:999/2.1 $NODE_LINE"
scenario "point" 03e70002.pnt/00000001.flo

finish
