#!/usr/bin/env bash
# SAVE as a sysop runs it: a night inside the node's window holds the attaches back, the next
# noon gives them back; bundles stay, limits hold, TIC files travel, the point and the node of
# another zone use their own folders; the clock is set with libfaketime.
source "$(dirname "$0")/lib.sh"

fresh_world
crlf "ADDRESS 2:242/1" "OUTBOUND C:\\FD\\OUT" "BACKUP C:\\SAVE" "LOGFILE C:\\TVX.LOG" \
     "LOGLEVEL 3" \
     "NODE 2:242/10 D=0123456 T=2200-0600 MS=001 MR=030 A=HLO" \
     "NODE 2:242/10.5 D=0123456 T=2200-0600 MS=030 MR=030 A=FLO" \
     "NODE 1:100/200 D=0123456 T=0800-0800 MS=030 MR=030 A=CLO" >tolvanix.cfg
mkdir -p fd/out/00f2000a.pnt fd/out.001 files save/fd/out.001
head -c 600000 /dev/zero >files/big.zip
head -c 500000 /dev/zero >files/small.zip
head -c 1000 /dev/zero >files/point.zip
head -c 2000 /dev/zero >files/back.zip
printf 'Area TEST\r\nFile BIG.ZIP\r\n' >files/ab000001.tic
head -c 300 /dev/zero >fd/out/00f2000a.pkt
crlf '^C:\FD\OUT\00F2000A.PKT' '^C:\FILES\BIG.ZIP' '^C:\FILES\AB000001.TIC' '^C:\FILES\SMALL.ZIP' \
  >fd/out/00f2000a.flo
crlf '^C:\FILES\POINT.ZIP' >fd/out/00f2000a.pnt/00000005.flo
crlf '^C:\FILES\BACK.ZIP' >save/fd/out.001/006400c8.tmp

# --- 23:00: inside the window of both 2:242/10 nodes ---
run_at "2026-03-05 23:00:00" "$TOLVANIX" SAVE
expect_rc 0 "night save"
expect_out "Processing node 2:242/10.0 (backup time 2200-0600)" "night: node line"
expect_out "Saving ^C:\\FILES\\BIG.ZIP" "night: big.zip saved"
expect_out "Saving ^C:\\FILES\\AB000001.TIC" "night: TIC line follows its file"
expect_out "Restoring ^C:\\FILES\\BACK.ZIP" "night: other zone restored"
expect_file_has save/fd/out/00f2000a.tmp '^C:\FILES\BIG.ZIP' "night: backup list"
expect_file_lacks save/fd/out/00f2000a.tmp 'SMALL.ZIP' "night: limit of 1 unit"
expect_file_has fd/out/00f2000a.flo '^C:\FD\OUT\00F2000A.PKT' "night: bundle stays"
expect_file_has fd/out/00f2000a.flo '^C:\FILES\SMALL.ZIP' "night: small.zip stays"
expect_file_lacks fd/out/00f2000a.flo 'BIG.ZIP' "night: big.zip left the flow file"
expect_file_has save/fd/out/00f2000a.pnt/00000005.tmp '^C:\FILES\POINT.ZIP' "night: point saved"
expect_missing fd/out/00f2000a.pnt/00000005.flo "night: the point's flow file is gone"
expect_file_has fd/out.001/006400c8.clo '^C:\FILES\BACK.ZIP' "night: zone 1 restored"
expect_exists save/tic/2.242.10.0/ab000001.tic "night: TIC file in the node's TIC folder"
expect_missing files/ab000001.tic "night: TIC file moved"
expect_file_has tvx.log "Backup >= 1, skipping ^C:\\FILES\\SMALL.ZIP" "night: limit logged"
if ls fd/out | grep -qi '\.bsy$'; then fail "night: busy flag left behind"; else pass; fi

# --- a busy node is left alone ---
: >fd/out/00f2000a.bsy
cp fd/out/00f2000a.flo /tmp/tvx-before.$$
run_at "2026-03-05 23:30:00" "$TOLVANIX" SAVE
expect_out "Busy flag 00F2000A found, skipping node 2:242/10.0" "busy node"
expect_exists fd/out/00f2000a.bsy "busy flag stays"
cmp -s fd/out/00f2000a.flo /tmp/tvx-before.$$ && pass || fail "busy node's flow file changed"
rm -f fd/out/00f2000a.bsy /tmp/tvx-before.$$

# --- 12:00 the next day: outside the window, everything comes back ---
run_at "2026-03-06 12:00:00" "$TOLVANIX" SAVE
expect_rc 0 "noon restore"
expect_out "Restoring ^C:\\FILES\\BIG.ZIP" "noon: big.zip restored"
expect_file_has fd/out/00f2000a.hlo '^C:\FILES\BIG.ZIP' "noon: into the node's own flow type"
expect_file_has fd/out/00f2000a.hlo '^C:\FILES\AB000001.TIC' "noon: TIC line back"
expect_file_has fd/out/00f2000a.pnt/00000005.flo '^C:\FILES\POINT.ZIP' "noon: point restored"
expect_exists files/ab000001.tic "noon: TIC file back"
expect_missing save/fd/out/00f2000a.tmp "noon: backup list emptied"

