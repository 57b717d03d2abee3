#!/usr/bin/env bash
# The two ways of installing TolVanix, and what each installs.
#
#   test_package.sh install BUILD_DIR SOURCE_DIR VERSION
#     `cmake --install` of the build into a temporary prefix: every file and no other, the
#     paths that the man page and the examples name, the programs run; the man page lints
#     clean and documents the whole interface; the plain route (TOLVANIX_TESTS=OFF) configures
#     without GoogleTest.
#   test_package.sh deb BUILD_DIR SOURCE_DIR VERSION
#     `dpkg-buildpackage -us -uc -b` on a copy of the source tree, as on a fresh clone; lintian
#     on the .changes and the .deb; the package's fields, dependencies, files and hardening;
#     the programs it holds run. Ends with 77 (skipped) when dpkg-buildpackage, lintian or one
#     of the Build-Depends is not installed.
#
# VERSION is the project's version, with which the package's version must begin.
# CMAKE_COMMAND may name the cmake to use.
set -uo pipefail

route=${1:?install or deb}
build=$(cd "${2:?build directory}" && pwd)
source=$(cd "${3:?source directory}" && pwd)
version=${4:?version}
cmake_cmd=${CMAKE_COMMAND:-cmake}

passed=0
failed=0
pass() { passed=$((passed + 1)); echo "ok: $*"; }
fail() { failed=$((failed + 1)); echo "FAILED: $*"; }
check() {  # description, command...
  local what=$1; shift
  if "$@"; then pass "$what"; else fail "$what"; fi
}
finish() { echo "$passed passed, $failed failed"; [ $failed -eq 0 ]; exit; }
skip() { echo "SKIPPED: $*"; exit 77; }

work=$(mktemp -d "${TMPDIR:-/tmp}/tolvanix-package.XXXXXX")
trap 'rm -rf "$work"' EXIT

# The examples that every installation holds, and those of the sample system, which are
# installed when the source tree has them.
examples=(tolvanix.cron tolvanix.logrotate tolvanix.service tolvanix.timer tolvanix-stat.service
          tolvanix-stat.timer)
for sample in tolvanix.cfg tolvanix.hlp; do
  [ -f "$source/examples/system/$sample" ] && examples+=("$sample")
done

# check_files LABEL ACTUAL EXPECTED: two lists of file names, one a line, are the same set.
check_files() {
  local label=$1 difference
  difference=$(diff <(sort -u <<<"$2") <(sort -u <<<"$3") | grep '^[<>]' |
               sed 's/^</  not expected:/; s/^>/  missing:/')
  check "$label: every expected file and no other" [ -z "$difference" ]
  [ -z "$difference" ] || echo "$difference"
}

