#!/usr/bin/env bash
# The peer scenarios again, and the black-box scripts that become another user, from a
# checkout that only its owner can enter: the programs and the tests' folders are copied into
# a folder of mode 0700 (as a home folder is), and every such script runs from there. A scenario that runs something as another user must work the
# same from such a place (it copies what that user executes into its own world), or skip
# saying why; none may fail because of where the checkout lies.
# Usage: in_private_folder.sh TOLVANIX TOLVANX2 SOURCE_DIR
set -u
TOLVANIX=$(realpath "${1:?path of tolvanix}")
TOLVANX2=$(realpath "${2:?path of tolvanx2}")
SOURCE_DIR=$(realpath "${3:?source folder}")

private=$(mktemp -d "${TMPDIR:-/tmp}/tvx-private-XXXXXX") || exit 1
trap 'rm -rf -- "$private"' EXIT
chmod 0700 "$private"
mkdir -p "$private/checkout/build" &&
  cp -r "$SOURCE_DIR/tests" "$SOURCE_DIR/tools" "$private/checkout/" &&
  cp "$TOLVANIX" "$TOLVANX2" "$private/checkout/build/" || { echo "cannot copy the checkout"; exit 1; }
build="$private/checkout/build"

failed=0 ran=0
scripts=("$private/checkout/tests/peers"/test_*.sh)
for script in "$private/checkout/tests/cli"/test_*.sh; do
  grep -q 'setpriv' "$script" && scripts+=("$script")
done
for script in "${scripts[@]}"; do
  name=$(basename "$(dirname "$script")")/$(basename "$script" .sh)
  if [ "${name%%/*}" = peers ]; then
    out=$(bash "$script" "$build/tolvanix" "$private/checkout" 2>&1)
  else
    out=$(bash "$script" "$build/tolvanix" "$build/tolvanx2" "$private/checkout" 2>&1)
  fi
  rc=$?
  case $rc in
    0) ran=$((ran + 1)); echo "ok: $name ($(tail -n 1 <<<"$out"))" ;;
    77) echo "skipped: $name: $(grep -m1 '^SKIP' <<<"$out")" ;;
    *) failed=$((failed + 1)); echo "FAIL: $name (exit $rc) from a folder of mode 0700:"; printf '%s\n' "$out" | tail -n 40 ;;
  esac
done
echo "$ran passed, $failed failed"
[ "$failed" -eq 0 ] || exit 1
[ "$ran" -gt 0 ] || exit 77
