#!/usr/bin/env bash
# SAVE on the edges a sysop meets: bytes that are no line end (Ctrl-Z) and lines the mailer
# has sent already, TIC files of one name held for two nodes, and the failures that must be
# told (no outbound, a backup tree that takes no file): one line on standard error naming the
# path and the reason, exit code 3, and no line lost.
source "$(dirname "$0")/lib.sh"

ERR=$(mktemp) || exit 1
trap 'rm -f "$ERR"; remove_worlds' EXIT
expect_err() {  # text, label
  if grep -qF -- "$1" "$ERR"; then pass; else fail "$2: stderr lacks '$1': $(cat "$ERR")"; fi
}
config() {  # extra lines
  crlf "ADDRESS 2:242/1" "OUTBOUND C:\\FD\\OUT" "BACKUP C:\\SAVE" "LOGFILE C:\\TVX.LOG" \
       "LOGLEVEL 3" "NODE 2:242/10 T=2200-0600 MS=030 MR=030 A=FLO" \
       "NODE 2:242/10.5 T=2200-0600 MS=030 MR=030 A=FLO" "$@" >tolvanix.cfg
}

# --- every byte of every line, and the sent lines, stay ---
fresh_world
config
mkdir -p fd/out/00f2000a.pnt files/a files/b
printf '^C:\\FILES\\A\032B.ZIP\r\n~C:\\FILES\\SENT.ZIP\r\n\032^C:\\FILES\\C.ZIP\r\n' >fd/out/00f2000a.flo
printf 'Area A\r\nPw NODE\r\n' >files/a/same0001.tic
printf 'Area B\r\nPw POINT\r\n' >files/b/same0001.tic
crlf '^C:\FILES\X.ZIP' '^C:\FILES\A\SAME0001.TIC' >>fd/out/00f2000a.flo
crlf '^C:\FILES\Y.ZIP' '^C:\FILES\B\SAME0001.TIC' >fd/out/00f2000a.pnt/00000005.flo
cp fd/out/00f2000a.flo flow-before
run_at "2026-03-05 23:00:00" "$TOLVANIX" SAVE 2>"$ERR"
expect_rc 0 "night"
printf '~C:\\FILES\\SENT.ZIP\r\n' | cmp -s - fd/out/00f2000a.flo && pass \
  || fail "night: the sent line alone stays: $(od -c fd/out/00f2000a.flo | head -5)"
expect_file_has save/fd/out/00f2000a.tmp "$(printf '^C:\\FILES\\A\032B.ZIP')" "night: line with Ctrl-Z"
expect_file_has save/fd/out/00f2000a.tmp "$(printf '\032^C:\\FILES\\C.ZIP')" "night: line after Ctrl-Z"
expect_exists save/tic/2.242.10.0/same0001.tic "night: the node's TIC file in its folder"
expect_exists save/tic/2.242.10.5/same0001.tic "night: the point's TIC file in its folder"
run_at "2026-03-06 12:00:00" "$TOLVANIX" SAVE 2>"$ERR"
expect_rc 0 "noon"
{ printf '~C:\\FILES\\SENT.ZIP\r\n'; grep -av 'SENT' flow-before; } | cmp -s - fd/out/00f2000a.flo \
  && pass || fail "noon: every byte back: $(od -c fd/out/00f2000a.flo | head -8)"
expect_file_has files/a/same0001.tic "Pw NODE" "noon: the node's TIC file is its own"
expect_file_has files/b/same0001.tic "Pw POINT" "noon: the point's TIC file is its own"
[ -s "$ERR" ] && fail "noon: stderr: $(cat "$ERR")" || pass

# --- no outbound folder ---
fresh_world
config
run_at "2026-03-05 23:00:00" "$TOLVANIX" SAVE 2>"$ERR"
expect_rc 3 "no outbound"
expect_err "no outbound folder $(host_path "$WORLD/fd/out"): " "no outbound: path and reason"
expect_file_lacks tvx.log "Nothing to do !" "no outbound: not 'nothing to do'"

# --- a backup tree that takes no file: the lines stay in the outbound ---
fresh_world
config
mkdir -p fd/out files
: >save  # a file where the backup folder should be
crlf '^C:\FILES\X.ZIP' >fd/out/00f2000a.flo
run_at "2026-03-05 23:00:00" "$TOLVANIX" SAVE 2>"$ERR"
expect_rc 3 "no backup tree"
expect_err "2:242/10.0: attaches not held back, they stay in the outbound, cannot write $(host_path "$WORLD/save/")" \
  "no backup tree: told"
expect_file_has fd/out/00f2000a.flo '^C:\FILES\X.ZIP' "no backup tree: the line stays"
expect_file_has tvx.log "attaches not held back" "no backup tree: logged"

finish