# check_paths LABEL ROOT BINDIR LIBEXECDIR DOCDIR MANPAGE: the examples and the man page (a
# file below ROOT, read through zcat when compressed) name the programs and the examples by
# the paths they were installed at, and those paths exist below ROOT.
check_paths() {
  local label=$1 root=$2 bindir=$3 libexecdir=$4 docdir=$5 page=$6 text left
  check "$label: tolvanix is in $bindir" test -x "$root$bindir/tolvanix"
  check "$label: tolvanx2 is in $libexecdir/tolvanix" test -x "$root$libexecdir/tolvanix/tolvanx2"
  check "$label: the cron example runs $bindir/tolvanix for MGR and SAVE" \
    grep -qE "^[^#].* $bindir/tolvanix -q MGR SAVE$" "$root$docdir/examples/tolvanix.cron"
  check "$label: the cron example runs STAT once a day" \
    grep -qE "^5 +6 .* $bindir/tolvanix -q STAT$" "$root$docdir/examples/tolvanix.cron"
  check "$label: the systemd service runs $bindir/tolvanix" \
    grep -qxF "ExecStart=$bindir/tolvanix -q MGR SAVE" "$root$docdir/examples/tolvanix.service"
  check "$label: the daily systemd service runs STAT" \
    grep -qxF "ExecStart=$bindir/tolvanix -q STAT" "$root$docdir/examples/tolvanix-stat.service"
  text=$(zcat -f "$root$page")
  check "$label: the man page gives the path of tolvanx2" \
    grep -qF "$libexecdir/tolvanix/tolvanx2" <<<"$text"
  check "$label: the man page's cron lines run $bindir/tolvanix" \
    grep -qF "$bindir/tolvanix -q MGR SAVE" <<<"$text"
  check "$label: the man page names the examples folder $docdir/examples" \
    grep -qF "$docdir/examples/" <<<"$text"
  left=$( (printf '%s\n' "$text"; cat "$root$docdir/examples/"tolvanix.*) |
         grep -oE '@[A-Z_]+@' | sort -u | tr '\n' ' ')
  check "$label: no placeholder is left${left:+ (left: $left)}" [ -z "$left" ]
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

# A program started with the sample configuration in its folder shows its version text:
# `--version` prints it, or, where the program does not know that option, the usage page that
# any word other than a command word brings shows it in the banner. Either way it ends with 0.
check_runs() {  # label, program, version text
  local label=$1 program=$2 version_text=$3 dir out code
  [ -f "$source/examples/system/tolvanix.cfg" ] || return 0
  dir=$(mktemp -d "$work/run.XXXXXX")
  cp "$source/examples/system/tolvanix.cfg" "$dir/"
  out=$(cd "$dir" && env -u TOLVANIX_DRIVES "$program" --version 2>&1)
  code=$?
  check "$label --version: exit code 0 (got $code)" [ $code -eq 0 ]
  check "$label --version: shows \"$version_text\"" grep -qF "$version_text" <<<"$out"
}

# The man page lints clean and documents the whole interface.
check_man_page() {  # page
  local page=$1 lint text missing codes word
  lint=$(mandoc -Tlint -W warning "$page" 2>&1)
  check "mandoc -Tlint -W warning is clean${lint:+: $lint}" [ -z "$lint" ]
  lint=$(groff -ww -man -Tutf8 "$page" 2>&1 >/dev/null)
  check "groff -ww is clean${lint:+: $lint}" [ -z "$lint" ]
  # The rendered text, with every run of blanks and line ends made one blank.
  text=$(mandoc -Tascii "$page" | col -b | tr -s ' \n' '  ')
  missing=()
  for word in ADDRESS SYSOP NETMAIL OUTBOUND BACKUP LOGFILE LOGLEVEL STATIST STATMAIL MAXSAVE \
              MAXREST FLAGS NODE D= T= MS= MR= A= PWD= SAVE MGR STAT DAVEVAD VOVIRIZ %HELP \
              %STATUS %LIST %TIME %MAXSAVE %MAXREST %PWD TOLVANIX_DRIVES NO_COLOR TERM tolvanix.cfg \
              'tolvanix.cfg.<pid>.$$$' tolvanix.bak tolvanix.hlp .bsy .tmp .jnl .new tic/ \
              "Error : TOLVANIX.CFG not found !" "Error : no ADDRESS found !"; do
    grep -qF -- "$word" <<<"$text" || missing+=("$word")
  done
  check "the man page names every keyword, command, file and variable${missing:+ (missing: ${missing[*]})}" \
    [ ${#missing[@]} -eq 0 ]
  # The tags of the EXIT STATUS list, from the page's source.
  codes=$(awk '/^\.SH/ { on = ($0 ~ /EXIT STATUS/) } on && tag { print $2; tag = 0 } on && /^\.TP/ { tag = 1 }' \
          "$page" | tr '\n' ' ')
  check "the exit codes 0, 1, 5, 9 and 10 are listed (got: $codes)" [ "$codes" = "0 1 5 9 10 " ]
}

# ---- install: cmake --install into a temporary prefix ---------------------------------------
if [ "$route" = install ]; then
  prefix=$work/prefix
  if "$cmake_cmd" --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1; then
    pass "cmake --install into a temporary prefix"
  else
    fail "cmake --install into a temporary prefix"; cat "$work/install.log"
  fi
  expected="bin/tolvanix
libexec/tolvanix/tolvanx2
share/man/man1/tolvanix.1
share/doc/tolvanix/README.md
share/doc/tolvanix/LICENSE
$(printf 'share/doc/tolvanix/examples/%s\n' "${examples[@]}")"
  check_files "install" "$(cd "$prefix" && find . ! -type d | sed 's|^\./||')" "$expected"
  check "install: the licence is the project's" \
    cmp -s "$source/LICENSE" "$prefix/share/doc/tolvanix/LICENSE"
  if [ -f "$source/examples/system/tolvanix.cfg" ]; then
    check "install: the sample configuration is the one of the sample system" \
      cmp -s "$source/examples/system/tolvanix.cfg" "$prefix/share/doc/tolvanix/examples/tolvanix.cfg"
  fi
  check_paths "install" "" "$prefix/bin" "$prefix/libexec" "$prefix/share/doc/tolvanix" \
    "$prefix/share/man/man1/tolvanix.1"
  check_missing_config "installed tolvanix" "$prefix/bin/tolvanix"
  check_missing_config "installed tolvanx2" "$prefix/libexec/tolvanix/tolvanx2"
  check_runs "installed tolvanix" "$prefix/bin/tolvanix" "V$version DOS"
  check_runs "installed tolvanx2" "$prefix/libexec/tolvanix/tolvanx2" "V$version OS/2"
  [ -f "$prefix/share/man/man1/tolvanix.1" ] && check_man_page "$prefix/share/man/man1/tolvanix.1"

  # The plain route of the README needs no test framework: with TOLVANIX_TESTS=OFF the project
  # configures even when GoogleTest cannot be found.
  if "$cmake_cmd" -S "$source" -B "$work/plain" -DTOLVANIX_TESTS=OFF \
       -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON >"$work/plain.log" 2>&1; then
    pass "cmake -DTOLVANIX_TESTS=OFF configures without GoogleTest"
  else
    fail "cmake -DTOLVANIX_TESTS=OFF configures without GoogleTest"; cat "$work/plain.log"
  fi
  finish
fi

[ "$route" = deb ] || { echo "unknown route: $route"; exit 2; }

# ---- deb: dpkg-buildpackage on a copy of the source tree --------------------------------------
for tool in dpkg-buildpackage:dpkg-dev dpkg-checkbuilddeps:dpkg-dev lintian:lintian; do
  command -v "${tool%:*}" >/dev/null || skip "${tool%:*} is not installed (package ${tool#*:})"
done

# The copy holds what a fresh clone would, with the changes not yet committed: the files git
# knows and the new ones it does not ignore. Without git, everything but the build folders.
copy=$work/tolvanix-$version
mkdir -p "$copy"
if git -C "$source" rev-parse --show-toplevel >/dev/null 2>&1; then
  (cd "$source" && git ls-files -z --cached --others --exclude-standard |
     xargs -0 -r sh -c 'for f; do [ -e "$f" ] || [ -L "$f" ] && printf "%s\0" "$f"; done' sh |
     tar --null -T - -cf -) | tar -xf - -C "$copy"
else
  (cd "$source" && tar --exclude='./build*' --exclude='./obj-*' -cf - .) | tar -xf - -C "$copy"
fi
[ -f "$copy/debian/control" ] || { fail "the copy of the source tree has debian/control"; finish; }

unmet=$(cd "$copy" && dpkg-checkbuilddeps 2>&1) || skip "Build-Depends missing: ${unmet##*: }"

# A git record of the copy, so that whatever the build leaves behind shows up as untracked.
tracked=0
if command -v git >/dev/null; then
  (cd "$copy" && git init -q && git add -A && git -c user.name=test -c user.email=test@test.invalid \
     commit -qm copy) >/dev/null 2>&1 && tracked=1
fi

jobs=$(nproc 2>/dev/null || echo 2)
if (cd "$copy" && env -u DEB_BUILD_PROFILES DEB_BUILD_OPTIONS="parallel=$jobs" \
      dpkg-buildpackage -us -uc -b) >"$work/build.log" 2>&1; then
  pass "dpkg-buildpackage -us -uc -b"
else
  fail "dpkg-buildpackage -us -uc -b"; tail -n 60 "$work/build.log"; finish
fi
# The unit tests, and only they, ran in the build.
check "the build ran the unit tests: $(grep -E 'tests passed' "$work/build.log")" \
  grep -qE '^100% tests passed, 0 tests failed out of [1-9]' "$work/build.log"
others=$(grep -oE 'Test +#[0-9]+: [a-z]+\.' "$work/build.log" | awk '{print $3}' | sort -u |
         tr '\n' ' ')
check "the build ran no test but the unit tests${others:+ (ran: $others)}" [ -z "$others" ]
if [ $tracked -eq 1 ]; then
  junk=$(cd "$copy" && git status --porcelain --untracked-files=all | head -n 5)
  check "the build leaves nothing in the source tree that git does not ignore${junk:+: $junk}" \
    [ -z "$junk" ]
fi

# The package's version is the changelog's: the project's version, with a local suffix (such
# as "+site1") where a downstream packager has added an entry.
arch=$(dpkg --print-architecture)
package_version=$(cd "$copy" && dpkg-parsechangelog -S Version)
check "the changelog's version $package_version is the project's $version" \
  grep -qE "^${version//./\\.}([+~].*)?$" <<<"$package_version"
deb=$work/tolvanix_${package_version}_${arch}.deb
changes=$work/tolvanix_${package_version}_${arch}.changes
check "the package is named tolvanix_${package_version}_${arch}.deb" [ -f "$deb" ]
check "the changes file is there" [ -f "$changes" ]
[ -f "$deb" ] && [ -f "$changes" ] || finish

lint=$(lintian --fail-on error,warning "$changes" "$deb" 2>&1)
code=$?
check "lintian --fail-on error,warning on the .changes and the .deb${lint:+:
$lint}" [ $code -eq 0 ]

field() { dpkg-deb -f "$deb" "$1"; }
check "Package: tolvanix" [ "$(field Package)" = tolvanix ]
check "Version: $package_version" [ "$(field Version)" = "$package_version" ]
check "Architecture: $arch" [ "$(field Architecture)" = "$arch" ]
check "Section: net, Priority: optional" [ "$(field Section) $(field Priority)" = "net optional" ]
maintainer=$(field Maintainer)
check "Maintainer is the one of debian/control ($maintainer)" \
  grep -qxF "Maintainer: $maintainer" "$source/debian/control"
off_localhost() { ! grep -qiE '@(localhost|127\.)' <<<"$1"; }
check "the maintainer's address is not on localhost" off_localhost "$maintainer"
check "a description" test -n "$(field Description)"
check "no homepage" [ -z "$(field Homepage)" ]

# Depends: a comma-separated list of "name (>= version)" entries, possibly with alternatives.
depends=$(field Depends)
names=$(tr ',|' '\n\n' <<<"$depends" | sed -E 's/\(.*\)//; s/[[:space:]]//g' | grep -v '^$' | sort -u)
others=$(grep -vxE 'libc6|libstdc\+\+6|libgcc-s1' <<<"$names" | tr '\n' ' ')
check "Depends holds only the C and C++ runtime (Depends: $depends)" [ -z "$others" ]
runtime=$(grep -cxE 'libc6|libstdc\+\+6' <<<"$names")
check "Depends was computed (libc6 and libstdc++6 are in it)" [ "$runtime" -eq 2 ]

# The files: tolvanix alone in /usr/bin, tolvanx2 out of the command path, the man page, the
# documentation with the examples, lintian's overrides; nothing in /etc and no maintainer
# script, so that nothing is enabled by installing.
expected="usr/bin/tolvanix
usr/libexec/tolvanix/tolvanx2
usr/share/man/man1/tolvanix.1.gz
usr/share/doc/tolvanix/README.md.gz
usr/share/doc/tolvanix/changelog.gz
usr/share/doc/tolvanix/copyright
usr/share/lintian/overrides/tolvanix
$(printf 'usr/share/doc/tolvanix/examples/%s\n' "${examples[@]}")"
check_files "package" "$(dpkg-deb -c "$deb" | grep -v '^d' | awk '{print $6}' | sed 's|^\./||')" \
  "$expected"
control_files=$(dpkg-deb --ctrl-tarfile "$deb" | tar -tf - | sed 's|^\./||' | grep -v '^$' | sort |
                tr '\n' ' ')
check "the package has no maintainer script and no conffile (control: $control_files)" \
  [ "$control_files" = "control md5sums " ]

root=$work/root
if dpkg -x "$deb" "$root"; then pass "dpkg -x into a throw-away root"; else fail "dpkg -x"; fi
check "the copyright file is machine-readable and names the MIT (Expat) licence" \
  grep -qx 'License: Expat' "$root/usr/share/doc/tolvanix/copyright"
check_paths "package" "$root" /usr/bin /usr/libexec /usr/share/doc/tolvanix \
  /usr/share/man/man1/tolvanix.1.gz
check_missing_config "packaged tolvanix" "$root/usr/bin/tolvanix"
check_missing_config "packaged tolvanx2" "$root/usr/libexec/tolvanix/tolvanx2"
check_runs "packaged tolvanix" "$root/usr/bin/tolvanix" "V$version DOS"
check_runs "packaged tolvanx2" "$root/usr/libexec/tolvanix/tolvanx2" "V$version OS/2"

# The hardening flags of dpkg-buildflags reached every compiler call of the build (debhelper
# builds with the commands shown).
compiles=$(grep -E ' -c [^ ]+\.cpp$' "$work/build.log")
check "the build log shows the compiler calls" [ -n "$compiles" ]
for flag in -D_FORTIFY_SOURCE= -fstack-protector-strong -Werror=format-security; do
  bare=$(grep -cvF -- "$flag" <<<"$compiles")
  check "every compiler call has $flag (without: $bare)" [ "$bare" -eq 0 ]
done

# The hardening flags reached the programs: position-independent, read-only relocations bound
# at start, the stack protector.
for program in usr/bin/tolvanix usr/libexec/tolvanix/tolvanx2; do
  elf=$root/$program
  check "$program is position-independent" grep -q 'DYN' <<<"$(readelf -h "$elf" | grep 'Type:')"
  check "$program has read-only relocations" grep -q GNU_RELRO <<<"$(readelf -lW "$elf")"
  check "$program binds every symbol at start" \
    grep -qE 'BIND_NOW|FLAGS_1.*NOW' <<<"$(readelf -dW "$elf")"
  check "$program has the stack protector" \
    grep -q __stack_chk_fail <<<"$(readelf --dyn-syms -W "$elf")"
done

# apt resolves the package's dependencies on this machine (a simulation: nothing is installed).
if command -v apt-get >/dev/null; then
  if apt-get install -s -qq "$deb" >"$work/apt.log" 2>&1; then
    pass "apt-get install -s accepts the package"
  else
    fail "apt-get install -s accepts the package"; cat "$work/apt.log"
  fi
fi
finish
