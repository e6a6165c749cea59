#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang into build-fuzz/ and runs each one for
# SECONDS (default 30), all at once, on a scratch copy of its seed corpus. Prints one line per
# target; exits with 1 when any target found a crash, a leak or a sanitizer report (the input
# that did it is kept in build-fuzz/findings/).
#   scripts/fuzz.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
case "$seconds" in
    '' | *[!0-9]*) echo "usage: scripts/fuzz.sh [SECONDS]" >&2; exit 2 ;;
esac

build_dir=build-fuzz
CC=clang CXX=clang++ cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DSETWRIGHT_FUZZ=ON >/dev/null

targets=()
for corpus in fuzz/corpus/*/; do
    targets+=("$(basename "$corpus")")
done
cmake --build "$build_dir" --target "${targets[@]}"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
runs=$build_dir/runs
findings=$build_dir/findings
rm -rf "$runs"
mkdir -p "$runs" "$findings"

pids=()
for target in "${targets[@]}"; do
    # The committed seeds stay as they are: the run adds what it learns to a scratch copy.
    mkdir -p "$runs/$target/corpus" "$runs/$target/tmp"
    cp fuzz/corpus/"$target"/* "$runs/$target/corpus/"
    TMPDIR=$PWD/$runs/$target/tmp "$build_dir/fuzz/$target" -max_total_time="$seconds" \
        -timeout=10 -rss_limit_mb=2048 -max_len=65536 -print_final_stats=1 \
        -artifact_prefix="$findings/$target-" "$runs/$target/corpus" \
        >"$runs/$target/log" 2>&1 &
    pids+=($!)
done

failed=0
for i in "${!targets[@]}"; do
    target=${targets[$i]}
    log=$runs/$target/log
    if wait "${pids[$i]}"; then
        execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
        printf '%-24s ok      %s runs in %ss\n' "$target" "${execs:-?}" "$seconds"
    else
        failed=1
        cause=$(grep -m1 -E '^(==[0-9]+==ERROR|SUMMARY)|runtime error' "$log" || true)
        artifact=$(sed -n "s/.*Test unit written to //p" "$log" | tail -n1)
        printf '%-24s FAILED  %s\n' "$target" "${cause:-see $log}"
        printf '%-24s         input: %s, log: %s\n' "" "${artifact:-none}" "$log"
    fi
done
exit $failed
