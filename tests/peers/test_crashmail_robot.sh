#!/usr/bin/env bash
# TolVanix beside the tosser crashmail: a DaveVad request written with crashwrite and tossed
# by crashmail into the *.MSG netmail area is answered by `tolvanix MGR`, and crashmail packs
# the answer into a packet for the requesting point, decoded here (pktdump.py). Also checks
# which stored messages crashmail exports and how it writes the ones it tosses (the facts
# the message library relies on).
# Usage: test_crashmail_robot.sh TOLVANIX SOURCE_DIR
source "$(dirname "$0")/lib.sh"
require crashmail crashwrite python3

msg() { python3 "$SOURCE_DIR/tools/msgfile" "$@"; }
pkt() { python3 "$PEERS_DIR/pktdump.py" "$@"; }

# crashmail_world: a fresh world with crashmail.prefs for the system 9:9990/0 and its point
# 9:9990/55.1; netmail area $WORLD/netmail, outbound $WORLD/out.
crashmail_world() {
  fresh_world
  mkdir -p "$WORLD"/{in,out,tmp,pkt,create,netmail,bad,request,tvx}
  cat >"$WORLD/crashmail.prefs" <<EOF
SYSOP "Test Sysop"
LOGFILE "$WORLD/crashmail.log"
LOGLEVEL 6
DUPEFILE "$WORLD/crashmail.dupes" 200
STATSFILE "$WORLD/crashmail.stats"
INBOUND "$WORLD/in"
OUTBOUND "$WORLD/out"
TEMPDIR "$WORLD/tmp"
CREATEPKTDIR "$WORLD/create"
PACKETDIR "$WORLD/pkt"
AKA 9:9990/0
NODE 9:9990/55.1 "" ""
ROUTE "*:*/*.*" "*:*/*.*" 9:9990/0
NETMAIL "NETMAIL" 9:9990/0 MSG "$WORLD/netmail"
AREA "BAD" 9:9990/0 MSG "$WORLD/bad"
EOF
}
crashmail_run() {  # WORDS...: one crashmail run, bounded
  run_bounded 60 "$WORLD/crashmail$((++CRASH_RUNS)).console" \
    crashmail SETTINGS "$WORLD/crashmail.prefs" "$@"
  CRASH_LOG="$WORLD/crashmail$CRASH_RUNS.console"
}
CRASH_RUNS=0
# point_packet: the packet that crashmail made for 9:9990/55.1, found in any letter case.
point_packet() { find "$WORLD/out" -type f -iname '*.out' | head -n 1; }
listing_has() { grep -qxF -- "$2" <<<"$1"; }  # listing, whole line

# ---- crashmail's export rule -------------------------------------------------------------
# Only lower-case N.msg with Local set and Sent clear is exported, never 1.msg.
crashmail_world
to_point=(9:9990/0 9:9990/55.1)
kludges=("^AINTL 9:9990/55 9:9990/0" "^ATOPT 1")
msg write "$WORLD/netmail/1.msg" Sysop "Joe Point" "fact one" "${to_point[@]}" 0x0101 "${kludges[@]}" x
msg write "$WORLD/netmail/3.MSG" Sysop "Joe Point" "fact upper" "${to_point[@]}" 0x0101 "${kludges[@]}" x
msg write "$WORLD/netmail/4.msg" Sysop "Joe Point" "fact not local" "${to_point[@]}" 0x0001 "${kludges[@]}" x
msg write "$WORLD/netmail/5.msg" Sysop "Joe Point" "fact sent" "${to_point[@]}" 0x0109 "${kludges[@]}" x
msg write "$WORLD/netmail/6.msg" Sysop "Joe Point" "fact exported" "${to_point[@]}" 0x0101 "${kludges[@]}" x
crashmail_run SCAN
packet=$(point_packet)
listing=""
[ -n "$packet" ] && listing=$(pkt "$packet")
check "fact: crashmail exports a lower-case N.msg with Local set and Sent clear" \
  listing_has "$listing" "subject: fact exported"
check_not "fact: crashmail never exports 1.msg" listing_has "$listing" "subject: fact one"
check_not "fact: crashmail does not export an upper-case N.MSG" listing_has "$listing" "subject: fact upper"
check_not "fact: crashmail does not export a message without Local" \
  listing_has "$listing" "subject: fact not local"
check_not "fact: crashmail does not export a message with Sent" listing_has "$listing" "subject: fact sent"
[ "$FAILURES" -gt 0 ] && { printf '%s\n' "$listing"; show_file "$CRASH_LOG"; }

# ---- the request, tossed by crashmail ------------------------------------------------------
crashmail_world
before=$FAILURES
printf '%s\n' "%STATUS" "%TIME 2300-0500" >"$WORLD/request.txt"
run_bounded 30 "$WORLD/crashwrite.console" crashwrite DIR "$WORLD/request" FROMNAME "Joe Point" \
  FROMADDR 9:9990/55.1 TONAME DAVEVAD TOADDR 9:9990/0 SUBJECT moose TEXT "$WORLD/request.txt"
check "crashwrite made the request packet (rc $RC)" [ "$RC" -eq 0 ]
crashmail_run TOSSDIR "$WORLD/request" NOSECURITY
check "crashmail tossed the request (rc $RC)" [ "$RC" -eq 0 ]
area=$(ls "$WORLD/netmail")
check "fact: crashmail writes the first message of an empty area as 2.msg (area: $area)" \
  [ "$area" = "2.msg" ]
