#!/usr/bin/env bash
# bench.quick, the command ctest runs: skipped (exit 77) when a tool that bench/run needs is
# missing, with the reason; otherwise quick_test.cmake runs the quick mode and checks its CSV.
#   quick_test.sh CMAKE RUN BUILD OUT
set -u
cmake=${1:?cmake} run=${2:?bench/run} build=${3:?build folder} out=${4:?output folder}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

reasons=$(bash "$run" --check 2>&1)
status=$?
if [ "$status" -eq 77 ]; then
  sed 's|^bench/run: |bench.quick skipped: |' <<<"$reasons"
  exit 77
elif [ "$status" -ne 0 ]; then
  printf 'bench/run --check failed (%s):\n%s\n' "$status" "$reasons"
  exit 1
fi
exec "$cmake" -DRUN="$run" -DBUILD="$build" -DOUT="$out" -P "$here/quick_test.cmake"
