#!/usr/bin/env bash
# The run as a whole: command words, pages, exit codes, flag files, the start directory and
# output without escape codes when standard output is not a terminal.
source "$(dirname "$0")/lib.sh"

minimal_config() {  # writes a small configuration into the current folder
  crlf "ADDRESS 2:2448/4000.0" "LOGFILE C:\\TOLVANIX.LOG" "LOGLEVEL 3" \
       "OUTBOUND C:\\OUT" "NETMAIL C:\\NETMAIL" "BACKUP C:\\SAVE" >tolvanix.cfg
}

# --- ends before the banner ---
fresh_world
run "$TOLVANIX" SAVE
expect_rc 1 "missing configuration"
expect_out "Error : TOLVANIX.CFG not found !" "missing configuration"

fresh_world
crlf "; only a comment" "SYSOP Joe" >tolvanix.cfg
run "$TOLVANIX"
expect_rc 5 "no ADDRESS"
expect_out "Error : no ADDRESS found !" "no ADDRESS"
expect_out "Please define your Address in TOLVANIX.CFG" "no ADDRESS"

# --- loud failures: what stands in the way, the exit code, what stderr says ---
while IFS='|' read -r what words rc said; do
  fresh_world
  minimal_config
  mkdir -p out netmail save
  case $what in
    folder-config) rm tolvanix.cfg && mkdir tolvanix.cfg ;;
    stat-nowhere) crlf "STATIST C:\\NOWHERE\\TVX.STA" >>tolvanix.cfg ;;
    stat-unmapped)
      posix_only "a drive without a remap is the system's own" || continue
      crlf "STATIST D:\\TVX.STA" >>tolvanix.cfg ;;
  esac
  ERR=$(mktemp)
  # shellcheck disable=SC2086
  run "$TOLVANIX" $words 2>"$ERR"
  expect_rc "$rc" "$what"
  said=${said//@CFG@/$(host_path "$WORLD/tolvanix.cfg")}
  said=${said//@W@/$(host_path "$WORLD")}
  grep -qF "$said" "$ERR" && pass || fail "$what: stderr lacks '$said': $(cat "$ERR")"
  rm -f "$ERR"
done <<'CASES'
folder-config|SAVE|1|cannot read configuration @CFG@
stat-nowhere|STAT|3|cannot write the statistics file @W@
stat-unmapped|STAT|3|cannot write the statistics file D:\TVX.STA: drive D: is not mapped (TOLVANIX_DRIVES)
CASES

# --- a configuration named with -c or TOLVANIX_CONFIG: relative paths from its own folder ---
for how in option environment; do
  fresh_world
  mkdir -p sys/outbound elsewhere
  (cd sys && crlf "ADDRESS 2:2448/4000.0" "LOGFILE tvx.log" "LOGLEVEL 3" "OUTBOUND outbound" \
    "NODE 2:2448/1 D=0123456 T=0000-0000 MS=030 MR=030 A=HLO" >tolvanix.cfg)
  cd elsewhere || exit 1
  if [ "$how" = option ]; then
    run "$TOLVANIX" -c ../sys/tolvanix.cfg SAVE
  else
    run env TOLVANIX_CONFIG="$(host_path "$WORLD/sys/tolvanix.cfg")" "$TOLVANIX" SAVE
  fi
  cd "$WORLD" || exit 1
  expect_rc 0 "relative paths ($how)"
  expect_exists sys/tvx.log "relative LOGFILE beside the configuration ($how)"
  expect_exists sys/tic "default BACKUP's TIC folder beside the configuration ($how)"
  [ -z "$(ls -A elsewhere)" ] && pass || fail "relative paths ($how): made $(ls -A elsewhere)"
done

# --- command words: pages (exit 0, no sign-off) ---
fresh_world
minimal_config
while IFS='|' read -r words page_text; do
  # shellcheck disable=SC2086
  run "$TOLVANIX" $words
  expect_rc 0 "'$words'"
  expect_out "$page_text" "'$words'"
  expect_no_out "Running under OS V" "'$words' shows no banner"
  expect_no_out "Mäh !" "'$words' has no sign-off"
done <<'CASES'
|TOLVANIX SAVE - Save/Restore attaches
?|Call 'TOLVANIX <commands> ?' for more detailed help ...
FOO|TOLVANIX MGR  - Scan for DAVEVAD requests
save ?|to your settings in TOLVANIX.CFG and save or restore
MGR ?|which will be found in your defined netmail area.
Stat ?|- Generate statistic screen and mail to sysop
SAVE MGR ?|TOLVANIX STAT - Generate statistics
? SAVE STAT|Usage :
CASES

# --- command words that run ---
run "$TOLVANIX" ? SAVE
expect_rc 0 "? SAVE runs"
expect_out "Tolvanix V0.26 DOS" "? SAVE banner"
expect_out "Running under OS V" "? SAVE banner"
expect_out "Mäh !" "? SAVE sign-off"
expect_file_has tolvanix.log "Begin, TolVanix V0.26 DOS; SAVE" "? SAVE runs the save pass"

rm -f tolvanix.log
run "$TOLVANIX" SAVE MGR STAT X
expect_rc 0 "four words"
log=$(ls | grep -i '^tolvanix.log$')
expect_file_has "$log" "; SAVE" "four words: only the first counts"
expect_file_lacks "$log" "; MGR" "four words: only the first counts"
expect_file_lacks "$log" "; STAT" "four words: only the first counts"

rm -f "$log"
run "$TOLVANIX" stat save mgr
log=$(ls | grep -i '^tolvanix.log$')
order=$(grep -o 'Begin, TolVanix V0.26 DOS; [A-Z]*' "$log" | awk '{print $NF}' | tr '\n' ' ')
if [ "$order" = "MGR SAVE STAT " ]; then pass; else fail "pass order: '$order'"; fi

run "$TOLVANX2" save
expect_out "Tolvanix V0.26 OS/2" "OS/2 program banner"
expect_rc 0 "OS/2 program"

# --- plain output: no escape sequence, the banner rows in order ---
run "$TOLVANIX" SAVE
if grep -q $'\x1b' <<<"$OUT"; then fail "escape sequence in plain output"; else pass; fi
first=$(sed -n 1p <<<"$OUT")
[ "$first" = "Tolvanix V0.26 DOS" ] && pass || fail "first row is '$first'"

# --- on a terminal: ANSI sequences (script gives the program a pseudo terminal) ---
if command -v script >/dev/null; then
  OUT=$(env -i PATH="$PATH" TERM=xterm TOLVANIX_DRIVES="C=$WORLD" script -qec "$TOLVANIX SAVE" /dev/null)
  if grep -q $'\x1b\[' <<<"$OUT"; then pass; else fail "no ANSI sequence on a terminal"; fi
  OUT=$(env -i PATH="$PATH" TERM=xterm NO_COLOR=1 TOLVANIX_DRIVES="C=$WORLD" script -qec "$TOLVANIX SAVE" /dev/null)
  if grep -qE $'\x1b\\[(3|4|9|10)[0-9]m' <<<"$OUT"; then fail "colour sequence with NO_COLOR"; else pass; fi
fi

# --- flag files stop the run ---
fresh_world
minimal_config
crlf "FLAGS C:\\STOP.FLG" "FLAGS C:\\NOTHERE.FLG" "FLAGS C:\\ALSO.FLG" >>tolvanix.cfg
: >stop.flg
: >ALSO.FLG
run "$TOLVANIX" SAVE MGR
expect_rc 9 "flag files"
expect_out "Flagfile C:\\STOP.FLG found, program aborted !" "flag file screen line"
expect_out "Flagfile C:\\ALSO.FLG found, program aborted !" "second flag file"
expect_no_out "NOTHERE" "missing flag file"
expect_out "Mäh !" "sign-off after flag files"
log=$(ls | grep -i '^tolvanix.log$')
expect_file_has "$log" "Flagfile C:\\STOP.FLG found, program aborted !" "flag file log line"
expect_file_lacks "$log" "Begin" "no pass after a flag file"
expect_missing "$WORLD/save" "no directory created after a flag file"

# --- the start directory is reported through the drive map ---
fresh_world
mkdir fido
cd fido
crlf "ADDRESS 2:2448/4000.0" "LOGFILE C:\\FIDO\\TVX.LOG" "LOGLEVEL 3" >tolvanix.cfg
run "$TOLVANIX" SAVE
expect_rc 0 "run in C:\\FIDO"
expect_file_has tvx.log "Directory C:\\FIDO\\TIC not found, creating ..." "start directory C:\\FIDO"
expect_exists "$WORLD/fido/tic" "TIC directory made in lower case"

finish
