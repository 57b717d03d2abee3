# Shared helpers of the black-box suites. Each test starts from a fresh world: an empty
# scratch folder mapped as drive C:, a clean environment (no TERM colours, no NO_COLOR, the
# clock set with libfaketime when asked), the program run there, files and the exit code
# checked by helpers that print what they found.
set -u

TOLVANIX=${1:?path of tolvanix}
TOLVANX2=${2:?path of tolvanx2}
SOURCE_DIR=${3:?source folder}
FAILURES=0
PASSES=0
FAKETIME_LIB=$(bash "$SOURCE_DIR/tools/find-libfaketime") || FAKETIME_LIB=""

# The Windows build runs under wine (tests/windows sets TOLVANIX_TEST_HOST=windows): there the
# program names a path of this file system on wine's drive Z: (the Linux root), with "\".
ON_WINDOWS=0
[ "${TOLVANIX_TEST_HOST:-}" = windows ] && ON_WINDOWS=1
# host_path PATH: PATH (absolute, of this file system) as the program names it.
host_path() {
  if [ "$ON_WINDOWS" = 1 ]; then printf 'Z:%s' "${1//\//\\}"; else printf '%s' "$1"; fi
}
# posix_only REASON: true on a POSIX host; on Windows false, after a line saying what is left
# out and why. Guards the cases that cannot apply there.
posix_only() {
  [ "$ON_WINDOWS" = 0 ] && return 0
  echo "note: not on Windows: $*"
  return 1
}

# fresh_world: makes $WORLD (mapped as C:), named after the script, and enters it. The
# worlds are removed when the script passes or is skipped; after a failure they stay, and
# their paths are printed. KEEP_WORLD=1 keeps them always.
WORLDS=()
fresh_world() {
  local script
  script=$(basename "$0" .sh)
  WORLD=$(mktemp -d "${TMPDIR:-/tmp}/tvx-cli-${script#test_}-XXXXXX") || exit 1
  WORLDS+=("$WORLD")
  cd "$WORLD" || exit 1
}
remove_worlds() {
  local status=$? world
  if [ "$status" -ne 0 ] && [ "$status" -ne 77 ] || [ "${KEEP_WORLD:-0}" = 1 ]; then
    for world in "${WORLDS[@]}"; do echo "world kept: $world"; done
  else
    cd / && for world in "${WORLDS[@]}"; do rm -rf -- "$world"; done
  fi
  return "$status"
}
trap remove_worlds EXIT

# run_at "YYYY-MM-DD HH:MM:SS" PROGRAM WORDS...: runs with the clock set (empty: real clock).
# Sets OUT (standard output) and RC (exit code).
run_at() {
  local when=$1; shift
  local program=$1; shift
  local -a envs=(env -i PATH="$PATH" HOME="${HOME:-/root}" TERM=dumb
                 TOLVANIX_DRIVES="${DRIVES:-C=$WORLD}" TZ=UTC)
  if [ -n "$when" ]; then
    if [ -z "$FAKETIME_LIB" ]; then
      echo "SKIP: libfaketime is not installed"; exit 77
    fi
    if [ "${TOLVANIX_TEST_SANITIZED:-}" = 1 ]; then
      echo "SKIP: a sanitizer build; libfaketime and AddressSanitizer can hang together"; exit 77
    fi
    envs+=(LD_PRELOAD="$FAKETIME_LIB" FAKETIME="@$when" FAKETIME_NO_CACHE=1 DONT_FAKE_MONOTONIC=1)
  fi
  # A run that hangs fails its check within a minute instead of stalling the suite.
  OUT=$(timeout --kill-after=5 60 "${envs[@]}" "$program" "$@" </dev/null)
  RC=$?
  if [ "$RC" -eq 124 ]; then echo "FAIL: $program $* did not end within 60 s"; fi
}

run() { run_at "" "$@"; }

pass() { PASSES=$((PASSES + 1)); }
fail() {
  FAILURES=$((FAILURES + 1))
  echo "FAIL: $*"
  echo "----- output -----"; printf '%s\n' "${OUT:-}"; echo "------------------"
}

expect_rc() {  # expected, label
  if [ "$RC" -eq "$1" ]; then pass; else fail "$2: exit code $RC, expected $1"; fi
}
expect_out() {  # text, label
  if grep -qF -- "$1" <<<"$OUT"; then pass; else fail "$2: output lacks '$1'"; fi
}
expect_no_out() {  # text, label
  if grep -qF -- "$1" <<<"$OUT"; then fail "$2: output has '$1'"; else pass; fi
}
expect_file_has() {  # file, text, label
  if [ -f "$1" ] && grep -qF -- "$2" "$1"; then pass
  else fail "$3: $1 lacks '$2'$( [ -f "$1" ] && { echo; cat "$1"; } )"; fi
}
expect_file_lacks() {  # file, text, label
  if [ -f "$1" ] && grep -qF -- "$2" "$1"; then fail "$3: $1 has '$2'"; else pass; fi
}
expect_exists() { if [ -e "$1" ]; then pass; else fail "$2: $1 does not exist"; fi; }
expect_missing() { if [ -e "$1" ]; then fail "$2: $1 exists"; else pass; fi; }

# crlf: prints its arguments as lines ended by CR LF.
crlf() { printf '%s\r\n' "$@"; }

finish() {
  echo "$PASSES passed, $FAILURES failed"
  [ "$FAILURES" -eq 0 ]
}
