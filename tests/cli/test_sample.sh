#!/usr/bin/env bash
# The bundled sample system: MGR answers its waiting request, STAT writes the statistics file
# and netmail, and the README's main command (SAVE MGR STAT) runs on a fresh copy.
source "$(dirname "$0")/lib.sh"

sample() { fresh_world; cp -r "$SOURCE_DIR/examples/system/." "$WORLD/"; }
msg_field() {  # file offset length: a NUL-ended header text
  dd if="$1" bs=1 skip="$2" count="$3" 2>/dev/null | tr -d '\0'
}

# --- MGR: the request is answered, deleted, and the configuration rewritten ---
sample
run_at "2026-12-22 15:00:00" "$TOLVANIX" MGR
expect_rc 10 "MGR on the sample"
expect_out "Processing DaveVad request from 2:2448/4000.7" "MGR screen"
expect_out "DaveVad: 1 messages processed." "MGR count"
# The reply is saved first, under the next number; only then is the request deleted.
reply=fido/netmail/3.msg
[ ! -e fido/netmail/2.msg ] && pass || fail "the answered request was not deleted"
[ "$(msg_field $reply 0 36)" = "DaveVad" ] && pass || fail "the reply is not from DaveVad"
[ "$(msg_field $reply 36 36)" = "Anna Punkt" ] && pass || fail "reply addressed to '$(msg_field $reply 36 36)'"
[ "$(msg_field $reply 72 72)" = "Tolvanix change requests" ] && pass || fail "reply subject"
expect_file_has $reply "New backup time : from 2200 until 0400." "reply: time block"
expect_file_has $reply "Setup for 2:2448/4000.7" "reply: status block"
expect_file_has $reply "%MAXSAVE nnn" "reply: help text"
expect_file_has $reply "--- Tolvanix+" "reply: tear line"
expect_file_has tolvanix.cfg "NODE 2:2448/4000.7 D=0123456 T=2200-0400 MS=010 MR=010 A=FLO PWD=POINT7" \
  "configuration rewritten with the day list kept"
expect_file_has tolvanix.cfg "; ---- Nodes" "comments kept"
expect_file_has tolvanix.cfg "NODE 1:105/42.0 D=135 T=2000-0800" "other days' node kept"
expect_file_has tolvanix.bak "T=2300-0500" "previous configuration kept"
run_at "2026-12-22 15:10:00" "$TOLVANIX" MGR
expect_rc 0 "second MGR: the reply is no request"

# --- STAT: the table to the file and as a netmail ---
sample
run_at "2026-12-22 15:00:00" "$TOLVANIX" STAT
expect_rc 0 "STAT on the sample"
expect_exists fido/tolvstat.356 "statistics file with the day as extension"
expect_file_has fido/tolvstat.356 " 2:2448/4001.0     2200-0600      48000 (030)     230000 (030)      278000" "row"
expect_file_has fido/tolvstat.356 " Megabytes" "megabytes line"
stat_mail=$(ls fido/netmail | grep -v '^2.msg$' | head -1)
[ -n "$stat_mail" ] && [ "$(msg_field fido/netmail/$stat_mail 36 36)" = "Vasko Bobo" ] && pass \
  || fail "no statistics netmail to the sysop ($stat_mail)"
expect_file_has fido/tolvanix.log "Creating C:\\FIDO\\NETMAIL\\3.MSG" "Creating line"

# --- the README's main command ---
sample
run_at "2026-12-22 15:00:00" "$TOLVANIX" SAVE MGR STAT
expect_rc 10 "SAVE MGR STAT"
expect_out "Saving C:\\FILES\\NODELIST.Z52" "save on the sample"
expect_out "Restoring ^C:\\FILES\\WEEKLY.ZIP" "restore on the sample"
expect_out "Mäh !" "sign-off"

