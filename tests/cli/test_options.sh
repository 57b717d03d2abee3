#!/usr/bin/env bash
# The options: -h/--help and -V/--version anywhere and without a configuration; an unknown
# option prints the usage on stderr, ends with 2 and changes nothing; -q keeps stdout empty;
# -c FILE and TOLVANIX_CONFIG name the configuration, whose folder then holds the .bak and
# the help file.
source "$(dirname "$0")/lib.sh"

ERRDIR=$(mktemp -d "${TMPDIR:-/tmp}/tvx-cli-options-err-XXXXXX") || exit 1
WORLDS+=("$ERRDIR")
ERR=$ERRDIR/stderr

sample() { fresh_world; cp -r "$SOURCE_DIR/examples/system/." "$WORLD/"; }
# snapshot: every name below the world with its kind, size, mode, time and content.
snapshot() {
  (cd "$WORLD" && find . -printf '%y %p %s %m %T@\n' | sort && find . -type f -exec md5sum {} + | sort -k2)
}

# --- help and version: anywhere, no configuration needed, stdout, exit 0 ---
while IFS='|' read -r program words text; do
  fresh_world
  prog=$TOLVANIX; [ "$program" = 2 ] && prog=$TOLVANX2
  # shellcheck disable=SC2086
  run "$prog" $words 2>"$ERR"
  expect_rc 0 "'$words'"
  expect_out "$text" "'$words'"
  [ ! -s "$ERR" ] && pass || fail "'$words' wrote on stderr: $(cat "$ERR")"
  [ -z "$(ls -A "$WORLD")" ] && pass || fail "'$words' left files: $(ls -A "$WORLD")"
done <<'CASES'
1|-h|Usage: tolvanix [options] SAVE|MGR|STAT ...
1|SAVE --help|-c, --config FILE
1|MGR ? -h|Exit codes: 0 done, 1 configuration unreadable, 2 bad option
1|-q --help|-V, --version
1|-V|Tolvanix V0.26 DOS
1|STAT SAVE --version|Tolvanix V0.26 DOS
2|--version|Tolvanix V0.26 OS/2
2|-h|Usage: tolvanx2 [options]
CASES

# --- an unknown option (or one without its file): usage on stderr, exit 2, nothing done ---
while IFS='|' read -r words message; do
  sample
  before=$(snapshot)
  # shellcheck disable=SC2086
  run "$TOLVANIX" $words 2>"$ERR"
  expect_rc 2 "'$words'"
  [ -z "$OUT" ] && pass || fail "'$words' wrote on stdout"
  grep -qF -- "tolvanix: $message" "$ERR" && grep -qF "Usage: tolvanix [options]" "$ERR" && pass \
    || fail "'$words': stderr lacks '$message' and the usage: $(cat "$ERR")"
  [ "$(snapshot)" = "$before" ] && pass || fail "'$words' changed the world"
done <<'CASES'
--bogus|unknown option --bogus
SAVE MGR -x|unknown option -x
--dryrun STAT|unknown option --dryrun
-h --nonsense|unknown option --nonsense
MGR -c|option -c needs a file name
SAVE --config=|option --config needs a file name
CASES

# --- -q: nothing on stdout, the work done, errors still on stderr ---
sample
run "$TOLVANIX" MGR -q 2>"$ERR"
expect_rc 10 "-q MGR"
[ -z "$OUT" ] && pass || fail "-q MGR wrote on stdout"
expect_exists fido/netmail/3.msg "-q MGR answered the request"
expect_file_has fido/tolvanix.log "Begin, TolVanix V0.26 DOS; MGR" "-q MGR: the log written as always"
fresh_world
run "$TOLVANIX" --quiet SAVE 2>"$ERR"
expect_rc 1 "-q without a configuration"
[ -z "$OUT" ] && pass || fail "-q without a configuration wrote on stdout"
grep -qF "configuration $(host_path "$WORLD/tolvanix.cfg") not found" "$ERR" && pass \
  || fail "-q: the missing configuration not on stderr: $(cat "$ERR")"

fresh_world
crlf "SYSOP Joe" >tolvanix.cfg
run "$TOLVANIX" -q SAVE 2>"$ERR"
expect_rc 5 "-q without ADDRESS"
[ -z "$OUT" ] && pass || fail "-q without ADDRESS wrote on stdout"
grep -qxF "tolvanix: configuration $(host_path "$WORLD/tolvanix.cfg") has no ADDRESS line" "$ERR" && pass \
  || fail "-q: no ADDRESS not on stderr: $(cat "$ERR")"

# --- -c FILE and TOLVANIX_CONFIG: the .bak, the temporary file and the help file beside it ---
while IFS='|' read -r how name bak; do
  sample
  mkdir etc
  mv tolvanix.cfg "etc/$name"
  mv tolvanix.hlp etc/tolvanix.hlp
  case $how in
    option) run "$TOLVANIX" MGR -c "etc/$name" ;;
    long) run "$TOLVANIX" --config "$WORLD/etc/$name" MGR ;;
    env) run env "TOLVANIX_CONFIG=C:\\ETC\\$name" "$TOLVANIX" MGR ;;
  esac
  expect_rc 10 "$how $name"
  expect_exists "etc/$bak" "$how: the previous configuration beside it"
  expect_missing tolvanix.bak "$how: no .bak in the current folder"
  expect_missing tolvanix.cfg "$how: no tolvanix.cfg in the current folder"
  leftovers=$(find . -name '*$$$')
  [ -z "$leftovers" ] && pass || fail "$how: temporary files left: $leftovers"
  expect_file_has "etc/$name" "T=2200-0400" "$how: the named file rewritten"
  expect_file_has fido/netmail/3.msg "%MAXSAVE nnn" "$how: the help file beside it"
done <<'CASES'
option|my.cfg|my.bak
long|tolvanix.cfg|tolvanix.bak
env|my.cfg|my.bak
CASES

# The option wins over the environment; a named file that is missing ends with 1.
sample
run env "TOLVANIX_CONFIG=C:\\NONE.CFG" "$TOLVANIX" -c tolvanix.cfg MGR
expect_rc 10 "-c over TOLVANIX_CONFIG"
sample
run env "TOLVANIX_CONFIG=C:\\NONE.CFG" "$TOLVANIX" MGR 2>"$ERR"
expect_rc 1 "TOLVANIX_CONFIG naming a missing file"
grep -qF "configuration $(host_path "$WORLD/none.cfg") not found" "$ERR" && pass \
  || fail "missing named configuration: $(cat "$ERR")"

# The command words keep their meaning among options.
sample
run "$TOLVANIX" -q SAVE ? 2>"$ERR"
expect_rc 0 "help page with -q"
sample
run "$TOLVANIX" save -c tolvanix.cfg ?
expect_out "to your settings in TOLVANIX.CFG and save or restore" "SAVE ? with -c between"

# A word beyond ASCII names the file the system shows by that name (on Windows the words come
# from the wide command line through code page 437, not through the ANSI code page; wine
# reads the Linux words in the UTF-8 of LANG).
sample
mkdir mäh && cp tolvanix.cfg mäh/t.cfg
run env LANG=C.UTF-8 "$TOLVANIX" -c 'C:\mäh\t.cfg' --check
expect_rc 0 "-c with a name beyond ASCII"
expect_out "Configuration C:\mäh\t.cfg -> $(host_path "$WORLD/mäh/t.cfg"): file, writable" \
  "-c with a name beyond ASCII"

finish
