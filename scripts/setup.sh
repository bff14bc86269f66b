#!/bin/sh
# Installs what building, running and testing need on Debian 12.
set -eu

PACKAGES="cmake ninja-build g++ pkg-config libglib2.0-dev-bin libgtk-4-dev libwebkitgtk-6.0-dev libsoup-3.0-dev
libx11-dev fonts-noto-cjk libgtest-dev xvfb xauth xdotool xclip imagemagick dbus dbus-x11
desktop-file-utils appstream lintian dpkg-dev openssl at-spi2-core python3-pyatspi iso-codes"

missing=""
for package in $PACKAGES; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing="$missing $package"
done
# Node.js and npm may come from elsewhere than Debian (whose npm package
# conflicts with such a nodejs): any working pair will do.
command -v node >/dev/null 2>&1 || missing="$missing nodejs"
command -v npm >/dev/null 2>&1 || missing="$missing npm"
if [ -n "$missing" ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO=sudo
  $SUDO apt-get update -q
  # shellcheck disable=SC2086
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends $missing
fi
