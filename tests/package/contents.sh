#!/usr/bin/env bash
# The Debian package: what it installs, its computed dependencies, and the
# verdicts of lintian, desktop-file-validate and appstreamcli on it.
set -euo pipefail
source "$(dirname "$0")/../e2e/lib.sh"
source "$(dirname "$0")/lib.sh"
build=$1
scratch=$(mktemp -d)
trap '_cleanup; rm -rf "$scratch"' EXIT

deb=$(build_package "$build" "$scratch")
[ "$(basename "$deb")" = "glimra_0.1.0_$(dpkg --print-architecture).deb" ] || fail "the package is named $(basename "$deb")"
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package) $(field Version)" = "glimra 0.1.0" ] || fail "the package is $(field Package) $(field Version)"
root=$scratch/root
dpkg -x "$deb" "$root"
programs=("$root/usr/bin/glimra" "$root/usr/libexec/glimra/glimra-web-view")
depends=$(field Depends)
# What the programs need, as Debian's own tool computes it from the libraries they link (the
# packages' names differ between releases: libgtk-3-0 here, libgtk-3-0t64 on Debian 13).
needed=$(shlibs_needed "$scratch/shlibdeps" "${programs[@]}") || fail "dpkg-shlibdeps failed: $needed"
grep -qE '^libgtk-3-0' <<<"$needed" || fail "dpkg-shlibdeps names no GTK for the programs: $needed"
for lib in $needed; do
  [[ ", $depends," == *", $lib "* || ", $depends," == *", $lib,"* ]] || fail "Depends lacks $lib: $depends"
done
pass "named glimra 0.1.0, depending on each of the $(wc -w <<<"$needed") packages of the libraries the programs link"
[ "$(field Recommends)" = "pulseaudio-utils | wireplumber" ] ||
  fail "Recommends is \"$(field Recommends)\", not the tools the volume reactions read"
pass "it recommends pactl's or wpctl's package for the volume reactions"
for program in "${programs[@]}"; do
  # Bound at start (BIND_NOW) and built with the fortified functions (their _chk forms).
  # Read whole: grep ending early could end the writer with SIGPIPE, failing the pipeline.
  dynamic=$(readelf -d "$program")
  [[ $dynamic == *"Flags: "*NOW* ]] || fail "/${program#"$root"/} is not linked with -z now"
  symbols=$(nm -D "$program")
  grep -qE '__[a-z0-9_]+_chk\b' <<<"$symbols" || fail "/${program#"$root"/} calls no fortified function"
done
pass "the programs are built with the distribution's hardening (bindnow, fortify)"
# Debian's own triggers refresh the icon cache and the menus.
control=$(dpkg-deb --ctrl-tarfile "$deb" | tar -t | sed 's|^\./||' | grep . | sort | tr '\n' ' ')
[ "$control" = "control md5sums " ] || fail "the control archive holds $control"
pass "no maintainer scripts"

id=app.glimra.Glimra
expected="/usr/bin/glimra
/usr/libexec/glimra/glimra-web-view
/usr/share/applications/$id.desktop
/usr/share/doc/glimra/changelog.gz
/usr/share/doc/glimra/copyright
/usr/share/icons/hicolor/128x128/apps/$id.png
/usr/share/icons/hicolor/256x256/apps/$id.png
/usr/share/icons/hicolor/32x32/apps/$id.png
/usr/share/man/man1/glimra.1.gz
/usr/share/metainfo/$id.metainfo.xml"
actual=$(cd "$root" && find . ! -type d | sed 's|^\.||' | sort)
[ "$actual" = "$expected" ] || fail "the package installs:
$actual"
for size in 32 128 256; do
  got=$(identify -format '%wx%h' "$root/usr/share/icons/hicolor/${size}x${size}/apps/$id.png")
  [ "$got" = "${size}x${size}" ] || fail "the ${size}x${size} icon is $got"
done
for program in usr/bin/glimra usr/libexec/glimra/glimra-web-view; do
  case $(file -b "$root/$program") in *ELF*", stripped"*) ;; *) fail "/$program is not a stripped ELF executable" ;; esac
done
pass "it installs the program and its web-view helper, the desktop entry, icons of 32, 128 and 256 pixels, the metainfo, the manual page and the documents"

entry=$root/usr/share/applications/$id.desktop
[ "$(desktop_key "$entry" Name)" = Glimra ] || fail "Name is $(desktop_key "$entry" Name)"
[ "$(desktop_key "$entry" Comment)" = "A cursor with eyes and a personality." ] || fail "Comment is $(desktop_key "$entry" Comment)"
[ "$(desktop_key "$entry" Icon)" = "$id" ] || fail "Icon is $(desktop_key "$entry" Icon)"
[ "$(desktop_key "$entry" Exec)" = glimra ] || fail "Exec is $(desktop_key "$entry" Exec)"
[ -n "$(desktop_key "$entry" Keywords)" ] || fail "the desktop entry has no Keywords"
! grep -q '^Terminal=' "$entry" || fail "the desktop entry names a terminal"
desktop-file-validate "$entry" >"$ARTIFACTS/desktop-file-validate.txt" 2>&1 ||
  fail "desktop-file-validate: $(cat "$ARTIFACTS/desktop-file-validate.txt")"
pass "the desktop entry names Glimra, its tagline, its icon, its command and keywords, and desktop-file-validate passes it"

appstreamcli validate-tree --no-net --strict "$root" >"$ARTIFACTS/appstreamcli.txt" 2>&1 ||
  fail "appstreamcli: $(cat "$ARTIFACTS/appstreamcli.txt")"
grep -q '<metadata_license>CC0-1.0</metadata_license>' "$root/usr/share/metainfo/$id.metainfo.xml" ||
  fail "the metainfo has no CC0-1.0 metadata licence"
pass "appstreamcli validates the installed tree (metainfo, desktop entry and icon together)"

lintian --fail-on error,warning --no-tag-display-limit "$deb" >"$ARTIFACTS/lintian.txt" 2>&1 ||
  fail "lintian: $(grep -E '^[EW]:' "$ARTIFACTS/lintian.txt" || cat "$ARTIFACTS/lintian.txt")"
pass "lintian reports no errors and no warnings"
