# Shared helpers of the peer scenarios: TolVanix beside the mailers binkd and ifcico and the tosser
# crashmail. Each scenario builds a fresh world (a scratch folder), starts its peers in the
# background, records their process ids and stops exactly those at the end, also when a
# check fails or the script is interrupted. Every wait has a limit.
#
# Sections: arguments and skips; checks and the summary; the world and cleanup; processes
# and bounded waits; free ports; running tolvanix; binkd.
set -u

# ---- arguments and skips ----------------------------------------------------------------
TOLVANIX=$(realpath "${1:?path of tolvanix}")
ORIGINAL_TOLVANIX=$TOLVANIX
SOURCE_DIR=$(realpath "${2:?source folder}")
PEERS_DIR="$SOURCE_DIR/tests/peers"
# binkd lies in /usr/sbin, which a user's PATH may lack.
case ":$PATH:" in *:/usr/sbin:*) ;; *) PATH="$PATH:/usr/sbin:/sbin" ;; esac
FAKETIME_LIB=$(bash "$SOURCE_DIR/tools/find-libfaketime") || FAKETIME_LIB=""

# require TOOL...: ends the scenario as skipped (77) when a tool is not installed.
require() {
  local tool
  for tool in "$@"; do
    if ! command -v "$tool" >/dev/null 2>&1; then
      echo "SKIP: $tool is not installed (Debian package: $(package_of "$tool"))"
      exit 77
    fi
  done
  if [ -z "$FAKETIME_LIB" ]; then
    echo "SKIP: libfaketime is not installed (Debian package: libfaketime)"
    exit 77
  fi
  if [ "${TOLVANIX_TEST_SANITIZED:-}" = 1 ]; then
    echo "SKIP: a sanitizer build; libfaketime and AddressSanitizer can hang together"
    exit 77
  fi
}
package_of() {
  case $1 in
    crashwrite) echo crashmail ;;
    ifindex) echo ifcico ;;
    python3) echo python3-minimal ;;
    *) echo "$1" ;;
  esac
}

# ---- checks and the summary -------------------------------------------------------------
PASSES=0
FAILURES=0
pass() { PASSES=$((PASSES + 1)); }
fail() { FAILURES=$((FAILURES + 1)); echo "FAIL: $*"; }
# check LABEL COMMAND...: passes when the command succeeds.
check() {
  local label=$1; shift
  if "$@"; then pass; else fail "$label"; fi
}
# check_not LABEL COMMAND...: passes when the command fails.
check_not() {
  local label=$1; shift
  if "$@"; then fail "$label"; else pass; fi
}
has_text() { [ -f "$1" ] && grep -qF -- "$2" "$1"; }       # file, text
has_line() { [ -f "$1" ] && tr -d '\r' <"$1" | grep -qxF -- "$2"; }  # file, whole line
# log_has MARK TEXT LOG: the TolVanix log has a line of kind MARK ("!" warning ...) whose
# text is exactly TEXT.
log_has() {
  [ -f "$3" ] && tr -d '\r' <"$3" | MARK="$1" TEXT=" TVANX  $2" awk '
    substr($0, 1, 1) == ENVIRON["MARK"] &&
    substr($0, length($0) - length(ENVIRON["TEXT"]) + 1) == ENVIRON["TEXT"] { found = 1 }
    END { exit !found }'
}
out_has() { grep -qF -- "$1" <<<"$OUT"; }                  # text in the last run's output
same_file() { [ -f "$1" ] && [ -f "$2" ] && cmp -s "$1" "$2"; }
show_file() { echo "----- $1 -----"; if [ -f "$1" ]; then cat -v "$1"; else echo "(missing)"; fi; }
show_out() { echo "----- output -----"; printf '%s\n' "${OUT:-}"; echo "------------------"; }
expect_rc() {  # expected, label
  if [ "$RC" -eq "$1" ]; then pass; else fail "$2: exit code $RC, expected $1"; show_out; fi
}

finish() {
  echo "$PASSES passed, $FAILURES failed"
  [ "$FAILURES" -eq 0 ] && [ "$PASSES" -gt 0 ]
}

