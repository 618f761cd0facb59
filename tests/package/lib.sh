# Helpers for tests of the Debian package. Source it after tests/e2e/lib.sh.

# build_package BUILD_DIR OUT_DIR: packs the build tree with CPack into OUT_DIR
# and prints the package's path.
build_package() {
  (cd "$1" && cpack -G DEB -B "$2") >"$ARTIFACTS/cpack.log" 2>&1 || fail "cpack failed: $(tail -n 5 "$ARTIFACTS/cpack.log")"
  ls "$2"/glimra_*.deb
}

# desktop_key FILE KEY: the value of KEY in the desktop entry.
desktop_key() { sed -n "s/^$2=//p" "$1" | head -n 1; }
