#!/usr/bin/env bash
# package.examples: the shipped operating examples work as they stand. The logrotate snippet
# passes `logrotate -d`, the systemd units pass `systemd-analyze verify` (where present), the
# cron lines have five valid time fields, a user and a command, and every example names the
# same user and group, one that exists where the mailer's package made it.
# Arguments: the build folder, the source folder. Exit 77 when no check could run.
set -u
BUILD=${1:?build folder}
SOURCE=${2:?source folder}
EXAMPLES=$SOURCE/packaging
FAILURES=0
CHECKS=0
fail() { echo "FAIL: $*"; FAILURES=$((FAILURES + 1)); }
note() { echo "note: $*"; }

WORK=$(mktemp -d "${TMPDIR:-/tmp}/tvx-examples-XXXXXX") || exit 1
trap 'rm -rf -- "$WORK"' EXIT

# The installed paths put in as an installation does, pointing at this build's programs so
# that the units' ExecStart names a program that is there.
configure() {  # SOURCE TARGET
  sed -e "s#@CMAKE_INSTALL_FULL_BINDIR@#$BUILD/programs#g" \
      -e "s#@CMAKE_INSTALL_FULL_[A-Z]*@#/usr/share#g" "$1" >"$2"
}

# --- one user and group for all examples ---
users=$( {
  grep -h -E '^[[:space:]]*su[[:space:]]' "$EXAMPLES/logrotate/tolvanix" | awk '{print $2; print $3}'
  grep -h -E '^(User|Group)=' "$EXAMPLES"/systemd/*.service | cut -d= -f2
  grep -v -E '^[[:space:]]*(#|$)' "$EXAMPLES/cron/tolvanix" | awk '{print $6}'
} | sort -u)
CHECKS=$((CHECKS + 1))
if [ "$(printf '%s\n' "$users" | wc -l)" -ne 1 ]; then
  fail "the examples name different users or groups: $(echo $users)"
fi
# The user logrotate switches to must exist for `logrotate -d` to pass.
rotate_user=$(awk '$1 == "su" {print $2; exit}' "$EXAMPLES/logrotate/tolvanix")

# --- logrotate ---
if command -v logrotate >/dev/null 2>&1 || [ -x /usr/sbin/logrotate ]; then
  LOGROTATE=$(command -v logrotate || echo /usr/sbin/logrotate)
  if [ -z "$rotate_user" ] || getent passwd "$rotate_user" >/dev/null; then
    cp "$EXAMPLES/logrotate/tolvanix" "$WORK/tolvanix.logrotate"
    chmod 0644 "$WORK/tolvanix.logrotate"
    CHECKS=$((CHECKS + 1))
    if ! out=$("$LOGROTATE" -d -s "$WORK/logrotate.state" "$WORK/tolvanix.logrotate" 2>&1) ||
      grep -q '^error' <<<"$out"; then
      fail "logrotate -d: $out"
    fi
  else
    note "logrotate: user '$rotate_user' does not exist here (the mailer's package makes it): not checked"
  fi
else
  note "logrotate is not installed: its example is not checked"
fi

# --- systemd ---
if command -v systemd-analyze >/dev/null 2>&1; then
  units=()
  for unit in "$EXAMPLES"/systemd/*; do
    configure "$unit" "$WORK/$(basename "$unit")"
    units+=("$WORK/$(basename "$unit")")
  done
  CHECKS=$((CHECKS + 1))
  # The man page need not be installed for the check.
  if ! out=$(systemd-analyze verify --man=no "${units[@]}" 2>&1) || [ -n "$out" ]; then
    fail "systemd-analyze verify: $out"
  fi
else
  note "systemd-analyze is not installed: the systemd units are not checked"
fi

# --- cron ---
# field VALUE LOW HIGH: a cron time field (*, */N, N, N-M, N-M/S, lists of them) within range.
field() {
  local part low=$2 high=$3 range step a b
  IFS=',' read -r -a parts <<<"$1"
  for part in "${parts[@]}"; do
    range=${part%%/*}
    step=${part#"$range"}
    if [ -n "$step" ] && ! [[ $step =~ ^/[1-9][0-9]*$ ]]; then return 1; fi
    [ "$range" = '*' ] && continue
    if [[ $range =~ ^([0-9]+)(-([0-9]+))?$ ]]; then
      a=${BASH_REMATCH[1]}
      b=${BASH_REMATCH[3]:-$a}
      [ $((10#$a)) -ge "$low" ] && [ $((10#$b)) -le "$high" ] && [ $((10#$a)) -le $((10#$b)) ] || return 1
    else
      return 1
    fi
  done
  return 0
}
configure "$EXAMPLES/cron/tolvanix" "$WORK/tolvanix.cron"
lines=0
while read -r minute hour dom month dow user command; do
  case $minute in '' | '#'*) continue ;; esac
  lines=$((lines + 1))
  CHECKS=$((CHECKS + 1))
  line="$minute $hour $dom $month $dow $user $command"
  field "$minute" 0 59 && field "$hour" 0 23 && field "$dom" 1 31 && field "$month" 1 12 &&
    field "$dow" 0 7 || fail "cron: a time field out of order: $line"
  [ -n "$user" ] && [ -n "$command" ] || fail "cron: no user or no command: $line"
  # The program the line runs is the installed one.
  grep -q "$BUILD/programs/tolvanix" <<<"$command" || fail "cron: runs no tolvanix: $line"
done <"$WORK/tolvanix.cron"
[ "$lines" -gt 0 ] || fail "cron: the example has no line"

# The checker itself: a line it must refuse.
CHECKS=$((CHECKS + 1))
if field "*/0" 0 59 || field "60" 0 59 || field "5-2" 0 59 || field "x" 0 59; then
  fail "the cron field check takes a bad field"
fi

echo "$CHECKS checks, $FAILURES failed"
[ "$FAILURES" -eq 0 ]
