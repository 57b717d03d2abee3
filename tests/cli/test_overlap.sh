#!/usr/bin/env bash
# Two runs started at the same moment, as cron and a systemd timer (or a slow run and the next
# one) start them: the second waits for the first, so every request is answered exactly once
# and every flow line ends up in exactly one place.
source "$(dirname "$0")/lib.sh"

MSG="$SOURCE_DIR/tools/msgfile"
both_at() {  # "YYYY-MM-DD HH:MM:SS" WORDS...: two runs at once; RC1, RC2 their exit codes
  local when=$1; shift
  run_at "$when" "$TOLVANIX" "$@" & local first=$!
  run_at "$when" "$TOLVANIX" "$@" & local second=$!
  wait "$first"; RC1=$?
  wait "$second"; RC2=$?
}
# run_at in a background job sets its OUT and RC in the job only; the exit code comes back
# through wait, as run_at's own status.
run_at() {
  local when=$1 program=$2; shift 2
  timeout --kill-after=5 120 env -i PATH="$PATH" HOME="${HOME:-/root}" TERM=dumb \
    TOLVANIX_DRIVES="C=$WORLD" TZ=UTC LD_PRELOAD="$FAKETIME_LIB" FAKETIME="@$when" \
    FAKETIME_NO_CACHE=1 DONT_FAKE_MONOTONIC=1 "$program" "$@" >/dev/null 2>>"$WORLD/stderr"
}
[ -n "$FAKETIME_LIB" ] || { echo "SKIP: libfaketime is not installed"; exit 77; }
[ "${TOLVANIX_TEST_SANITIZED:-}" = 1 ] && { echo "SKIP: a sanitizer build"; exit 77; }

