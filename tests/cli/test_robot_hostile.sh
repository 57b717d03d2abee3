#!/usr/bin/env bash
# The robot against requests meant to hurt: a password value holding an end-of-file mark or a
# field of the NODE line, a password of one blank, and a run that answers many requests. The
# configuration must keep every line on every later run, no value may be planted in it, and
# every reply must carry a MSGID serial of its own.
source "$(dirname "$0")/lib.sh"

MSG="$SOURCE_DIR/tools/msgfile"
DAY="2026-12-22 15:00:00"  # a Tuesday: 2:2448/4001 (D=12345) is a node of today
sample() { fresh_world; cp -r "$SOURCE_DIR/examples/system/." "$WORLD/"; rm -f fido/netmail/*; }
request() {  # number subject line...
  local number=$1 subject=$2; shift 2
  python3 "$MSG" write "fido/netmail/$number.msg" "Moose Sysop" "DaveVad" "$subject" \
    2:2448/4001 2:2448/4000 0x0001 "$@"
}
node_lines() { grep -ac '^NODE ' "$1"; }

# --- %PWD with a Ctrl-Z: the file is not cut, on this run nor on the next ones ---
sample
request 2 MOOSE "$(printf '%%PWD AB\x1aCD')"
run_at "$DAY" "$TOLVANIX" MGR
expect_rc 10 "Ctrl-Z password: answered"
expect_file_has tolvanix.cfg "PWD=MOOSE" "Ctrl-Z password: the password stays"
[ "$(node_lines tolvanix.cfg)" -eq 5 ] && pass || fail "Ctrl-Z password: a NODE line is gone"
expect_file_has tolvanix.cfg "NODE 2:2448/4003.0 T=0800-1700 A=HLO" "Ctrl-Z password: last line kept"
for round in 3 4; do  # the sender then tries the cut password, and the right one
  request $round AB "%STATUS"
  request $((round + 10)) MOOSE "%STATUS"
  run_at "$DAY" "$TOLVANIX" MGR
  [ "$(node_lines tolvanix.cfg)" -eq 5 ] && pass || fail "round $round: tolvanix.cfg lost lines"
  [ "$(node_lines tolvanix.bak)" -eq 5 ] && pass || fail "round $round: tolvanix.bak lost lines"
  expect_exists fido/netmail/$round.msg "round $round: the request with the cut password stays"
done
expect_file_has fido/tolvanix.log "wrong password" "the refusals are logged"

# --- %PWD X D=5: no day list planted ---
sample
request 2 MOOSE "%PWD X D=5"
request 3 MOOSE "%PWD  D="
run_at "$DAY" "$TOLVANIX" MGR
expect_rc 10 "planted day list: answered"
expect_file_has tolvanix.cfg "NODE 2:2448/4001.0 D=12345 T=2200-0600 MS=030 MR=030 A=HLO PWD=MOOSE" \
  "planted day list: the line is as it was"
expect_file_lacks tolvanix.cfg "D=5" "planted day list: no D=5"

# --- a password of one blank is no password ---
sample
sed -i 's/^NODE 2:2448\/4001.0 \(.*\) PWD=MOOSE/NODE 2:2448\/4001.0 \1 PWD= /' tolvanix.cfg
request 2 " " "%PWD MINE"
run_at "$DAY" "$TOLVANIX" MGR
expect_rc 0 "blank password: not answered"
expect_exists fido/netmail/2.msg "blank password: the request stays"
expect_file_has fido/tolvanix.log "the node has no password for the robot" "blank password: logged"

# --- many requests: every MSGID serial its own ---
sample
for n in $(seq 2 31); do request "$n" MOOSE "%STATUS"; done
run_at "$DAY" "$TOLVANIX" MGR
expect_rc 10 "30 requests answered"
expect_out "DaveVad: 30 messages processed." "30 requests: count"
serials=$(for f in fido/netmail/*.msg; do tr '\r' '\n' <"$f" | grep -a $'^\x01MSGID:'; done)
[ "$(sort <<<"$serials" | uniq | wc -l)" -eq 30 ] && pass || fail "30 requests: MSGIDs repeat: $serials"
expect_exists tolvanix.mid "the serial is kept beside the configuration"
run_at "$DAY" "$TOLVANIX" STAT
stat_serial=$(for f in fido/netmail/*.msg; do tr '\r' '\n' <"$f" | grep -a $'^\x01MSGID:'; done | sort | uniq -d)
[ -z "$stat_serial" ] && pass || fail "a later run repeated a serial: $stat_serial"

finish
