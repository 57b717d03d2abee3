#!/usr/bin/env bash
# --check: a clean configuration ends with 0 and changes no byte of its folder; each slip of
# the table below is told with its line number and what it was read as, and ends with 3; the
# folder stays as it was in every case.
source "$(dirname "$0")/lib.sh"

snapshot() {
  (cd "$WORLD" && find . -printf '%y %p %s %m %T@\n' | sort && find . -type f -exec md5sum {} + | sort -k2)
}

# check_world FIRST LAST: a small system with its folders; FIRST stands before the clean
# configuration's lines, LAST after them (empty: none). The outbound of zone 1 stands beside
# the outbound, as a mailer of zone 2 keeps it.
check_world() {
  fresh_world
  mkdir -p outbound outbound.001 net save
  {
    [ -n "$1" ] && crlf "$1"
    crlf "ADDRESS 2:5047/1" "SYSOP Joe Sysop" "NETMAIL C:\\NET" "BACKUP C:\\SAVE" \
         "LOGFILE C:\\TVX.LOG" "LOGLEVEL 3" "STATMAIL TRUE" \
         "NODE 2:5047/10 D=0123456 T=2200-0600 MS=030 MR=030 A=HLO PWD=SECRET" \
         "NODE 1:105/42 D=135 T=2000-0800 MS=100 MR=050 A=DLO"
    [ -n "$2" ] && crlf "$2"
  } >tolvanix.cfg
}

# --- the clean configuration: everything listed, nothing to attend to, nothing changed ---
check_world "" ""
before=$(snapshot)
run "$TOLVANIX" --check
expect_rc 0 "clean configuration"
expect_out "Nothing needs attention." "clean configuration"
expect_out "  OUTBOUND C:\\outbound                              default" "setting from its default"
expect_out "  NETMAIL  C:\\NET                                   line 3" "setting with its line"
expect_out "  OUTBOUND C:\\outbound -> $(host_path "$WORLD/outbound"): folder, writable" "path on the host"
expect_out "  TIC      C:\\SAVE\\TIC -> $(host_path "$WORLD/save/tic"): missing" "missing folder"
expect_out "2:5047/10.0        line 8  D=0123456 (loaded today)  T=2200-0600  MS=030 MR=030  A=HLO  password set" \
  "today's node"
expect_out "1:105/42.0         line 9  D=135" "the other days' node"
expect_out "      backup   C:\\SAVE\\outbound -> $(host_path "$WORLD/save/outbound"): missing" "node's backup folder"
expect_no_out "SECRET" "no password in the report"
[ "$(snapshot)" = "$before" ] && pass || fail "--check changed the folder"
run "$TOLVANIX" -q --check
expect_rc 0 "-q --check"
[ -z "$OUT" ] && pass || fail "-q --check wrote on stdout"

