# Helpers for tests of the Debian package. Source it after tests/e2e/lib.sh.

# build_package BUILD_DIR OUT_DIR: packs the build tree with CPack into OUT_DIR
# and prints the package's path.
build_package() {
  (cd "$1" && cpack -G DEB -B "$2") >"$ARTIFACTS/cpack.log" 2>&1 || fail "cpack failed: $(tail -n 5 "$ARTIFACTS/cpack.log")"
  ls "$2"/glimra_*.deb
}

# desktop_key FILE KEY: the value of KEY in the desktop entry.
desktop_key() { sed -n "s/^$2=//p" "$1" | head -n 1; }

# shlibs_needed DIR PROGRAM...: the package names dpkg-shlibdeps gives for the libraries the
# programs link, one a line (the first of each set of alternatives); DIR is its scratch folder.
shlibs_needed() {
  local dir=$1 out
  shift
  mkdir -p "$dir/debian"
  printf 'Source: glimra\n\nPackage: glimra\nArchitecture: any\n' >"$dir/debian/control"
  out=$(cd "$dir" && dpkg-shlibdeps -O "$@" 2>&1) || { echo "$out"; return 1; }
  sed -n 's/^shlibs:Depends=//p' <<<"$out" | tr ',' '\n' | sed 's/^ *//; s/[ |].*//' | grep .
}
