#!/usr/bin/env bash
# Sets up everything, builds Glimra and packs it as a Debian package:
# build/glimra_<version>_<arch>.deb, installed with `apt install ./build/glimra_….deb`.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
cd build
cpack -G DEB >/dev/null
ls "$PWD"/glimra_*.deb