# ---- the world and cleanup --------------------------------------------------------------
# The world's name holds only lower-case letters and digits, so that the upper-cased paths
# the configuration reader keeps resolve to it without a directory listing.
WORLD=""
WORLDS=()
fresh_world() {
  local base=${TMPDIR:-/tmp} attempt
  for attempt in 1 2 3 4 5 6 7 8 9 10; do
    WORLD="$base/tvx-peers-$$-$RANDOM$attempt"
    mkdir "$WORLD" 2>/dev/null && { WORLDS+=("$WORLD"); return 0; }
  done
  echo "cannot create a world under $base"; exit 1
}

# traversable_by_all PATH: every folder from the root down to PATH lets any user pass.
traversable_by_all() {
  local dir
  dir=$(realpath "$1") || return 1
  while :; do
    [ "$(( 0$(stat -c '%a' "$dir") & 01 ))" -ne 0 ] || return 1
    [ "$dir" = / ] && return 0
    dir=$(dirname "$dir")
  done
}

# shared_world: a fresh world that other users can reach, for a scenario that runs the mailer
# or the program as another user. The checkout and the build folder may lie in a folder that
# only their owner can enter (a home folder of mode 0700), so what another user executes is a
# copy inside the world: TOLVANIX then names the copy in $WORLD/bin. The world lies under the
# first of $TMPDIR, /tmp and /var/tmp that every user can pass; the scenario is skipped when
# none can.
shared_world() {
  local base
  for base in "${TMPDIR:-/tmp}" /tmp /var/tmp; do
    if [ -d "$base" ] && traversable_by_all "$base"; then
      TMPDIR=$base fresh_world
      chmod 0755 "$WORLD"
      mkdir "$WORLD/bin" && cp "$ORIGINAL_TOLVANIX" "$WORLD/bin/tolvanix" &&
        chmod 0755 "$WORLD/bin" "$WORLD/bin/tolvanix" ||
        { echo "cannot copy the program into $WORLD/bin"; exit 1; }
      TOLVANIX="$WORLD/bin/tolvanix"
      return 0
    fi
  done
  echo "SKIP: no folder for temporary files that other users can enter (tried ${TMPDIR:-/tmp}, /tmp, /var/tmp)"
  exit 77
}

