#!/usr/bin/env bash
# Installs a built tree into a temporary prefix, lints the man page, builds the Debian package
# with CPack, and checks the package: its fields, its dependencies (the C and C++ runtime
# only), its files, and that the programs it holds run.
# Usage: test_package.sh BUILD_DIR SOURCE_DIR VERSION
# CMAKE_COMMAND and CPACK_COMMAND may name the cmake and cpack to use.
set -uo pipefail

build=$(cd "${1:?build directory}" && pwd)
source=$(cd "${2:?source directory}" && pwd)
version=${3:?package version}
cmake_cmd=${CMAKE_COMMAND:-cmake}
cpack_cmd=${CPACK_COMMAND:-cpack}

passed=0
failed=0
pass() { passed=$((passed + 1)); echo "ok: $*"; }
fail() { failed=$((failed + 1)); echo "FAILED: $*"; }
check() {  # description, command...
  local what=$1; shift
  if "$@"; then pass "$what"; else fail "$what"; fi
}

work=$(mktemp -d "${TMPDIR:-/tmp}/tolvanix-package.XXXXXX")
trap 'rm -rf "$work"' EXIT

# The files every installation holds, relative to the prefix, and those of the sample system,
# which are installed when the source tree has them.
expected=(bin/tolvanix bin/tolvanx2 share/man/man1/tolvanix.1 share/man/man1/tolvanx2.1
          share/doc/tolvanix/examples/tolvanix.cron share/doc/tolvanix/examples/tolvanix.logrotate
          share/doc/tolvanix/examples/tolvanix.service share/doc/tolvanix/examples/tolvanix.timer)
for sample in tolvanix.cfg tolvanix.hlp; do
  [ -f "$source/examples/system/$sample" ] && expected+=("share/doc/tolvanix/examples/$sample")
done

check_tree() {  # label, prefix folder
  local label=$1 root=$2 f missing=0
  for f in "${expected[@]}"; do
    if [ ! -e "$root/$f" ]; then echo "  missing: $f"; missing=1; fi
  done
  check "$label: every expected file is there" [ $missing -eq 0 ]
  check "$label: the programs are executable" test -x "$root/bin/tolvanix" -a -x "$root/bin/tolvanx2"
  check "$label: tolvanx2.1 is a link to tolvanix.1" \
    [ "$(readlink "$root/share/man/man1/tolvanx2.1")" = tolvanix.1 ]
  if [ -f "$source/examples/system/tolvanix.cfg" ]; then
    check "$label: the sample configuration is the one of the sample system" \
      cmp -s "$source/examples/system/tolvanix.cfg" "$root/share/doc/tolvanix/examples/tolvanix.cfg"
  fi
}

# A program run with no configuration in its folder ends with 1 and says why.
check_missing_config() {  # label, program
  local label=$1 program=$2 dir out code
  dir=$(mktemp -d "$work/run.XXXXXX")
  out=$(cd "$dir" && env -u TOLVANIX_DRIVES "$program" SAVE 2>&1)
  code=$?
  check "$label: exit code 1 without tolvanix.cfg (got $code)" [ $code -eq 1 ]
  check "$label: says the configuration is missing" \
    grep -qF "Error : TOLVANIX.CFG not found !" <<<"$out"
  check "$label: creates nothing in its folder" [ -z "$(ls -A "$dir")" ]
}

# ---- 1. cmake --install into a temporary prefix -----------------------------------------------
prefix=$work/prefix
if "$cmake_cmd" --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1; then
  pass "cmake --install into a temporary prefix"
else
  fail "cmake --install into a temporary prefix"; cat "$work/install.log"
fi
check_tree "install" "$prefix"
check_missing_config "installed tolvanix" "$prefix/bin/tolvanix"

