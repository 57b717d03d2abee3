#!/usr/bin/env bash
# Links planted by someone who can write the outbound, the backup tree or the system folder:
# under the temporary names the program used to write through (<file>.$$$), and in place of
# the log. A root run must write through none of them; the file they point at keeps every
# byte. (The parts that need another user's link run as root only.)
source "$(dirname "$0")/lib.sh"

victim_text=$'the victim\r\nkeeps every byte\r\n'
plant() {  # link target: a symbolic link at $1 pointing at $2
  ln -s "$2" "$1"
}
victim_kept() {  # file label
  if printf '%s' "$victim_text" | cmp -s - "$1"; then pass
  else fail "$2: the file behind the link changed: $(cat -A "$1")"; fi
}

# --- MGR: the configuration rewrite's temporary names ---
fresh_world
cp -r "$SOURCE_DIR/examples/system/." "$WORLD/"
printf '%s' "$victim_text" >victim-cfg
plant tolvanix.\$\$\$ "$WORLD/victim-cfg"
plant tolvanix.cfg.\$\$\$ "$WORLD/victim-cfg"
run_at "2026-12-22 15:00:00" "$TOLVANIX" MGR
expect_rc 10 "MGR with planted links: the request is answered"
victim_kept victim-cfg "MGR"
[ -L tolvanix.bak ] && fail "tolvanix.bak became a link" || pass
expect_file_has tolvanix.cfg "T=2200-0400" "MGR: the change is kept"

# --- SAVE: the flow file's and the backup list's temporary names ---
fresh_world
crlf "ADDRESS 2:242/1" "OUTBOUND C:\\OUT" "BACKUP C:\\SAVE" "LOGFILE C:\\TVX.LOG" "LOGLEVEL 3" \
     "NODE 2:242/10 D=0123456 T=2200-0600 MS=030 MR=030 A=HLO" >tolvanix.cfg
mkdir -p out save/out files
head -c 1000 /dev/zero >files/a.zip
crlf '^C:\FILES\A.ZIP' >out/00f2000a.hlo
printf '%s' "$victim_text" >victim-save
for name in out/00f2000a.hlo.\$\$\$ out/00f2000a.\$\$\$ save/out/00f2000a.tmp.\$\$\$ \
            save/out/00f2000a.\$\$\$ save/out/00f2000a.jnl.\$\$\$; do
  plant "$name" "$WORLD/victim-save"
done
run_at "2026-03-05 23:00:00" "$TOLVANIX" SAVE
expect_rc 0 "SAVE with planted links"
victim_kept victim-save "SAVE"
expect_file_has save/out/00f2000a.tmp '^C:\FILES\A.ZIP' "SAVE: the line is held back all the same"

# --- the log in place of another user's link (root only) ---
if ! posix_only "the log as another user's link: wine shows a Linux link as the file it names"; then
  :
elif [ "$(id -u)" -eq 0 ]; then
  fresh_world
  crlf "ADDRESS 2:242/1" "OUTBOUND C:\\OUT" "BACKUP C:\\SAVE" "LOGFILE C:\\TVX.LOG" "LOGLEVEL 3" >tolvanix.cfg
  mkdir -p out save
  printf '%s' "$victim_text" >victim-log
  plant tvx.log "$WORLD/victim-log"
  chown -h 65534:65534 tvx.log
  ERR=$(TOLVANIX_DRIVES="C=$WORLD" "$TOLVANIX" SAVE 2>&1 >/dev/null)
  victim_kept victim-log "log"
  grep -q "symbolic link" <<<"$ERR" && pass || fail "log: no line on stderr about the link: $ERR"
else
  echo "note: the log part needs root to give a link another owner"
fi

finish