# The worlds are removed when the scenario passes or is skipped; after a failure (a failed
# check, or any other end but 0 and 77) they stay, and their paths are printed.
STARTED_PIDS=()
cleanup() {
  local status=$? pid world
  for pid in "${STARTED_PIDS[@]}"; do stop_pid "$pid"; done
  STARTED_PIDS=()
  if [ "${KEEP_WORLD:-0}" = 1 ] || [ "$FAILURES" -gt 0 ] ||
     { [ "$status" -ne 0 ] && [ "$status" -ne 77 ]; }; then
    for world in "${WORLDS[@]}"; do echo "world kept: $world"; done
  else
    for world in "${WORLDS[@]}"; do rm -rf -- "$world"; done
  fi
  return "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# ---- processes and bounded waits --------------------------------------------------------
# start_bg LOGFILE COMMAND...: starts a command in the background; BG_PID is its id.
start_bg() {
  local log=$1; shift
  "$@" >"$log" 2>&1 </dev/null &
  BG_PID=$!
  STARTED_PIDS+=("$BG_PID")
}

# stop_pid PID: ends one process that this script started: TERM, a bounded wait, then KILL.
stop_pid() {
  local pid=$1 i
  kill -0 "$pid" 2>/dev/null || { wait "$pid" 2>/dev/null; return 0; }
  kill -TERM "$pid" 2>/dev/null
  for i in $(seq 1 50); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$pid" 2>/dev/null && kill -KILL "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  return 0
}

# wait_pid PID SECONDS: waits for a started process to end; RC is its exit code, or 124
# when the limit passed (the process is stopped then).
wait_pid() {
  local pid=$1 limit=$2 i
  for i in $(seq 1 $((limit * 10))); do
    if ! kill -0 "$pid" 2>/dev/null; then
      wait "$pid"; RC=$?
      return 0
    fi
    sleep 0.1
  done
  stop_pid "$pid"
  RC=124
  return 1
}

# wait_until SECONDS COMMAND...: polls the command every tenth of a second until it
# succeeds (0) or the limit passes (1).
wait_until() {
  local limit=$1 i; shift
  for i in $(seq 1 $((limit * 10))); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

# run_bounded SECONDS LOGFILE COMMAND...: runs a command in the background and waits for it.
run_bounded() {
  local limit=$1; shift
  start_bg "$@"
  wait_pid "$BG_PID" "$limit"
}

# ---- free ports -------------------------------------------------------------------------
# free_port: prints a TCP port of 127.0.0.1 in the high range that nothing listens on now.
free_port() {
  python3 - <<'EOF'
import random, socket
for _ in range(200):
    port = random.randint(20000, 60999)
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    try:
        s.bind(("127.0.0.1", port))
    except OSError:
        continue
    finally:
        s.close()
    print(port)
    break
EOF
}

# ---- running tolvanix -------------------------------------------------------------------
# run_tvx_at "YYYY-MM-DD HH:MM:SS" DIR WORDS...: runs tolvanix in DIR (where its
# tolvanix.cfg lies) with the clock set through libfaketime, drive C: mapped by $DRIVES
# (default: the world). Sets OUT (standard output) and RC. STRACE_OUT, when set, names a
# file that receives an strace of the run's file opens.
run_tvx_at() {
  local when=$1 dir=$2; shift 2
  local -a cmd=(env -i PATH="$PATH" HOME="${HOME:-/root}" TERM=dumb TZ=UTC
                TOLVANIX_DRIVES="${DRIVES:-C=$WORLD}"
                LD_PRELOAD="$FAKETIME_LIB" FAKETIME="@$when" FAKETIME_NO_CACHE=1
                DONT_FAKE_MONOTONIC=1)
  if [ -n "${STRACE_OUT:-}" ]; then
    # LeakSanitizer cannot run under ptrace; a sanitized build is checked for leaks elsewhere.
    cmd+=(ASAN_OPTIONS=detect_leaks=0)
    cmd=(strace -f -qq -o "$STRACE_OUT" -e trace=open,openat,creat,rename,renameat,renameat2,unlink,unlinkat
         "${cmd[@]}")
  fi
  OUT=$(cd "$dir" && timeout -k 5 60 "${cmd[@]}" "$TOLVANIX" "$@" </dev/null 2>&1)
  RC=$?
}

# Times inside and outside the backup window T=2200-0600 (the clock of the tolvanix runs).
NIGHT="2026-03-05 23:00:00"
DAY="2026-03-05 12:00:00"

# ---- binkd ------------------------------------------------------------------------------
# binkd_config DIR ADDRESS PORT [LINE...]: writes DIR/binkd.cfg for a node with outbound
# DIR/out (domain fidonet, default zone 9), inbound DIR/in, listening on 127.0.0.1:PORT;
# further arguments are added as lines (node lines, ftrans, skip ...).
binkd_config() {
  local dir=$1 address=$2 port=$3; shift 3
  mkdir -p "$dir/out" "$dir/in" "$dir/in/tmp"
  {
    echo "domain fidonet $dir/out 9"
    echo "address $address@fidonet"
    echo "sysname \"tolvanix peer test $address\""
    echo "sysop \"test\""
    echo "location \"loopback\""
    echo "nodeinfo 115200,TCP,BINKP"
    echo "listen 127.0.0.1:$port"
    echo "bindaddr 127.0.0.1"
    echo "inbound $dir/in"
    echo "inbound-nonsecure $dir/in"
    echo "temp-inbound $dir/in/tmp"
    echo "log $dir/binkd.log"
    echo "loglevel 7"
    echo "conlog 7"
    echo "pid-file $dir/binkd.pid"
    echo "timeout 20s"
    echo "connect-timeout 10s"
    echo "try 1"
    echo "hold 0"
    echo "call-delay 1"
    echo "rescan-delay 1"
    local line
    for line in "$@"; do echo "$line"; done
  } >"$dir/binkd.cfg"
}

# start_binkd_server DIR: starts `binkd -s` on DIR/binkd.cfg and waits (bounded) until it
# listens. SERVER_PID is its id.
start_binkd_server() {
  local dir=$1
  start_bg "$dir/server.console" binkd -s "$dir/binkd.cfg"
  SERVER_PID=$BG_PID
  if ! wait_until 15 grep -q "servmgr listen on" "$dir/server.console"; then
    fail "binkd server in $dir did not start listening"
    show_file "$dir/server.console"
    return 1
  fi
}

# binkd_session DIR ADDRESS: one poll of ADDRESS from the node in DIR (`binkd -p -P`),
# bounded; RC is binkd's exit code.
SESSION_COUNT=0
binkd_session() {
  local dir=$1 address=$2
  SESSION_COUNT=$((SESSION_COUNT + 1))
  SESSION_LOG="$dir/session$SESSION_COUNT.console"
  run_bounded 60 "$SESSION_LOG" binkd -p -P "$address" "$dir/binkd.cfg"
}

# ---- ifcico -----------------------------------------------------------------------------
# ifcico (Debian's package) lies with its nodelist indexer in /usr/lib/ifmail. It calls over
# TCP; the remote is socat, which answers with a silent program or with an ifcico of its own.
case ":$PATH:" in *:/usr/lib/ifmail:*) ;; *) PATH="$PATH:/usr/lib/ifmail" ;; esac

