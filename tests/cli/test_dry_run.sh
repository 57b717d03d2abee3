#!/usr/bin/env bash
# --dry-run: SAVE, MGR and STAT run on the sample system as they would, and the folder keeps
# every byte, name, mode and time: no busy flag, no log line, no reply, no rewrite. The report
# tells what a real run would have changed, and the real run then does just that.
source "$(dirname "$0")/lib.sh"

sample() { fresh_world; cp -r "$SOURCE_DIR/examples/system/." "$WORLD/"; }
snapshot() {
  (cd "$WORLD" && find . -printf '%y %p %s %m %T@\n' | sort && find . -type f -exec md5sum {} + | sort -k2)
}

# Inside 2:2448/4001's window (22:00-06:00) and with the robot's request waiting.
WHEN="2026-12-22 23:00:00"
sample
before=$(snapshot)
run_at "$WHEN" "$TOLVANIX" --dry-run SAVE MGR STAT
expect_rc 10 "dry run: the exit code a real run would end with"
[ "$(snapshot)" = "$before" ] && pass || fail "the dry run changed the folder: $(diff <(echo "$before") <(snapshot) | head)"
expect_out "Processing DaveVad request from 2:2448/4000.7" "dry run: the robot's screen lines"
expect_out "Dry run: nothing was changed. A real run would have:" "dry run: the report"
expect_out "written the netmail" "dry run: the reply"
expect_out "from \"DaveVad\" to \"Anna Punkt\", subject \"Tolvanix change requests\"" "dry run: the reply's header"
expect_out "deleted $(host_path "$WORLD/fido/netmail/2.msg")" "dry run: the request"
expect_out "changed $(host_path "$WORLD/tolvanix.cfg")" "dry run: the rewrite"
expect_out "      + NODE 2:2448/4000.7 D=0123456 T=2200-0400" "dry run: the new NODE line"
expect_out "      - C:\\FILES\\NODELIST.Z52" "dry run: a line taken out of a flow file"
expect_no_out "busy" "dry run: no busy flag is left in the report"

# The real run changes what the report said.
run_at "$WHEN" "$TOLVANIX" SAVE MGR STAT
expect_rc 10 "the real run"
expect_missing fido/netmail/2.msg "the real run: the request is gone"
expect_file_has tolvanix.cfg "NODE 2:2448/4000.7 D=0123456 T=2200-0400" "the real run: the rewrite"

# -q: nothing on stdout, the folder still untouched.
sample
before=$(snapshot)
run_at "$WHEN" "$TOLVANIX" -q -n SAVE
[ -z "$OUT" ] && pass || fail "-q -n wrote on stdout"
[ "$(snapshot)" = "$before" ] && pass || fail "-q -n changed the folder"

finish
