#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer (installs clang when missing) and runs
# each for the given number of seconds (default 60) over its corpus: the seeds in
# fuzz/seeds and the damaged files in tests/data. Inputs that crash are left in
# build-fuzz/ as crash-* files, and the script fails.
set -euo pipefail
SECONDS_EACH="${1:-60}"
REPO_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$REPO_ROOT/scripts/common.sh"
PACKAGES+=(clang libclang-rt-14-dev)
install_packages
FUZZ_DIR="$REPO_ROOT/build-fuzz"
launcher=()
if command -v ccache >/dev/null 2>&1; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
cmake -S "$REPO_ROOT" -B "$FUZZ_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DCORVANE_BUILD_FUZZ=ON "${launcher[@]}" >/dev/null
cmake --build "$FUZZ_DIR" --parallel "$(nproc)"
failed=0
for target in records paths legacy measurement calendar signing update merge; do
  corpus="$FUZZ_DIR/corpus/$target"
  mkdir -p "$corpus"
  cp -n "$REPO_ROOT/fuzz/seeds/$target/"* "$corpus/" 2>/dev/null || true
  cp -n "$REPO_ROOT/tests/data/damaged/"* "$corpus/" 2>/dev/null || true
  echo "== fuzz_$target for ${SECONDS_EACH} s"
  if ! (cd "$FUZZ_DIR" && ASAN_OPTIONS=detect_leaks=0 "./fuzz/fuzz_$target" -max_total_time="$SECONDS_EACH" \
        -max_len=65536 -timeout=10 -print_final_stats=1 "$corpus" 2>"fuzz_$target.log"); then
    failed=1
    tail -n 40 "$FUZZ_DIR/fuzz_$target.log"
  fi
  grep -E "^(#[0-9]+.*DONE|stat::number_of_executed_units|Done )" "$FUZZ_DIR/fuzz_$target.log" | tail -n 2 || true
done
exit $failed
