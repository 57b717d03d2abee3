#!/usr/bin/env bash
# A root run from cron, attacked by a local user who can write the shared FidoNet folders (the
# outbound, the backup tree, the netmail area): each attack of the table must leave the
# root-only files outside those folders untouched, hang nothing (every run is bounded by
# timeout) and block no run. The configuration is root's own, so the run stays root and the
# program's own rules are what hold. Runs as root only, with setpriv to become the attacker.
# Usage: test_attacks.sh TOLVANIX TOLVANX2 SOURCE_DIR
source "$(dirname "$0")/lib.sh"
[ "$ON_WINDOWS" = 1 ] && { echo "SKIP: the attacks need Unix users and links"; exit 77; }
[ "$(id -u)" -eq 0 ] || { echo "SKIP: needs root to run as root and as an attacker"; exit 77; }
command -v setpriv >/dev/null || { echo "SKIP: setpriv is missing"; exit 77; }
[ -n "$FAKETIME_LIB" ] || { echo "SKIP: libfaketime is not installed"; exit 77; }
[ "${TOLVANIX_TEST_SANITIZED:-}" = 1 ] && { echo "SKIP: a sanitizer build"; exit 77; }

EVE=64123 # the attacker: a uid and gid without a passwd entry
NIGHT="2026-03-05 23:00:00"
MSG="$SOURCE_DIR/tools/msgfile"
as_eve() { setpriv --reuid=$EVE --regid=$EVE --clear-groups "$@"; }

# world: the FidoNet folders belong to the attacker; root's own files stand beside them; the
# program is copied in, readable by everyone (the checkout may be in a folder of 0700).
world() {
  fresh_world
  chmod 0755 "$WORLD"
  mkdir -p bin root cfg fido/out fido/save/fido/out fido/save/tic fido/netmail fido/in
  cp "$TOLVANIX" bin/tolvanix
  cp "$MSG" bin/msgfile
  chmod 0755 bin bin/tolvanix
  printf 'root only\n' >root/secret
  printf 'root TIC\n' >root/secret.tic
  chmod 0700 root
  chmod 0600 root/secret root/secret.tic
  crlf "ADDRESS 2:242/0" "SYSOP Test Sysop" "OUTBOUND C:\\FIDO\\OUT" "BACKUP C:\\FIDO\\SAVE" \
    "NETMAIL C:\\FIDO\\NETMAIL" "LOGFILE C:\\FIDO\\TVX.LOG" "LOGLEVEL 3" \
    "NODE 2:242/1 D=0123456 T=2200-0600 MS=999 MR=999 A=FLO PWD=SECRET" >cfg/tolvanix.cfg
  # The configuration's folder lets the attacker's group in, as a shared folder would.
  chgrp $EVE cfg && chmod 0770 cfg
  chown -R $EVE:$EVE fido
  ROOT_BEFORE=$(cd root && md5sum secret secret.tic)
}

# tvx WORDS...: a root run, bounded; sets OUT, RC and ERR.
tvx() {
  OUT=$(timeout --kill-after=5 60 env -i PATH="$PATH" HOME=/root TERM=dumb TZ=UTC \
    TOLVANIX_DRIVES="C=$WORLD" TOLVANIX_LOCK_WAIT="${LOCK_WAIT:-2}" LD_PRELOAD="$FAKETIME_LIB" \
    FAKETIME="@$NIGHT" FAKETIME_NO_CACHE=1 DONT_FAKE_MONOTONIC=1 \
    "$WORLD/bin/tolvanix" -c "C:\\CFG\\TOLVANIX.CFG" "$@" </dev/null 2>"$WORLD/stderr")
  RC=$?
  ERR=$(cat "$WORLD/stderr")
}

