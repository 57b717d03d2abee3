#!/usr/bin/env bash
# One system, the mailer's group shared: the mailer's user (uid 54321, group 54322, "ftn")
# owns the outbound, the backup tree and the netmail area (group-writable, no setgid), the
# tosser writes its messages 0644 as that user. TolVanix runs first as root, then as a member
# of the group (umask 022, as cron gives it): the folders the root run made serve the member,
# who holds a second attach back in them, and the member's robot reads the 0644 messages,
# answers the request among them and deletes it. Runs as root only (it becomes other users).
# Usage: test_shared_group.sh TOLVANIX SOURCE_DIR
source "$(dirname "$0")/lib.sh"
require setpriv stat python3
if [ "$(id -u)" -ne 0 ]; then echo "SKIP: needs root to run tolvanix as other users"; exit 77; fi

FTN_UID=54321 FTN_GID=54322 MEMBER_UID=54323
MSGFILE="$SOURCE_DIR/tools/msgfile"

fresh_world
chmod 0755 "$WORLD"
# The program as the member executes it: a copy in the world, not the build folder (whose
# parents may be closed to other users).
mkdir -p "$WORLD/bin" "$WORLD/out" "$WORLD/save" "$WORLD/netmail" "$WORLD/files" "$WORLD/tvx"
cp "$TOLVANIX" "$WORLD/bin/tolvanix"
chmod 0755 "$WORLD/bin" "$WORLD/bin/tolvanix" "$WORLD/files"
chown -R $FTN_UID:$FTN_GID "$WORLD/out" "$WORLD/save" "$WORLD/netmail" "$WORLD/files"
chmod 0770 "$WORLD/out" "$WORLD/save" "$WORLD/netmail"
chown $MEMBER_UID:$FTN_GID "$WORLD/tvx"
chmod 0770 "$WORLD/tvx"
head -c 3000 /dev/urandom >"$WORLD/files/first.zip"
head -c 3000 /dev/urandom >"$WORLD/files/second.zip"
chmod 0644 "$WORLD/files/"*.zip
printf '%s\r\n' "ADDRESS 9:999/1" "SYSOP Test Sysop" "OUTBOUND $WORLD/out" "BACKUP $WORLD/save" \
  "NETMAIL $WORLD/netmail" "LOGFILE $WORLD/tvx/tolvanix.log" "LOGLEVEL 3" \
  "NODE 9:999/2 D=0123456 T=2200-0600 MS=030 MR=030 A=FLO PWD=SECRET" >"$WORLD/tvx/tolvanix.cfg"
chown $MEMBER_UID:$FTN_GID "$WORLD/tvx/tolvanix.cfg"
chmod 0660 "$WORLD/tvx/tolvanix.cfg"

# ftn_flow FILE LINE: the mailer's user writes a flow file, as binkd's users do.
ftn_flow() {
  printf '%s\r\n' "$2" >"$1"
  chown $FTN_UID:$FTN_GID "$1"
  chmod 0660 "$1"
}
# tvx_run_as WHO WORDS...: a run at night in $WORLD/tvx as root or as the member.
tvx_run_as() {
  local who=$1; shift
  local -a prefix=()
  [ "$who" = member ] && prefix=(setpriv --reuid=$MEMBER_UID --regid=$MEMBER_UID --groups=$FTN_GID)
  OUT=$(cd "$WORLD/tvx" && timeout -k 5 60 "${prefix[@]}" bash -c 'umask 022; exec "$@"' - \
    env -i PATH="$PATH" HOME=/nonexistent TERM=dumb TZ=UTC LD_PRELOAD="$FAKETIME_LIB" \
    FAKETIME="@$NIGHT" FAKETIME_NO_CACHE=1 DONT_FAKE_MONOTONIC=1 "$WORLD/bin/tolvanix" "$@" \
    </dev/null 2>&1)
  RC=$?
}
[ -n "$FAKETIME_LIB" ] || { echo "SKIP: libfaketime is not installed"; exit 77; }

# Root holds the first attach back: it makes the backup tree's folders below BACKUP.
ftn_flow "$WORLD/out/03e70002.flo" "$WORLD/files/first.zip"
tvx_run_as root SAVE
expect_rc 0 "root: SAVE holds the first attach back"
list=$(find "$WORLD/save" -name 03e70002.tmp | head -n 1)
check "root: the backup list exists" [ -n "$list" ]
folder=$(dirname "$list")
shared() { [ "$(stat -c '%g' "$1")" = "$FTN_GID" ] && [ $((0$(stat -c '%a' "$1") & 020)) -ne 0 ]; }
check "root: the folder it made has the parent's group and group write ($(stat -c '%u:%g %a' "$folder"))" \
  shared "$folder"

# The member holds the second attach back into the same list, in the folder root made.
ftn_flow "$WORLD/out/03e70002.flo" "$WORLD/files/second.zip"
tvx_run_as member SAVE
expect_rc 0 "member: SAVE after root's run ($OUT)"
check "member: the backup list holds both attaches" has_text "$list" "second.zip"
check "member: ... and the first one still" has_text "$list" "first.zip"
check "member: the flow file is gone with its only line" [ ! -e "$WORLD/out/03e70002.flo" ]

# The tosser's messages, 0644 as the mailer's user: a request to the robot among others.
python3 "$MSGFILE" write "$WORLD/netmail/2.msg" "Some One" "Test Sysop" "Hello" 9:999/2 9:999/1 0 \
  "^AINTL 9:999/1 9:999/2" "Hello there" >/dev/null
python3 "$MSGFILE" write "$WORLD/netmail/3.msg" "Remote Sysop" "DaveVad" "SECRET" 9:999/2 9:999/1 0 \
  "^AINTL 9:999/1 9:999/2" "%STATUS" >/dev/null
chown $FTN_UID:$FTN_GID "$WORLD/netmail/"*.msg
chmod 0644 "$WORLD/netmail/"*.msg
tvx_run_as member MGR
expect_rc 10 "member: MGR answers the request ($OUT)"
check_not "member: no message was unreadable" grep -q "cannot read" <<<"$OUT"
check "member: the request is deleted" [ ! -e "$WORLD/netmail/3.msg" ]
check "member: the other message stays as it was" [ -e "$WORLD/netmail/2.msg" ]
check "member: the reply is written" [ -e "$WORLD/netmail/4.msg" ]
[ "$FAILURES" -gt 0 ] && { echo "$OUT"; ls -lnR "$WORLD/save" "$WORLD/netmail"; }

finish
