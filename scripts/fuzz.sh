#!/usr/bin/env bash
# Fuzzes the parsers of outside input with libFuzzer.
#
#   bash scripts/fuzz.sh [target[,target...]|all] [seconds]
#
# Builds the fuzz targets (fuzz/fuzz_<target>.cpp) with clang, libFuzzer,
# AddressSanitizer and UndefinedBehaviorSanitizer, tests off, in build-fuzz/
# (FUZZ_BUILD_DIR), then runs each target, or the one named, for the given
# seconds (default 60) over a copy of its corpus. The inputs it finds and
# anything that fails go to <build>/runs/<target>/ (corpus/, findings/, log),
# never into the repository: copy a finding into fuzz/corpus/<target>/ by
# hand so the tests replay it. FUZZ_JOBS targets run at once (default 1);
# FUZZ_ARGS adds libFuzzer options (e.g. -max_len=65536).
# Exit 1 when any target failed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
target=${1:-all}
seconds=${2:-60}
build=${FUZZ_BUILD_DIR:-$root/build-fuzz}
jobs=${FUZZ_JOBS:-1}

mapfile -t all < <(cd "$root/fuzz" && ls fuzz_*.cpp | sed 's/^fuzz_//; s/\.cpp$//')
if [[ $target == all ]]; then
  targets=("${all[@]}")
else
  IFS=, read -r -a targets <<<"$target"
  for t in "${targets[@]}"; do
    if [[ " ${all[*]} " != *" $t "* ]]; then
      echo "no fuzz target '$t'; there are: ${all[*]}" >&2
      exit 2
    fi
  done
fi
if ! command -v clang++ >/dev/null; then
  echo "clang++ is missing: sudo apt-get install -y clang libclang-rt-14-dev" >&2
  exit 2
fi

export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$root}
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCORVELANE_BUILD_TESTS=OFF -DCORVELANE_BUILD_BENCHMARKS=OFF -DCORVELANE_BUILD_FUZZERS=ON \
  -DCORVELANE_SANITIZE=address,undefined >/dev/null
cmake --build "$build" --parallel "${FUZZ_BUILD_JOBS:-2}" --target "${targets[@]/#/fuzz_}"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:detect_stack_use_after_return=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$root/scripts/lsan.supp:print_suppressions=0}
export QT_QPA_PLATFORM=offscreen

run_one() {
  local t=$1 runs="$build/runs/$1"
  mkdir -p "$runs/corpus" "$runs/findings"
  # The targets write each input to a file: in memory when /dev/shm is there.
  local scratch=/dev/shm
  [[ -d $scratch && -w $scratch ]] || scratch=$runs
  local tmp
  tmp=$(mktemp -d "$scratch/corvelane-fuzz-$t.XXXXXX")
  cp -n "$root/fuzz/corpus/$t/"* "$runs/corpus/" 2>/dev/null || true
  # A parser must answer within seconds and in bounded memory: a slow or
  # greedy input is a finding too.
  local rc=0
  TMPDIR="$tmp" "$build/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$runs/findings/" ${FUZZ_ARGS:-} "$runs/corpus" >"$runs/log" 2>&1 || rc=$?
  rm -rf "$tmp"
  if ((rc == 0)); then
    echo "$t: $(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$runs/log" | grep -o '[0-9]*$') executions, no finding"
  else
    echo "$t: FAILED, see $runs/log and $runs/findings/"
    return 1
  fi
}

failed=0
running=0
for t in "${targets[@]}"; do
  run_one "$t" &
  running=$((running + 1))
  if ((running >= jobs)); then
    wait -n || failed=1
    running=$((running - 1))
  fi
done
while ((running > 0)); do
  wait -n || failed=1
  running=$((running - 1))
done
exit $failed
