#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when any is missing.
set -euo pipefail
pkgs=(build-essential cmake ninja-build ccache pkg-config
      libwxgtk3.2-dev libgtk-3-dev libnetcdf-dev liblog4cxx-dev libboost-dev
      libxml2-dev libxslt1-dev zlib1g-dev
      libgtest-dev libgmock-dev libbenchmark-dev
      xvfb xauth openbox xfwm4 twm dbus-daemon x11-utils libxtst-dev weston wl-clipboard fonts-liberation fonts-dejavu-core locales-all
      libcairo2-dev poppler-utils ghostscript librsvg2-bin cups-daemon cups-client libcups2-dev)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -eq 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${missing[@]}"
else
  echo "Missing packages. Run as root:" >&2
  echo "  apt-get install -y ${missing[*]}" >&2
  exit 1
fi