# --- a day of the sample: the files on disk, names in their letter case, on every host ---
# What the passes move and write (the outbound, the backup tree, the TIC files) with its size
# in bytes (CR LF lines); the other files by name. The Windows build must leave this same tree.
tree() {
  find . -mindepth 1 \( -type d -printf '%p/\n' \) -o \( -type f -printf '%p %s\n' \) | sort |
    awk '$1 ~ /^\.\/(fido\/(outbound[^\/]*|save|ticout)|files)\// { print; next } { print $1 }'
}
expect_tree() {  # label; the expected tree on stdin
  local expected got
  expected=$(cat) got=$(tree)
  [ "$got" = "$expected" ] && pass || fail "$1: the files on disk: $(diff <(echo "$expected") <(echo "$got"))"
}
sample
run_at "2026-12-22 15:00:00" "$TOLVANIX" SAVE MGR STAT
expect_tree "the afternoon" <<'TREE'
./fido/
./fido/netmail/
./fido/netmail/3.msg
./fido/netmail/4.msg
./fido/outbound.001/
./fido/outbound.001/0069002a.dlo 57
./fido/outbound.001/0069002a.we0 900
./fido/outbound/
./fido/outbound/09900fa0.pnt/
./fido/outbound/09900fa0.pnt/00000007.flo 22
./fido/outbound/09900fa1.flo 55
./fido/outbound/09900fa1.hlo 22
./fido/outbound/09900fa1.tu1 1800
./fido/outbound/09900fa2.clo 54
./fido/outbound/09900fa2.sa0 1200
./fido/outbound/09900fa3.hlo 32
./fido/outbound/09900fa3.tu0 2300
./fido/save/
./fido/save/fido/
./fido/save/fido/outbound/
./fido/save/fido/outbound/09900fa0.pnt/
./fido/save/fido/outbound/09900fa3.tmp 80
./fido/save/tic/
./fido/save/tic/2.2448.4003.0/
./fido/save/tic/2.2448.4003.0/tv000001.tic 134
./fido/ticout/
./fido/tolvanix.log
./fido/tolvstat.356
./files/
./files/fixes/
./files/fixes/patch.zip 12500
./files/nodelist.z52 48000
./files/points.zip 7000
./files/weekly.zip 230000
./files/zone1.zip 64000
./tolvanix.bak
./tolvanix.cfg
./tolvanix.hlp
./tolvanix.lck
./tolvanix.mid
./tolvanix.orp
TREE
run_at "2026-12-22 23:00:00" "$TOLVANIX" SAVE MGR STAT
expect_tree "the night" <<'TREE'
./fido/
./fido/netmail/
./fido/netmail/3.msg
./fido/netmail/4.msg
./fido/netmail/5.msg
./fido/outbound.001/
./fido/outbound.001/0069002a.dlo 57
./fido/outbound.001/0069002a.we0 900
./fido/outbound/
./fido/outbound/09900fa0.pnt/
./fido/outbound/09900fa1.flo 32
./fido/outbound/09900fa1.tu1 1800
./fido/outbound/09900fa2.clo 54
./fido/outbound/09900fa2.sa0 1200
./fido/outbound/09900fa3.hlo 112
./fido/outbound/09900fa3.tu0 2300
./fido/save/
./fido/save/fido/
./fido/save/fido/outbound/
./fido/save/fido/outbound/09900fa0.pnt/
./fido/save/fido/outbound/09900fa0.pnt/00000007.tmp 22
./fido/save/fido/outbound/09900fa1.tmp 45
./fido/save/tic/
./fido/save/tic/2.2448.4003.0/
./fido/ticout/
./fido/ticout/tv000001.tic 134
./fido/tolvanix.log
./fido/tolvstat.356
./files/
./files/fixes/
./files/fixes/patch.zip 12500
./files/nodelist.z52 48000
./files/points.zip 7000
./files/weekly.zip 230000
./files/zone1.zip 64000
./tolvanix.bak
./tolvanix.cfg
./tolvanix.hlp
./tolvanix.lck
./tolvanix.mid
./tolvanix.orp
TREE

finish