# --- a run with nothing to move says so ---
run_at "2026-03-06 12:10:00" "$TOLVANIX" SAVE
expect_file_has tvx.log "% " "nothing to do"
tail -4 tvx.log | grep -q "Nothing to do !" && pass || fail "last run logged no 'Nothing to do !'"

# --- a DOS-form OUTBOUND, bundles named by host paths (as a mailer on the host writes them) ---
if posix_only "host paths of this file system in flow lines"; then
  fresh_world
  crlf "ADDRESS 2:242/1" "OUTBOUND C:\\FD\\OUT" "BACKUP C:\\SAVE" "LOGFILE C:\\TVX.LOG" \
       "STATIST C:\\TVX.STA" "NODE 2:242/10 D=0123456 T=2200-0600 MS=030 MR=030 A=HLO" >tolvanix.cfg
  mkdir -p fd/out files save
  head -c 3000 /dev/zero >fd/out/00f2000a.pkt
  head -c 2000 /dev/zero >files/big.zip
  printf '^%s\n^%s\n' "$WORLD/fd/out/00f2000a.pkt" "$WORLD/files/big.zip" >fd/out/00f2000a.hlo
  run "$TOLVANIX" --check
  expect_rc 3 "host-path bundle: --check"
  expect_out "! flow file C:\\FD\\OUT\\00f2000a.hlo names $WORLD/fd/out/00f2000a.pkt of the outbound, which OUTBOUND writes C:\\FD\\OUT" \
    "host-path bundle: --check tells the two forms"
  run_at "2026-03-05 23:00:00" "$TOLVANIX" SAVE STAT
  expect_rc 0 "host-path bundle: night save"
  expect_file_has fd/out/00f2000a.hlo "^$WORLD/fd/out/00f2000a.pkt" "host-path bundle stays"
  expect_file_lacks fd/out/00f2000a.hlo "big.zip" "host-path attach held back"
  expect_file_has save/fd/out/00f2000a.tmp "^$WORLD/files/big.zip" "host-path attach in the list"
  # The statistics count the held attach (2000 bytes), not the bundle.
  expect_file_has tvx.sta "2000" "host-path bundle: statistics"
  expect_file_lacks tvx.sta "3000" "host-path bundle: statistics count no bundle"
fi

# --- held files that no node gives back: --check names them, SAVE logs them once a day ---
fresh_world
crlf "ADDRESS 2:242/1" "OUTBOUND C:\\FD\\OUT" "BACKUP C:\\SAVE" "LOGFILE C:\\TVX.LOG" \
     "LOGLEVEL 1" "NODE 2:242/10 D=0123456 T=2200-0600 MS=030 MR=030 A=HLO" \
     "NODE 2:242/11 D=0 T=2200-0600 MS=030 MR=030 A=HLO" >tolvanix.cfg
mkdir -p fd/out save/fd/out save/fd/old/00f2000a.pnt save/tic/2.242.10.0 save/tic/2.242.11.0 \
  save/tic/2.242.99.0 save/tic/2.242.98.0
crlf '^C:\FILES\A.ZIP' >save/fd/out/00f2000a.tmp      # node 10's own list
crlf '^C:\FILES\B.ZIP' >save/fd/out/00f2000b.tmp      # node 11's, of Sundays only
crlf '^C:\FILES\C.ZIP' >save/fd/old/00f2000a.tmp      # the mirror of an outbound moved since
crlf '^C:\FILES\D.ZIP' >save/fd/old/00f2000a.pnt/00000001.tmp
: >save/fd/out/00f2000c.jnl                           # a journal of a node taken out
: >save/tic/2.242.10.0/a.tic
: >save/tic/2.242.99.0/x.tic                          # held TIC file of a node taken out
while IFS='|' read -r what path; do
  expected="! $what $path belongs to no NODE line with this OUTBOUND and BACKUP"
  run_at "2026-03-05 12:00:00" "$TOLVANIX" --check
  expect_rc 3 "orphan $path: --check"
  expect_out "$expected" "orphan $path: --check names it"
done <<'CASES'
backup list|C:\SAVE\fd\old\00f2000a.tmp
backup list|C:\SAVE\fd\old\00f2000a.pnt\00000001.tmp
move journal|C:\SAVE\fd\out\00f2000c.jnl
TIC folder|C:\SAVE\TIC\2.242.99.0
CASES
expect_no_out "00f2000b.tmp" "a node of another day owns its list"
expect_no_out "2.242.10.0" "a node's own TIC folder"
expect_no_out "2.242.98.0" "an empty TIC folder holds nothing"
run_at "2026-03-05 12:00:00" "$TOLVANIX" SAVE
run_at "2026-03-05 12:05:00" "$TOLVANIX" SAVE
[ "$(grep -c 'belongs to no NODE line' tvx.log)" = 4 ] && pass ||
  fail "orphans: not logged once for the day: $(cat tvx.log)"
run_at "2026-03-06 12:00:00" "$TOLVANIX" SAVE
[ "$(grep -c '^! .*belongs to no NODE line' tvx.log)" = 8 ] && pass ||
  fail "orphans: not logged again the next day: $(cat tvx.log)"
expect_exists save/fd/old/00f2000a.tmp "an orphan is only told, never touched"

finish
