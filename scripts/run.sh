#!/usr/bin/env bash
# Installs what is missing, builds, and runs the main job: Zanfold, the packer, under Wine on
# this display; without a display, on a virtual one, where a screenshot of it is saved.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset windows >/dev/null
cmake --build --preset windows --target zanfold vantrel yalpack
exec scripts/zanfold.sh "$@"
