#!/usr/bin/env bash
# The start command: installs what is missing, builds, and starts the Setwright window.
# Extra arguments are passed to the program (for example --home DIR).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
exec build/bin/setwright "$@"
