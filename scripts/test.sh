#!/usr/bin/env bash
# Sets up everything, builds Glimra and runs every test: native (GoogleTest),
# web modules (node:test), pages in headless Chromium, the executable as a
# process and the whole program under Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
cd build
ctest --output-on-failure -j"$(nproc)" "$@"
