#!/usr/bin/env bash
# Installs what the build and the tests need on Debian 12, then configures and builds.
# Usage: scripts/setup.sh [debug|release]   (debug = the sanitizer build the tests use)
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(
  build-essential cmake ninja-build lld-16 pkg-config gettext
  libwxgtk3.2-dev libsdl2-dev libsdl2-mixer-dev libssl-dev libcurl4-openssl-dev
  nlohmann-json3-dev libhowardhinnant-date-dev tzdata libcrypt-dev libspdlog-dev libfmt-dev
  libspeechd-dev speech-dispatcher speech-dispatcher-espeak-ng
  libx11-dev libxtst-dev libxi-dev libxss-dev libatk1.0-dev libgtk-3-dev libfontconfig-dev
  libgtest-dev libgmock-dev libcpp-httplib-dev
  xvfb xauth openbox dbus-x11 at-spi2-core python3-pyatspi python3-gi python3 xclip orca xdotool
  xdg-utils pulseaudio-utils weston xwayland libfaketime
  locales
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi

# Locales the time-locale switch relies on.
need_gen=0
for l in en_US.UTF-8 id_ID.UTF-8; do
  locale -a 2>/dev/null | grep -qi "^${l%%.*}\.utf8$" || need_gen=1
done
if [ $need_gen -eq 1 ]; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  for l in "en_US.UTF-8 UTF-8" "id_ID.UTF-8 UTF-8"; do
    grep -q "^$l" /etc/locale.gen 2>/dev/null || echo "$l" | $SUDO tee -a /etc/locale.gen >/dev/null
  done
  $SUDO locale-gen
fi

kind="${1:-release}"
case "$kind" in
  debug) dir=build-test; type=Debug; san=ON ;;
  *)     dir=build;      type=RelWithDebInfo; san=OFF ;;
esac
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" -DORVANE_SANITIZE="$san"
cmake --build "$dir" -j "$(nproc)"