# ---- 2. the man page lints clean and documents the whole interface ----------------------------
page=$prefix/share/man/man1/tolvanix.1
if [ -f "$page" ]; then
  lint=$(mandoc -Tlint -W warning "$page" 2>&1)
  check "mandoc -Tlint -W warning is clean${lint:+: $lint}" [ -z "$lint" ]
  lint=$(mandoc -Tlint -W warning "$prefix/share/man/man1/tolvanx2.1" 2>&1)
  check "mandoc reads tolvanx2.1 through its link${lint:+: $lint}" [ -z "$lint" ]
  lint=$(groff -ww -man -Tutf8 "$page" 2>&1 >/dev/null)
  check "groff -ww is clean${lint:+: $lint}" [ -z "$lint" ]
  # The rendered text, with every run of blanks and line ends made one blank.
  text=$(mandoc -Tascii "$page" | col -b | tr -s ' \n' '  ')
  missing=()
  for word in ADDRESS SYSOP NETMAIL OUTBOUND BACKUP LOGFILE LOGLEVEL STATIST STATMAIL MAXSAVE \
              MAXREST FLAGS NODE D= T= MS= MR= A= PWD= SAVE MGR STAT DAVEVAD VOVIRIZ %HELP \
              %STATUS %TIME %MAXSAVE %MAXREST %PWD TOLVANIX_DRIVES NO_COLOR TERM tolvanix.cfg \
              'tolvanix.$$$' tolvanix.bak tolvanix.hlp .bsy .tmp .jnl .new tic/ \
              "Error : TOLVANIX.CFG not found !" "Error : no ADDRESS found !"; do
    grep -qF -- "$word" <<<"$text" || missing+=("$word")
  done
  check "the man page names every keyword, command, file and variable${missing:+ (missing: ${missing[*]})}" \
    [ ${#missing[@]} -eq 0 ]
  # The tags of the EXIT STATUS list, from the page's source.
  codes=$(awk '/^\.SH/ { on = ($0 ~ /EXIT STATUS/) } on && tag { print $2; tag = 0 } on && /^\.TP/ { tag = 1 }' \
          "$page" | tr '\n' ' ')
  check "the exit codes 0, 1, 5, 9 and 10 are listed (got: $codes)" [ "$codes" = "0 1 5 9 10 " ]
else
  fail "the man page is installed"
fi

# ---- 3. the Debian package --------------------------------------------------------------------
arch=$(dpkg --print-architecture)
debdir=$work/deb
if (cd "$work" && "$cpack_cmd" -G DEB --config "$build/CPackConfig.cmake" -B "$debdir") \
     >"$work/cpack.log" 2>&1; then
  pass "cpack -G DEB"
else
  fail "cpack -G DEB"; cat "$work/cpack.log"
fi
deb=$debdir/tolvanix_${version}_${arch}.deb
check "the package is named tolvanix_${version}_${arch}.deb" [ -f "$deb" ]

if [ -f "$deb" ]; then
  field() { dpkg-deb -f "$deb" "$1"; }
  check "Package: tolvanix" [ "$(field Package)" = tolvanix ]
  check "Version: $version" [ "$(field Version)" = "$version" ]
  check "Architecture: $arch" [ "$(field Architecture)" = "$arch" ]
  check "Section: net" [ "$(field Section)" = net ]
  check "a maintainer and a description" test -n "$(field Maintainer)" -a -n "$(field Description)"
  check "no homepage" [ -z "$(field Homepage)" ]

  # Depends: a comma-separated list of "name (>= version)" entries, possibly with alternatives.
  depends=$(field Depends)
  names=$(tr ',|' '\n\n' <<<"$depends" | sed -E 's/\(.*\)//; s/[[:space:]]//g' | grep -v '^$' | sort -u)
  others=$(grep -vxE 'libc6|libstdc\+\+6|libgcc-s1' <<<"$names" | tr '\n' ' ')
  check "Depends holds only the C and C++ runtime (Depends: $depends)" [ -z "$others" ]
  runtime=$(grep -cxE 'libc6|libstdc\+\+6' <<<"$names")
  check "Depends was computed (libc6 and libstdc++6 are in it)" [ "$runtime" -eq 2 ]

  # Every file lies below /usr/bin, the man pages or the package's doc folder.
  strays=$(dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|' |
           grep -vE '^/$|^/usr/$|^/usr/bin/|^/usr/share/$|^/usr/share/man/|^/usr/share/doc/$|^/usr/share/doc/tolvanix/')
  check "the package holds nothing outside bin, man and doc${strays:+: $strays}" [ -z "$strays" ]

  root=$work/root
  if dpkg -x "$deb" "$root"; then pass "dpkg -x into a throw-away root"; else fail "dpkg -x"; fi
  check_tree "package" "$root/usr"
  check_missing_config "packaged tolvanix" "$root/usr/bin/tolvanix"
  check_missing_config "packaged tolvanx2" "$root/usr/bin/tolvanx2"

  # apt resolves the package's dependencies on this machine (a simulation: nothing is installed).
  if command -v apt-get >/dev/null; then
    if apt-get install -s -qq "$deb" >"$work/apt.log" 2>&1; then
      pass "apt-get install -s accepts the package"
    else
      fail "apt-get install -s accepts the package"; cat "$work/apt.log"
    fi
  fi
fi

echo "$passed passed, $failed failed"
[ $failed -eq 0 ]
