#!/usr/bin/env bash
# Configures and builds Setwright into build/ (or the folder given as $BUILD_DIR): every target
# (the programs, the tests and the benchmarks), or only the targets named in $BUILD_TARGETS.
# Arguments are passed to the configure step (for example -DSETWRIGHT_SANITIZE=ON).
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${BUILD_DIR:-build}
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo} "$@" >/dev/null
targets=()
for target in ${BUILD_TARGETS:-}; do
    targets+=(--target "$target")
done
cmake --build "$build_dir" "${targets[@]}"