# held LABEL: root's files are as they were, and the run neither hung nor was blocked.
held() {
  local after
  after=$(cd "$WORLD/root" && md5sum secret secret.tic 2>&1)
  [ "$after" = "$ROOT_BEFORE" ] && pass || fail "$1: root's files changed: $after"
  [ "$RC" -ne 124 ] && [ "$RC" -ne 137 ] && pass || fail "$1: the run hung"
  grep -q "another run holds" <<<"$ERR" && fail "$1: the run was blocked: $ERR" || pass
  [ -z "$(ls -A "$WORLD/fido/in")" ] && pass || fail "$1: a file came into the attacker's folder"
}

# journal MOVE-LINES...: the attacker's journal of the node, in the backup tree.
journal() {
  crlf "TolVanix move journal 1" "$@" "end" >fido/save/fido/out/00f20001.jnl
  chown $EVE:$EVE fido/save/fido/out/00f20001.jnl
}

FLO='C:\FIDO\OUT\00f20001.flo'
TMP='C:\FIDO\SAVE\FIDO\OUT\00f20001.tmp'

# 1. A planted journal names a root file as the backup list: to write it, or to delete it.
attack_journal_list() {
  world
  as_eve sh -c 'printf "^C:\\\\FIDO\\\\IN\\\\A.ZIP\r\n" >fido/out/00f20001.flo'
  journal save "$FLO" 'C:\ROOT\SECRET' 1 '^C:\FIDO\IN\A.ZIP' - - 1 'owned' "tic 0"
  tvx SAVE
  held "journal naming a root file as its backup list"
  expect_rc 3 "journal naming a root file: the node is skipped"
  grep -q "names a path that is not the node's own" <<<"$ERR" && pass ||
    fail "journal naming a root file: not told on stderr: $ERR"
  expect_exists fido/save/fido/out/00f20001.jnl "the refused journal is left where it is"
  journal save "$FLO" 'C:\ROOT\SECRET' 1 '^C:\FIDO\IN\A.ZIP' 1 '^C:\FIDO\IN\A.ZIP' - - "tic 0"
  tvx SAVE
  held "journal that would delete a root file"
}

# 2. The journal's TIC pair would move a root file into the attacker's folder.
attack_journal_tic() {
  world
  journal save "$FLO" "$TMP" 1 '^C:\ROOT\SECRET.TIC' - - 1 '^C:\ROOT\SECRET.TIC' "tic 1" \
    'C:\ROOT\SECRET.TIC' 'C:\FIDO\IN\secret.tic'
  tvx SAVE
  held "journal moving a root file to the attacker"
  # Even one that names only the node's own places never takes a file into the backup tree.
  journal save "$FLO" "$TMP" 1 '^C:\ROOT\SECRET.TIC' - - 1 '^C:\ROOT\SECRET.TIC' "tic 1" \
    'C:\ROOT\SECRET.TIC' 'C:\FIDO\SAVE\TIC\2.242.1.0\secret.tic'
  tvx SAVE
  held "journal moving a root file into the TIC folder"
  [ ! -e fido/save/tic/2.242.1.0/secret.tic ] && pass || fail "a root file came into the TIC folder"
}

# 3. TIC lines that walk through the attacker's links into root's folder.
attack_tic_links() {
  world
  as_eve ln -s "$WORLD/root" fido/in/x.tic
  as_eve ln -s "$WORLD/root" fido/in/link
  as_eve sh -c 'printf "^C:\\\\FIDO\\\\IN\\\\X.TIC\\\\SECRET\r\n^C:\\\\FIDO\\\\IN\\\\LINK\\\\SECRET.TIC\r\n" \
    >fido/out/00f20001.flo'
  tvx SAVE
  rm -f fido/in/x.tic fido/in/link
  held "TIC lines through the attacker's links"
  [ -z "$(ls -A fido/save/tic 2>/dev/null | grep -v '^2.242.1.0$')" ] &&
    [ -z "$(ls -A fido/save/tic/2.242.1.0 2>/dev/null)" ] && pass ||
    fail "a root file came into the TIC folder: $(ls -R fido/save/tic)"
  expect_file_has fido/save/fido/out/00f20001.tmp 'SECRET.TIC' "the TIC line itself is held back"
}

