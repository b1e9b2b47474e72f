#!/usr/bin/env bash
# Installs the missing Debian packages that building, running and testing
# need; builds with AddressSanitizer and UndefinedBehaviorSanitizer and runs
# every test; builds the program optimised, as ./run.sh does, and runs every
# test again; then runs the fuzz targets over their corpus.
set -euo pipefail
cd "$(dirname "$0")"
. scripts/deps.sh
install_missing_packages build-test/packages.log "${PELV_RUN_PACKAGES[@]}" "${PELV_TEST_PACKAGES[@]}"

jobs=$(nproc)
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPELV_SANITIZE=ON >/dev/null
cmake --build build-test -j "$jobs"
(cd build-test && ctest --output-on-failure -j "$jobs" --timeout 300)

# The program operators run is the Release build of ./run.sh: the tests run on
# it too (what the sanitizers hide, such as glibc's heap figures, is tested
# here), in a build folder of their own.
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DPELV_BENCH=OFF >/dev/null
cmake --build build-release -j "$jobs"
(cd build-release && ctest --output-on-failure -j "$jobs" --timeout 300)

# The readers must survive any input: each libFuzzer target runs over the
# saved corpus and then a fixed number of new inputs from a fixed seed, the
# same inputs on every run. For that the corpus is never reread on a timer
# (-reload=0), and the targets run in a fixed environment, with Qt's hashes on
# a fixed seed and, where the system allows it, unrandomised addresses (the
# fuzzer learns from the values the code compares, pointers among them). The
# numbers below take each target under a minute here; the targets run side by
# side, one core each. Undefined behaviour stops a target as a crash does.
declare -A fuzz_runs=([fuzz_dxf]=40000 [fuzz_dxf3d]=100000 [fuzz_hpgl]=60000 [fuzz_raw]=200000)
fixed=(env -i PATH=/usr/local/bin:/usr/bin:/bin LC_ALL=C QT_HASH_SEED=0)
if setarch "$(uname -m)" -R true 2>/dev/null; then
  fixed+=(setarch "$(uname -m)" -R)
fi
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPELV_FUZZ=ON \
  -DPELV_GUI=OFF -DPELV_TESTS=OFF -DPELV_BENCH=OFF >/dev/null
cmake --build build-fuzz -j "$jobs"
names=()
pids=()
for target in build-fuzz/fuzz/fuzz_*; do
  [ -f "$target" ] && [ -x "$target" ] || continue
  name=$(basename "$target")
  saved=fuzz/corpus/${name#fuzz_}
  [ -d "$saved" ] || { echo "$name has no saved corpus in $saved" >&2; exit 1; }
  [ -n "${fuzz_runs[$name]:-}" ] || { echo "$name has no number of inputs in test.sh" >&2; exit 1; }
  # Every run starts from the saved corpus alone: the inputs a run keeps go to
  # a working folder emptied first, never into the saved corpus, so runs stay
  # alike and do not slow down as the inputs pile up.
  work=build-fuzz/corpus/$name
  rm -rf "$work"
  mkdir -p "$work"
  "${fixed[@]}" "$target" -seed=1 -runs="${fuzz_runs[$name]}" -reload=0 -entropic=0 \
    -max_len=4096 -timeout=10 -artifact_prefix=build-fuzz/ "$work" "$saved" >"build-fuzz/$name.log" 2>&1 &
  names+=("$name")
  pids+=($!)
done
failed=0
for i in "${!names[@]}"; do
  name=${names[$i]}
  # The last line of a good run says how many inputs it tried and how long it
  # took; a failed one is shown whole.
  if wait "${pids[$i]}" && grep -q "^Done ${fuzz_runs[$name]} runs " "build-fuzz/$name.log"; then
    echo "== $name: $(tail -n 1 "build-fuzz/$name.log")"
  else
    cat "build-fuzz/$name.log"
    echo "$name failed (the input is saved in build-fuzz/)." >&2
    failed=1
  fi
done
[ "$failed" -eq 0 ] || exit 1
echo "All tests passed."
