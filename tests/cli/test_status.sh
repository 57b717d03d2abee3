#!/usr/bin/env bash
# --status and --status --json on the sample system: nothing in the folder changes, the JSON
# document holds to its schema (read with Python's json), its totals are the figures STAT
# writes for the same folders, texts from the lists come out escaped, and a stale busy flag or
# an unsettled move makes the exit code 3. Then %LIST end to end: a node with more than 200
# held lines gets 200 of them and a line telling how many more, no file of another node, and
# the configuration is not rewritten.
source "$(dirname "$0")/lib.sh"

MSG="$SOURCE_DIR/tools/msgfile"
DAY="2026-12-22 15:00:00"  # a Tuesday: 2:2448/4001 (D=12345) is a node of today
sample() { fresh_world; cp -r "$SOURCE_DIR/examples/system/." "$WORLD/"; rm -f fido/netmail/*; }
snapshot() {
  (cd "$WORLD" && find . -printf '%y %p %s %m %T@\n' | sort && find . -type f -exec md5sum {} + | sort -k2)
}

# check_schema: reads the JSON document on stdin; prints what breaks the schema, nothing else.
check_schema() {
  python3 -c '
import json, re, sys
doc = json.load(sys.stdin)
bad = []
iso = re.compile(r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d$")
def want(cond, what):
    if not cond: bad.append(what)
def is_int(v): return isinstance(v, int) and not isinstance(v, bool) and v >= 0
def is_time(v): return v is None or (isinstance(v, str) and iso.match(v))
def is_sum(v): return isinstance(v, dict) and is_int(v.get("bytes")) and is_int(v.get("lines"))
want(doc.get("schema") == 1, "schema")
want(isinstance(doc.get("version"), str), "version")
want(is_time(doc.get("now")) and doc["now"] is not None, "now")
want(isinstance(doc.get("outbound_present"), bool), "outbound_present")
for n in doc.get("nodes", []):
    a = n.get("address", "?")
    want(isinstance(n.get("address"), str), "address")
    for k in ("zone", "net", "node", "point"): want(is_int(n.get(k)), a + " " + k)
    w = n.get("window", {})
    want(re.match(r"^\d{4}$", w.get("from", "")) and re.match(r"^\d{4}$", w.get("until", "")), a + " window")
    want(isinstance(w.get("open"), bool), a + " open")
    want(is_time(w.get("next_open")) and is_time(w.get("next_close")), a + " next times")
    l = n.get("limits", {})
    for k in ("max_save", "max_restore", "max_save_bytes", "max_restore_bytes"): want(is_int(l.get(k)), a + " " + k)
    wt, h = n.get("waiting", {}), n.get("held", {})
    want(is_sum(wt) and is_sum(h), a + " sums")
    want(sorted(wt.get("by_flavour", {})) == ["CLO", "DLO", "FLO", "HLO"], a + " flavours")
    want(all(is_sum(v) for v in wt.get("by_flavour", {}).values()), a + " flavour sums")
    want(sum(v["bytes"] for v in wt["by_flavour"].values()) == wt["bytes"], a + " flavours add up")
    for f in wt.get("files", []) + h.get("files", []):
        want(isinstance(f.get("line"), str) and is_int(f.get("size")), a + " file")
    want(len(wt["files"]) == wt["lines"] and len(h["files"]) == h["lines"], a + " file counts")
    want(sum(f["size"] for f in h["files"]) == h["bytes"], a + " held sizes add up")
    want(h.get("oldest_age") is None or is_int(h["oldest_age"]), a + " oldest_age")
    fl = n.get("flags", {})
    want(sorted(fl) == ["bsy", "csy", "hld", "try"], a + " flags")
    for v in fl.values(): want(v is None or (v.get("age") is None or is_int(v["age"])), a + " flag age")
    want(isinstance(n.get("journal_unsettled"), bool), a + " journal")
    want(isinstance(n.get("attention"), list) and all(isinstance(t, str) for t in n["attention"]), a + " attention")
t = doc.get("totals", {})
want(is_int(t.get("nodes")) and t["nodes"] == len(doc["nodes"]), "totals nodes")
want(is_sum(t.get("waiting")) and is_sum(t.get("held")) and is_int(t.get("bytes")), "totals sums")
want(t["waiting"]["bytes"] == sum(n["waiting"]["bytes"] for n in doc["nodes"]), "totals waiting")
want(t["held"]["bytes"] == sum(n["held"]["bytes"] for n in doc["nodes"]), "totals held")
want(t["bytes"] == t["waiting"]["bytes"] + t["held"]["bytes"], "totals bytes")
want(is_int(t.get("attention")), "totals attention")
print("\n".join(bad))
'
}
# json_get EXPRESSION: evaluates a Python expression over the document in $OUT (as "doc").
# node(ADDRESS) in it is the node of that address.
json_get() {
  python3 -c "import json,sys; doc=json.load(sys.stdin)
def node(a): return next(n for n in doc['nodes'] if n['address'] == a)
print($1)" <<<"$OUT"
}

# --- the sample system: nothing changes, the schema holds, the totals are STAT's ---
sample
before=$(snapshot)
run_at "$DAY" "$TOLVANIX" --status
expect_rc 0 "status of the sample"
expect_out " 2:2448/4001.0      2200-0600 closed opens  12-22 22:00       48000      230000" \
  "row of a node with its window and bytes"
expect_out "nothing needs attention" "nothing needs attention"
too_wide=$(awk 'length > 80' <<<"$OUT")
[ -z "$too_wide" ] && pass || fail "lines wider than 80: $too_wide"
run_at "$DAY" "$TOLVANIX" --status --json
expect_rc 0 "JSON status of the sample"
problems=$(check_schema <<<"$OUT" 2>&1)
[ -z "$problems" ] && pass || fail "the JSON breaks its schema: $problems"
[ "$(json_get 'doc["nodes"][0]["window"]["next_open"]')" = "2026-12-22T22:00:00+00:00" ] && pass ||
  fail "next opening of 2:2448/4001"
waiting=$(json_get 'doc["totals"]["waiting"]["bytes"]')
held=$(json_get 'doc["totals"]["held"]["bytes"]')
[ "$(snapshot)" = "$before" ] && pass || fail "--status changed the folder"
run_at "$DAY" "$TOLVANIX" STAT
bytes_line=$(grep -a '^ Bytes' fido/tolvstat.356 | tr -d '\r' | tr -s ' ')
[ "$bytes_line" = " Bytes $waiting $held $((waiting + held))" ] && pass ||
  fail "STAT's totals '$bytes_line' are not --status's: $waiting $held"
[ "$held" -gt 0 ] && [ "$waiting" -gt 0 ] && pass || fail "the sample has waiting and held bytes"
run_at "$DAY" "$TOLVANIX" -q --status
[ -z "$OUT" ] && pass || fail "-q --status wrote on stdout"
run "$TOLVANIX" --json
expect_rc 2 "--json without --status"

# --- what needs attention: a stale busy flag, an unsettled move; hostile names escaped ---
sample
touch -d '3 days ago' fido/outbound/09900fa3.bsy
touch fido/outbound/09900fa3.csy
printf '#\r\n' >fido/save/fido/outbound/09900fa1.jnl
printf 'C:\\FILES\\A"B\x01\\C.ZIP\r\n' >>fido/outbound/09900fa3.hlo
run_at "$DAY" "$TOLVANIX" --status
expect_rc 3 "stale flag and journal"
expect_out ".bsy flag stands for 3d" "the stale flag is told"
expect_out "journal unsettled" "the journal is told"
expect_out "2 things need attention" "the count"
run_at "$DAY" "$TOLVANIX" --status --json
expect_rc 3 "JSON: stale flag and journal"
problems=$(check_schema <<<"$OUT" 2>&1)
[ -z "$problems" ] && pass || fail "the JSON breaks its schema: $problems"
[ "$(json_get '[n["journal_unsettled"] for n in doc["nodes"]].count(True)')" = 1 ] && pass ||
  fail "one journal"
[ "$(json_get 'node("2:2448/4003.0")["flags"]["csy"] is not None and node("2:2448/4003.0")["flags"]["bsy"]["age"] > 2*86400')" = True ] &&
  pass || fail "the flags of 2:2448/4003 with their age"
[ "$(json_get 'repr(node("2:2448/4003.0")["waiting"]["files"][-1]["line"])')" = "'C:\\\\FILES\\\\A\"B\\x01\\\\C.ZIP'" ] &&
  pass || fail "the hostile line as an escaped string: $(json_get 'repr(node("2:2448/4003.0")["waiting"]["files"][-1]["line"])')"
grep -qP '[\x01]' <<<"$OUT" && fail "a control byte on stdout" || pass

# --- %LIST: more than 200 held lines, only the sender's files, no rewrite ---
sample
mkdir -p files/held
printf 'C:\\FILES\\HELD\\X\x01MSGID: 1:2 3.ZIP\r\n' >fido/save/fido/outbound/09900fa1.tmp
for n in $(seq 1 230); do
  head -c "$n" /dev/zero >"files/held/f$n.zip"
  printf 'C:\\FILES\\HELD\\F%d.ZIP\r\n' "$n" >>fido/save/fido/outbound/09900fa1.tmp
done
cp tolvanix.cfg cfg.before
python3 "$MSG" write fido/netmail/2.msg "Moose Sysop" "DaveVad" MOOSE 2:2448/4001 2:2448/4000 0x0001 "%LIST"
run_at "$DAY" "$TOLVANIX" MGR
expect_rc 10 "%LIST answered"
cmp -s tolvanix.cfg cfg.before && pass || fail "%LIST rewrote the configuration"
expect_missing tolvanix.bak "%LIST: no rewrite"
expect_missing fido/netmail/2.msg "%LIST: the request is deleted"
reply=$(python3 "$MSG" show fido/netmail/3.msg)
OUT=$reply
expect_out "Waiting for 2:2448/4001.0" "%LIST block"
expect_out "Held             1  F1.ZIP" "a held line with its size"
[ "$(grep -c '^line: Held  ' <<<"$reply")" -eq 200 ] && pass || fail "%LIST names 200 held lines"
expect_out "... and 32 more not listed" "%LIST: how many more"
expect_out "Held back   : 26565 bytes in 231 files, MaxSave 030 = 30720000 bytes" "%LIST: held total"
expect_out "Closes next : 2026-12-23T06:00:00+00:00, when held attaches come back" "%LIST: window"
expect_no_out "PATCH.ZIP" "%LIST names no file of another node"
expect_no_out "Setup for" "%LIST alone sends no status block"
expect_out 'Held             0  X\x01MSGID: 1:2 3.ZIP' "a control byte of a name escaped"
expect_no_out "^AMSGID: 1:2" "no kludge planted by a name"
python3 "$MSG" write fido/netmail/4.msg "Moose Sysop" "DaveVad" MOOSE 2:2448/4001 2:2448/4000 0x0001 \
  "%LIST" "%STATUS"
run_at "$DAY" "$TOLVANIX" MGR
expect_rc 10 "%LIST with %STATUS answered"
expect_exists tolvanix.bak "%LIST with another command: the usual rewrite"

finish
