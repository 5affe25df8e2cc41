#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs every Debian 12 package Tumblewick needs to build, run and test.
# Safe to run again: apt-get skips what is already installed.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build ccache pkg-config clang clang-format
  # Qt 6
  qt6-base-dev qt6-base-dev-tools qt6-multimedia-dev qt6-svg-dev
  libgl-dev libxkbcommon-dev
  # native libraries
  libsqlite3-dev libsndfile1-dev libespeak-ng-dev espeak-ng-data
  libavcodec-dev libavformat-dev libswresample-dev libavutil-dev
  libpocketsphinx-dev pocketsphinx-en-us libsphinxbase-dev
  libxtst-dev libx11-dev libxcb1-dev libxcb-shape0-dev
  # run time: the desktop's document opener
  xdg-utils
  # the help file's compiler (chmcmd)
  fp-utils-3.2.2
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth x11-utils dbus dbus-x11 python3-dbusmock libxcb-damage0-dev
  pulseaudio pulseaudio-utils sox flite
  # character sound fixtures in other codecs (MP3, GSM, ADPCM) are encoded by it at test time
  ffmpeg
  # the Debian package (cpack's DEB generator reads library dependencies with dpkg-shlibdeps)
  # and its checks
  dpkg-dev file lintian desktop-file-utils appstream
)

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: all packages present"
  exit 0
fi

echo "setup: installing ${missing[*]}"
"${sudo_cmd[@]}" apt-get update -q
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