# --- MGR: three requests, two runs at once, eight rounds ---
for round in 1 2 3 4 5 6 7 8; do
  fresh_world
  cp -r "$SOURCE_DIR/examples/system/." "$WORLD/"
  rm -f fido/netmail/*
  python3 "$MSG" write fido/netmail/2.msg "Moose Sysop" DaveVad MOOSE 2:2448/4001 2:2448/4000 1 "%TIME 2100-0500"
  python3 "$MSG" write fido/netmail/3.msg "Moose Sysop" DaveVad MOOSE 2:2448/4001 2:2448/4000 1 "%MAXSAVE 7"
  python3 "$MSG" write fido/netmail/4.msg "Point Sysop" DaveVad POINT7 2:2448/4000.7 2:2448/4000 1 "^AFMPT 7" "%MAXREST 3"
  both_at "2026-12-22 15:00:00" MGR
  replies=0
  for f in fido/netmail/*.msg; do
    python3 "$MSG" show "$f" | grep -q "^from: DaveVad" && replies=$((replies + 1))
    python3 "$MSG" show "$f" | grep -q "^to: DAVEVAD\|^to: DaveVad" && fail "round $round: request $f left"
  done
  [ "$replies" -eq 3 ] && pass || fail "round $round: $replies replies for 3 requests"
  expect_file_has tolvanix.cfg "NODE 2:2448/4001.0 D=12345 T=2100-0500 MS=007" "round $round: both changes of 4001 kept"
  expect_file_has tolvanix.cfg "NODE 2:2448/4000.7 D=0123456 T=2300-0500 MS=010 MR=003" "round $round: the point's change kept"
  { [ "$RC1" -eq 10 ] || [ "$RC2" -eq 10 ]; } && pass || fail "round $round: exit codes $RC1 $RC2"
done

# --- SAVE: 300 lines, two runs at once at night and at noon, five rounds ---
lines_of() { cat "$@" 2>/dev/null | tr -d '\r' | grep -v '^$' | sort; }
for round in 1 2 3 4 5; do
  fresh_world
  crlf "ADDRESS 2:242/1" "OUTBOUND C:\\OUT" "BACKUP C:\\SAVE" "LOGFILE C:\\TVX.LOG" "LOGLEVEL 3" \
       "MAXSAVE 999" "MAXREST 999" "NODE 2:242/10 D=0123456 T=2200-0600 MS=999 MR=999 A=HLO" >tolvanix.cfg
  mkdir -p out save/out files
  for i in $(seq 1 300); do printf 'x' >"files/f$i.zip"; echo "^C:\\FILES\\F$i.ZIP"; done |
    sed 's/$/\r/' >out/00f2000a.hlo
  lines_of out/00f2000a.hlo >expected
  both_at "2026-03-05 23:00:00" SAVE
  lines_of out/00f2000a.hlo save/out/00f2000a.tmp >night
  cmp -s expected night && pass || fail "round $round night: lines lost or doubled: $(diff expected night | head -5)"
  both_at "2026-03-06 12:00:00" SAVE
  lines_of out/00f2000a.hlo save/out/00f2000a.tmp >noon
  cmp -s expected noon && pass || fail "round $round noon: lines lost or doubled: $(diff expected noon | head -5)"
done

# --- a run killed after making its busy flag: the next run takes the flag over ---
fresh_world
crlf "ADDRESS 2:242/1" "OUTBOUND C:\\OUT" "BACKUP C:\\SAVE" "LOGFILE C:\\TVX.LOG" "LOGLEVEL 3" \
     "NODE 2:242/10 D=0123456 T=2200-0600 MS=030 MR=030 A=HLO" >tolvanix.cfg
mkdir -p out save/out files
printf 'x' >files/a.zip
crlf '^C:\FILES\A.ZIP' >out/00f2000a.hlo
sh -c 'exit 0' & dead=$!; wait "$dead"   # a process id that is gone now
printf '#\r\ntolvanix %s %s\r\n' "$dead" "$(hostname)" >out/00f2000a.bsy
run_at "2026-03-05 23:00:00" "$TOLVANIX" SAVE
grep -q 'A.ZIP' save/out/00f2000a.tmp 2>/dev/null && pass || fail "killed run: the node was not worked"
[ ! -e out/00f2000a.bsy ] && pass || fail "killed run: its flag is still there"
grep -q "left by a run that ended" tvx.log && pass || fail "killed run: no log line about the flag"
# The mailer's own flag (binkd writes its process id alone) is never taken over.
crlf '^C:\FILES\A.ZIP' >out/00f2000a.hlo
printf '%s\n' "$dead" >out/00f2000a.bsy
run_at "2026-03-05 23:00:00" "$TOLVANIX" SAVE
[ -e out/00f2000a.bsy ] && grep -q 'A.ZIP' out/00f2000a.hlo && pass ||
  fail "the mailer's flag was taken over"
# Today's form names the process's start time as well: a flag naming a live process (this
# script's shell) with another start time is one whose id was given again, and is taken over;
# with that process's own start time it is a live run's, and stays.
if posix_only "the start time of a Linux process id, which the Windows host cannot look at"; then
  started=$(awk '{ sub(/.*\) /, ""); print $20 }' "/proc/$$/stat")
  for stamp in $((started + 1)) "$started"; do
    crlf '^C:\FILES\A.ZIP' >out/00f2000a.hlo
    rm -f save/out/00f2000a.tmp
    printf '%s\r\ntolvanix %s %s %s\r\n' "$$" "$$" "$(hostname)" "$stamp" >out/00f2000a.bsy
    run_at "2026-03-05 23:00:00" "$TOLVANIX" SAVE
    if [ "$stamp" = "$started" ]; then
      [ -e out/00f2000a.bsy ] && grep -q 'A.ZIP' out/00f2000a.hlo && pass ||
        fail "a live run's flag was taken over"
    else
      [ ! -e out/00f2000a.bsy ] && grep -q 'A.ZIP' save/out/00f2000a.tmp 2>/dev/null && pass ||
        fail "a flag whose process id was given again stays"
    fi
  done
fi

# --- a run that cannot get the lock in time does nothing, says so (and logs it), ends with 3 ---
if ! posix_only "a lock held by flock(1): LockFileEx under wine does not see a Linux flock lock"; then
  :
elif command -v flock >/dev/null; then
  fresh_world
  cp -r "$SOURCE_DIR/examples/system/." "$WORLD/"
  # The program's own lock file (its user's, mode 0600): one that others could open is replaced.
  (umask 077 && : >tolvanix.lck)
  flock tolvanix.lck sleep 5 & holder=$!
  sleep 0.5
  state() {  # everything but the log, which gets the warning (and so its folder's time)
    (find . ! -name tolvanix.log -printf '%p %y\n' | sort
     find . -type f ! -name tolvanix.log -printf '%p %s %T@\n' | sort
     find . -type f ! -name tolvanix.log -exec md5sum {} + | sort)
  }
  before=$(state)
  TOLVANIX_LOCK_WAIT=1 timeout 60 env TOLVANIX_DRIVES="C=$WORLD" "$TOLVANIX" SAVE MGR STAT \
    >/dev/null 2>"$WORLD/../stderr.lock.$$"
  RC=$?
  kill "$holder" 2>/dev/null; wait "$holder" 2>/dev/null
  [ "$RC" -eq 3 ] && pass || fail "a run without the lock: exit code $RC, expected 3"
  grep -q "another run holds .*tolvanix.lck" "$WORLD/../stderr.lock.$$" && pass ||
    fail "a run without the lock: stderr says $(cat "$WORLD/../stderr.lock.$$")"
  rm -f "$WORLD/../stderr.lock.$$"
  after=$(state)
  grep -q "^! .*another run holds .*tolvanix.lck" fido/tolvanix.log && pass ||
    fail "a run without the lock: not in the log"
  [ "$before" = "$after" ] && pass || fail "a run without the lock changed the folder"
fi

finish
