#!/usr/bin/env bash
# Sets up everything, builds Glimra and runs it on the current X display, or on
# a virtual one when there is none.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
exec scripts/with-display.sh build/glimra
