#!/usr/bin/env bash
# The start command: installs what is missing, builds the programs, and starts the Setwright
# window. Extra arguments are passed to the program (for example --home DIR).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
# The programs of build/bin/ and the icons that an install takes; the tests and benchmarks are
# built by scripts/build.sh and scripts/test.sh.
BUILD_TARGETS="setwright setwright-cli setwright-sample setwright-audit setwright_icons" \
    scripts/build.sh
exec build/bin/setwright "$@"
