#!/usr/bin/env bash
# The test command: installs what is missing, builds, and runs every check that CI runs.
#   scripts/test.sh              all of the parts below, in this order
#   scripts/test.sh --quick      normal build in build/ and its tests
#   scripts/test.sh --sanitize   AddressSanitizer + UndefinedBehaviorSanitizer build in
#                                build-asan/ and its tests
#   scripts/test.sh --tsan       ThreadSanitizer build in build-tsan/ (core and command line)
#                                and its tests
#   scripts/test.sh --format     clang-format check of every .cpp and .h (changes nothing)
#   scripts/test.sh --fuzz       every fuzz target for 30 seconds (scripts/fuzz.sh)
# Several parts may be given together. Each part prints its time when it ends.
set -euo pipefail
cd "$(dirname "$0")/.."

parts=()
for arg in "$@"; do
    case "$arg" in
        --quick) parts+=(quick) ;;
        --sanitize) parts+=(sanitize) ;;
        --tsan) parts+=(tsan) ;;
        --format) parts+=(format) ;;
        --fuzz) parts+=(fuzz) ;;
        *)
            echo "usage: scripts/test.sh [--quick] [--sanitize] [--tsan] [--format] [--fuzz]" >&2
            exit 2
            ;;
    esac
done
if [ ${#parts[@]} -eq 0 ]; then
    parts=(quick sanitize tsan format fuzz)
fi

scripts/install-deps.sh

run_quick() {
    BUILD_DIR=build scripts/build.sh
    ctest --test-dir build --output-on-failure -j "$(nproc)"
}

run_sanitize() {
    (
        export BUILD_DIR=build-asan
        export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
        export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
        export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp
        scripts/build.sh -DSETWRIGHT_SANITIZE=ON
        ctest --test-dir build-asan --output-on-failure -j "$(nproc)"
    )
}

run_tsan() {
    (
        export BUILD_DIR=build-tsan
        export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/tests/tsan.supp
        scripts/build.sh -DSETWRIGHT_TSAN=ON
        ctest --test-dir build-tsan --output-on-failure -j "$(nproc)"
    )
}

run_format() {
    find src tests bench fuzz \( -name '*.cpp' -o -name '*.h' \) -print0 | sort -z |
        xargs -0 clang-format --dry-run --Werror
    echo "clang-format: every file is formatted"
}

run_fuzz() {
    scripts/fuzz.sh 30
}

timings=()
for part in "${parts[@]}"; do
    echo "=== $part"
    start=$SECONDS
    "run_$part"
    timings+=("$part $((SECONDS - start))s")
    echo "=== $part passed in $((SECONDS - start))s"
done
echo "=== all passed: ${timings[*]}"
