#!/usr/bin/env bash
# Installs the Debian and npm packages the project needs. Safe to run again:
# apt-get runs only when a package is missing, npm only when a lock file changed.
set -euo pipefail
cd "$(dirname "$0")/.."

DEB_PACKAGES=(
  cmake ninja-build ccache g++ pkg-config make dpkg-dev file
  nlohmann-json3-dev libyaml-cpp-dev libvalijson-dev libcpp-httplib-dev
  libcurl4-openssl-dev libssl-dev libcairo2-dev libfreetype-dev
  libturbojpeg0-dev libspng-dev libpng-dev zlib1g-dev libdeflate-dev libicu-dev
  libespeak-ng-dev
  libavformat-dev libavcodec-dev libswscale-dev libavutil-dev libyuv-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  clang-16 libclang-rt-16-dev
  gstreamer1.0-libav gstreamer1.0-plugins-good
  desktop-file-utils appstream
  libxml2-dev melt
  locales ffmpeg chromium xvfb xauth openbox xdotool x11-utils imagemagick curl fonts-noto-color-emoji
)
# Node.js and npm may come from elsewhere than Debian; install them only when missing.
if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
  DEB_PACKAGES+=(nodejs npm)
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

missing=()
for pkg in "${DEB_PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$pkg")
  fi
done
if [ "${#missing[@]}" -gt 0 ]; then
  echo "deps: installing ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# npm packages: the root manifest holds the built-in font and the browser test
# driver; the UI has its own manifest.
npm_install() {
  local dir="$1"
  local stamp="$dir/node_modules/.zelk-lock-stamp"
  if [ -f "$stamp" ] && cmp -s "$dir/package-lock.json" "$stamp"; then
    return
  fi
  (cd "$dir" && npm ci --no-audit --no-fund --loglevel=error)
  cp "$dir/package-lock.json" "$stamp"
}
npm_install .
if [ -f frontend/package-lock.json ]; then npm_install frontend; fi