# ifcico_config DIR NODE: DIR/ifcico.cfg for 9:999/NODE (domain fidonet) with the outbound
# DIR/out, the inbound DIR/inb and logs in DIR/log, and a nodelist of 9:999/1 and 9:999/2 in
# DIR/nl, indexed.
ifcico_config() {
  local dir=$1 node=$2 key
  mkdir -p "$dir"/{out,inb,nl,log}
  {
    echo "logfile $dir/log/iflog"
    echo "debugfile $dir/log/ifdebug"
    echo "verbose 0"
    echo "address 9:999/$node@fidonet"
    for key in inbound listinbound protinbound; do echo "$key $dir/inb"; done
    echo "outbound $dir/out"
    echo "nodelist $dir/nl/nodelist"
    echo "database $dir/ifdbm"
    echo "sequencer $dir/seq"
    echo "options (time Any0000-2359) NoHold"
    printf '%s\n' "Name Node $node" "Location Loopback" "SysOp Joe Sysop" "Phone -Unpublished-" \
      "Speed 9600" "Flags XA"
  } >"$dir/ifcico.cfg"
  printf '%s\r\n' ";A nodelist of two nodes on loopback" \
    "Zone,9,Test,Loopback,Joe,-Unpublished-,300,CM,IBN" \
    "Host,999,Test,Loopback,Joe,-Unpublished-,300,CM,IBN" \
    ",1,Here,Loopback,Joe,-Unpublished-,9600,CM,IBN" \
    ",2,There,Loopback,Ann,-Unpublished-,9600,CM,IBN" >"$dir/nl/nodelist"
  ifindex -I "$dir/ifcico.cfg" >"$dir/log/ifindex.console" 2>&1 ||
    fail "ifindex cannot index the nodelist: $(cat "$dir/log/ifindex.console")"
}

# ifcico_call DIR PORT: the ifcico of DIR calls 9:999/2 at 127.0.0.1:PORT, bounded; RC is its
# exit code. The status file of an earlier call goes first, so that no "retry time not
# reached" stands in.
ifcico_call() {
  local dir=$1 port=$2
  rm -f "$dir"/out/*.sts
  timeout -k 5 60 ifcico -I "$dir/ifcico.cfg" -x 32 -a "127.0.0.1:$port" f2.n999.z9 \
    >>"$dir/log/ifcico.console" 2>&1 </dev/null
  RC=$?
}

# ifcico_remote PORT LOG COMMAND: a remote on loopback that accepts one call and runs COMMAND
# on it (a silent "sleep 30", or an answering ifcico); REMOTE_PID is its id.
ifcico_remote() {
  start_bg "$2" socat -d -d "TCP-LISTEN:$1,bind=127.0.0.1,reuseaddr" "EXEC:$3"
  REMOTE_PID=$BG_PID
  wait_until 10 grep -q "listening on" "$2" || fail "socat does not listen on $1"
}