request=$(msg show "$WORLD/netmail/2.msg" 2>/dev/null)
check "the tossed request is addressed to DAVEVAD" listing_has "$request" "to: DAVEVAD"
check "fact: crashmail sets Sent on a tossed message, not Local nor Received" \
  listing_has "$request" "attr: Private Sent"
[ "$FAILURES" -gt "$before" ] && { printf '%s\n' "$request"; show_file "$CRASH_LOG"; }

# ---- tolvanix MGR answers it ---------------------------------------------------------------
before=$FAILURES
printf '%s\r\n' "; peer test" "ADDRESS 9:9990/0" "SYSOP Test Sysop" "NETMAIL $WORLD/netmail" \
  "OUTBOUND $WORLD/out" "BACKUP $WORLD/save" "LOGFILE $WORLD/tolvanix.log" "LOGLEVEL 3" \
  "NODE 9:9990/55.1 D=0123456 T=2200-0600 MS=030 MR=030 A=HLO PWD=MOOSE" \
  >"$WORLD/tvx/tolvanix.cfg"
run_tvx_at "$DAY" "$WORLD/tvx" MGR
expect_rc 10 "MGR answers the request"
check "MGR reports one request" out_has "DaveVad: 1 messages processed."
check "the log has the request" log_has '*' "Processing DaveVad request from 9:9990/55.1" \
  "$WORLD/tolvanix.log"
check "the configuration was rewritten with the new window" \
  has_text "$WORLD/tvx/tolvanix.cfg" "NODE 9:9990/55.1 D=0123456 T=2300-0500 MS=030 MR=030 A=HLO PWD=MOOSE"
check "the previous configuration is kept as tolvanix.bak" \
  [ -n "$(find "$WORLD/tvx" -maxdepth 1 -iname tolvanix.bak)" ]
replies=()
for file in "$WORLD"/netmail/*; do
  [ -f "$file" ] || continue
  shown=$(msg show "$file")
  if listing_has "$shown" "to: DAVEVAD"; then fail "the request $(basename "$file") is still there"; fi
  listing_has "$shown" "from: DaveVad" && replies+=("$file")
done
check "there is exactly one reply (${#replies[@]})" [ "${#replies[@]}" -eq 1 ]
reply=${replies[0]:-}
name=$(basename "$reply")
check "the reply is named N.msg in lower case ($name)" grep -qxE '[0-9]+\.msg' <<<"$name"
check "the reply is not numbered 1 ($name)" [ "$name" != "1.msg" ]
shown=$(msg show "$reply" 2>/dev/null)
check "the reply carries Local and Kill/Sent, Sent clear" listing_has "$shown" "attr: Private KillSent Local"
[ "$FAILURES" -gt "$before" ] && { show_out; printf '%s\n' "$shown"; show_file "$WORLD/tolvanix.log"; }

# ---- crashmail carries the answer out -----------------------------------------------------
before=$FAILURES
crashmail_run SCAN
check "crashmail scanned the area (rc $RC)" [ "$RC" -eq 0 ]
packet=$(point_packet)
check "crashmail made a packet for 9:9990/55.1 in the lower-case point folder" \
  [ "${packet#"$WORLD"/out/}" = "27060037.pnt/00000001.out" ]
listing=""
[ -n "$packet" ] && listing=$(pkt "$packet")
check "the packet is well formed" pkt "$packet" >/dev/null
check "the packet goes from 9:9990/0 to 9:9990/55.1" \
  listing_has "$listing" "packet: from 9:9990/0.0 to 9:9990/55.1"
check "the packet holds one message" [ "$(grep -c '^message ' <<<"$listing")" -eq 1 ]
for line in "from: DaveVad" "to: Joe Point" "subject: Tolvanix change requests" \
            "orig: 9990/0" "dest: 9990/55" \
            "line: ^ATOPT 1" "line: ^AINTL 9:9990/55 9:9990/0" "line: ^APID: Tolvanix V0.26 DOS" \
            "line: Changing backup time" "line: ====================" \
            "line: Old backup time : from 2200 until 0600." \
            "line: New backup time : from 2300 until 0500." \
            "line: Setup for 9:9990/55.1" "line: =====================" \
            "line: Backup      : from 2300 until 0500." "line: MaxSave     : 030" \
            "line: MaxRestore  : 030" "line: Attach-Type : HLO" "line: Password    : MOOSE" \
            "line: --- Tolvanix+"; do
  check "the packed reply has '$line'" listing_has "$listing" "$line"
done
check "the packed reply has its MSGID line" grep -qE '^line: \^AMSGID: 9:9990/0\.0 [0-9a-f]{8}$' <<<"$listing"
# The body in order: kludges, the backup time block, then the status block, then the tear line.
order=$(grep -nE '^line: (\^ATOPT|\^AINTL|\^AMSGID|\^APID|Changing backup time|Setup for|--- Tolvanix\+)' \
        <<<"$listing" | cut -d: -f3- | cut -c2-)
expected_order=$'^ATOPT 1\n^AINTL 9:9990/55 9:9990/0\n^AMSGID\n^APID\nChanging backup time\nSetup for 9:9990/55.1\n--- Tolvanix+'
check "the reply's parts stand in their order" \
  [ "$(sed -E 's/^(\^AMSGID|\^APID).*/\1/' <<<"$order")" = "$expected_order" ]
shown=$(msg show "$reply" 2>/dev/null)
check "crashmail marked the exported reply Sent" grep -qE '^attr: .*Sent' <<<"$shown"
[ "$FAILURES" -gt "$before" ] && { printf '%s\n' "$listing"; show_file "$CRASH_LOG"; }

finish