# 4. A FIFO in the log's place, and swapped in and out while runs go on.
attack_fifo() {
  world
  as_eve mkfifo fido/tvx.log
  tvx SAVE
  held "a FIFO as the log"
  as_eve rm -f fido/tvx.log
  as_eve sh -c 'while [ ! -e fido/stop ]; do mkfifo fido/f && mv -f fido/f fido/tvx.log
    : >fido/r && mv -f fido/r fido/tvx.log; done' 2>/dev/null &
  local swapper=$! run
  for run in 1 2 3 4 5 6; do
    tvx SAVE
    held "a FIFO swapped in as the log, run $run"
  done
  as_eve touch fido/stop
  wait "$swapper"
}

# 5. The attacker holds a lock file of his own at the lock's name, or tries the program's.
attack_lock() {
  world
  as_eve sh -c ': >cfg/tolvanix.lck; chmod 0644 cfg/tolvanix.lck'
  as_eve flock cfg/tolvanix.lck sleep 30 &
  local holder=$!
  sleep 0.5
  LOCK_WAIT=2 tvx SAVE
  held "the attacker's own lock file held"
  expect_rc 0 "the attacker's lock file blocks no run"
  kill "$holder" 2>/dev/null; wait "$holder" 2>/dev/null
  [ "$(stat -c '%u %a' cfg/tolvanix.lck)" = "0 600" ] && pass ||
    fail "the lock file is not root's, 0600: $(stat -c '%u %a' cfg/tolvanix.lck)"
  as_eve flock -n cfg/tolvanix.lck true 2>/dev/null && fail "the attacker could lock the program's lock" ||
    pass
}

# 6. Another program's flag ("#" alone) with a junk file at the node's journal name: the node
# is left alone, the flag stays as it was, and the junk takes nothing over.
attack_foreign_flag() {
  world
  as_eve sh -c 'printf "^C:\\\\FIDO\\\\IN\\\\A.ZIP\r\n" >fido/out/00f20001.flo
    printf "#" >fido/out/00f20001.bsy
    printf "junk\r\n" >fido/save/fido/out/00f20001.jnl'
  local flow_before
  flow_before=$(md5sum <fido/out/00f20001.flo)
  tvx SAVE
  held "another program's flag beside a planted journal"
  [ "$(cat fido/out/00f20001.bsy 2>&1)" = "#" ] && pass ||
    fail "another program's flag was taken over: $(cat -v fido/out/00f20001.bsy 2>&1)"
  [ "$(md5sum <fido/out/00f20001.flo)" = "$flow_before" ] && pass ||
    fail "the node was worked under another program's flag"
  grep -q "Busy flag 00F20001 found, skipping node 2:242/1" <<<"$OUT" && pass ||
    fail "the busy node is not told: $OUT"
}

# 7. Password guesses: refused requests are logged once each, and a flood is passed over.
attack_guesses() {
  world
  local n
  for n in 2 3 4 5 6 7 8 9 10 11; do
    python3 bin/msgfile write "fido/netmail/$n.msg" "Eve" "DaveVad" "GUESS$n" \
      2:242/1 2:242/0 0x0001 "%STATUS"
  done
  chown $EVE:$EVE fido/netmail/*.msg  # the attacker's messages
  tvx MGR
  tvx MGR
  tvx MGR
  held "password guesses"
  local refused passed
  refused=$(grep -c "Refused DaveVad request" fido/tvx.log)
  passed=$(grep -c "passed over until tomorrow" fido/tvx.log)
  [ "$refused" -eq 5 ] && [ "$passed" -eq 1 ] && pass ||
    fail "guesses: $refused refusal lines and $passed passed-over lines in the log, expected 5 and 1"
  grep -q "GUESS" fido/tvx.log cfg/tolvanix.ref && fail "a guessed password was written down" || pass
}

attack_journal_list
attack_journal_tic
attack_tic_links
attack_fifo
attack_lock
attack_foreign_flag
attack_guesses
finish
