#!/usr/bin/env bash
# Installs, from Debian's packages, everything the program, its tests and its
# demo need. Packages already present are left alone.
set -euo pipefail

packages=(
  # build (zip packs the engine archive)
  cmake ninja-build g++ pkg-config clang-format zip
  # the program's libraries
  qt6-base-dev qt6-multimedia-dev libgl-dev libxcb1-dev
  # Qt's own texts (its standard dialogs) in Chinese
  qt6-translations-l10n
  libcurl4-openssl-dev libssl-dev ca-certificates
  libminizip-dev zlib1g-dev libarchive-dev liblzma-dev duktape-dev
  # the download engine the program carries
  aria2
  # the desktop's opener for web pages and documents (xdg-open)
  xdg-utils
  # tests: GoogleTest, the in-process HTTP servers, archives made at test time
  libgtest-dev libgmock-dev libcpp-httplib-dev p7zip-full zip unzip bzip2 xz-utils
  # tests: the openssl command checks the cipher's output
  openssl
  # tests: the locale data from which a test makes a locale with a decimal comma
  locales
  # the sanitizer build and the fuzz targets: clang, its sanitizer and libFuzzer
  # runtimes, and the symbolizer that makes their reports readable
  clang libclang-rt-14-dev llvm-14
  # windows: a CJK font, a virtual display with a compositing manager, screenshots
  fonts-wqy-microhei xvfb xauth x11-utils imagemagick xcompmgr
  # clicks on the program's windows for the screenshots of the download road
  xdotool
  # windows: a window manager, so that screenshots show the title bars of dialogs
  openbox
  # the demo's local services and the files they serve; tk for the demo client
  python3 lame tk
  # benchmarks: the archivers our own is measured against
  libarchive-tools
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO=sudo
  $SUDO apt-get update -q
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
