#!/usr/bin/env bash
# Installs everything Glimra needs to build, run and test on Debian 12 (bookworm) or 13 (trixie).
set -euo pipefail
cd "$(dirname "$0")/.."

SUDO=""
if [ "$(id -u)" != 0 ]; then SUDO="sudo"; fi

PACKAGES=(
  build-essential cmake ninja-build pkg-config git
  libgtk-3-dev libwebkit2gtk-4.1-dev libayatana-appindicator3-dev
  libjavascriptcoregtk-4.1-dev libcairo2-dev libpixman-1-dev libpango1.0-dev fonts-dejavu-core
  libx11-dev libxi-dev libxfixes-dev libxrandr-dev libxss-dev libxtst-dev libxext-dev libxrender-dev libglib2.0-dev libpng-dev libbrotli-dev libicu-dev
  nlohmann-json3-dev libgtest-dev libgmock-dev libbenchmark-dev
  nodejs chromium
  python3-gi xvfb xdotool x11-utils x11-xkb-utils x11-xserver-utils xauth openbox xcompmgr picom xfwm4 kwin-x11 xterm imagemagick
  dbus-x11 dbus x11-apps linux-perf tzdata trayer dmz-cursor-theme
  dpkg-dev file lintian desktop-file-utils appstream
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "[glimra] installing: ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

if [ ! -d node_modules/playwright-core ] || [ ! -x node_modules/.bin/esbuild ]; then
  npm ci --no-audit --no-fund --loglevel=error
fi