# --- the slips: where the line stands (first/last), the line, what --check says, exit code ---
while IFS='|' read -r where line expected rc; do
  if [ "$line" = 'BACKUP D:\SAVE' ] && ! posix_only "$line: a drive without a remap is the system's own"; then
    continue
  fi
  if [ "$where" = first ]; then check_world "$line" ""; n=1; else check_world "" "$line"; n=10; fi
  before=$(snapshot)
  run "$TOLVANIX" SAVE --check
  expect_rc "$rc" "'$line'"
  expected=${expected//@N@/$n}
  expect_out "$expected" "'$line'"
  [ "$(snapshot)" = "$before" ] && pass || fail "'$line': --check changed the folder"
  # A run logs each slip of a line once, as a warning (a slipped LOGFILE logs elsewhere).
  if [ "${expected#! line }" != "$expected" ] && [ "${line#LOGFILE}" = "$line" ]; then
    run "$TOLVANIX" SAVE
    [ "$(grep -cF "${expected#! }" tvx.log)" = 1 ] && pass \
      || fail "'$line': a run does not log '${expected#! }' once: $(cat tvx.log)"
    grep -F "${expected#! }" tvx.log | grep -q '^! ' && pass || fail "'$line': logged, but not as a warning"
  fi
done <<'CASES'
last|MAXSAVE 50 |! line @N@: MAXSAVE "50 " is read as 0 (from its first 3 characters)|3
last|NODE 2:5047/2 T=22:00-06:00 MS=030 MR=030 A=HLO|! line @N@: T=22:00-06:00 is read as 2200-0000|3
last|OUTBOUD C:\OUT|! line @N@: "OUTBOUD" is not a keyword: the line is ignored (OUTBOUND?)|3
last|NODE 2:5047/2 T=08:00-20:00 MS=030 MR=030 A=HLO|! line @N@: T=08:00-20:00 is read as 0800-0200|3
last|NODE 2:5047/2 T=2200-0600 MS=3O MR=030 A=HLO|! line @N@: MS=3O is read as 0|3
last|NODE 2:5047:1 T=2200-0600 MS=030 MR=030 A=HLO|! line @N@: node address 2:5047:1 is read as 2:0/0.0|3
last|STATMAIL  TRUE|! line @N@: two blanks after STATMAIL: read as FALSE, not TRUE|3
last|LOGFILE  C:\TVX.LOG|! line @N@: two blanks after LOGFILE: read as " C:\TVX.LOG", not "C:\TVX.LOG"|3
last|NODE 2:5047/2 T=2200-0600 PWD=AB MS=030 MR=030 A=HLO|! line @N@: PWD= is not last on the line: the password swallows the start of "MS=030"|3
first|ADDRESS 1:5047/1|! the first ADDRESS 1:5047/1.0 is in zone 001 (hex), but C:\outbound.001 exists|3
last|OUTBOUND C:\outbound.001|! the first ADDRESS 2:5047/1.0 is in zone 002 (hex), but the outbound C:\OUTBOUND.001 is the zone outbound .001|3
last|ADDRESS 2:5047:1|! line @N@: ADDRESS 2:5047:1 is read as 2:0/0.0|3
last|NODE 2:5047/3 D=1-5 T=2200-0600|! line @N@: D=1-5 is read as the days 1, 5|3
last|NODE 2:5047/3 T=2200-0600 A=XYZ|! line @N@: A=XYZ is read as FLO|3
last|  ADDRESS 2:5047/9|! line @N@: starts with a blank: the line is ignored|3
last|LOGLEVEL 7|! line @N@: LOGLEVEL 7 is outside 0 to 3: read as 3|3
last|MAXSAVE 1000|! line @N@: MAXSAVE "1000" is read as 100 (from its first 3 characters)|3
last|SYSOP Another|! line 2: SYSOP is given again on line @N@: this line does nothing|3
last|BACKUP D:\SAVE|! drive D: of BACKUP D:\SAVE is not mapped (TOLVANIX_DRIVES)|3
last|; a comment|Nothing needs attention.|0
CASES

# --- busy flags: another program's flag that has stood for more than a day is told (the node
# 2:5047/10 is 13b7000a); a fresh one is not; --check changes neither ---
while IFS='|' read -r name age expected rc; do
  check_world "" ""
  printf '4711\n' >"outbound/$name"
  touch -d "$age" "outbound/$name"
  before=$(snapshot)
  run "$TOLVANIX" --check
  expect_rc "$rc" "flag $name from $age"
  expect_out "${expected//@F@/$(host_path "$WORLD/outbound/$name")}" "flag $name from $age"
  [ "$(snapshot)" = "$before" ] && pass || fail "--check with the flag $name changed the folder"
done <<'CASES'
13b7000a.bsy|2 days ago|! flag @F@ of another program has stood for more than a day: SAVE skips node 2:5047/10.0 while it stands|3
13b7000a.csy|2 days ago|! flag @F@ of another program has stood for more than a day: SAVE skips node 2:5047/10.0 while it stands|3
13b7000a.bsy|1 hour ago|Nothing needs attention.|0
CASES

# --- the sample system is clean; text after a Ctrl-Z is told ---
fresh_world
cp -r "$SOURCE_DIR/examples/system/." "$WORLD/"
before=$(snapshot)
run "$TOLVANIX" --check
expect_rc 0 "the sample system"
expect_out "1:105/42.0         line 64  D=135" "the sample's zone 1 node"
expect_out "      outbound C:\FIDO\OUTBOUND.001 -> $(host_path "$WORLD/fido/outbound.001"): folder, writable" \
  "the zone outbound"
[ "$(snapshot)" = "$before" ] && pass || fail "--check on the sample changed it"
check_world "" ""
printf '\x1aLOGLEVEL 1\r\n' >>tolvanix.cfg
run "$TOLVANIX" --check
expect_rc 3 "text after a Ctrl-Z"
expect_out "! the text ends at a Ctrl-Z after line 9: what follows it is not read" "Ctrl-Z"

# --- the drive map: an entry the platform cannot take ---
check_world "" ""
before=$(snapshot)
DRIVES="C=$WORLD;bogus;E=relative/dir" run "$TOLVANIX" --check
expect_rc 3 "bad drive entries"
expect_out '! TOLVANIX_DRIVES entry "bogus" is not LETTER=/DIRECTORY: ignored' "bad drive entry"
expect_out '! TOLVANIX_DRIVES entry "E=relative/dir" is not LETTER=/DIRECTORY: ignored' "relative drive"
[ "$(snapshot)" = "$before" ] && pass || fail "--check with a bad drive map changed the folder"

# A normal run tells the same on stderr, one line each, and ends with 3.
if posix_only "a run with an unmapped drive: a drive without a remap is the system's own"; then
  check_world "" "BACKUP D:\\SAVE"
  ERR=$(mktemp) && run "$TOLVANIX" SAVE 2>"$ERR"
  expect_rc 3 "a run with an unmapped drive"
  grep -qxF 'tolvanix: drive D: of BACKUP D:\SAVE is not mapped (TOLVANIX_DRIVES)' "$ERR" && pass \
    || fail "unmapped drive on stderr: $(cat "$ERR")"
  rm -f "$ERR"
fi

# --- no ADDRESS: the report all the same, and what a run would do ---
fresh_world
crlf "SYSOP Joe" "OUTBOUND C:\\OUT" >tolvanix.cfg
mkdir out
run "$TOLVANIX" --check 2>/dev/null
expect_rc 3 "--check without ADDRESS"
expect_out "! no ADDRESS line: a run ends with exit code 5" "--check without ADDRESS"
expect_out "  SYSOP    \"Joe\"" "--check without ADDRESS lists the settings"

# --- a configuration that cannot be read: exit 1, as a run ---
fresh_world
run "$TOLVANIX" --check 2>/dev/null
expect_rc 1 "--check without a configuration"
expect_out "Error : TOLVANIX.CFG not found !" "--check without a configuration"

finish
