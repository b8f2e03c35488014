#!/usr/bin/env bash
# Sets up what is missing, builds, and starts the program: the demo build, with
# its local demo services (cloud document, picture, music, package) on the
# loopback address. With no display, the program runs on a virtual display,
# is clicked down the download road, and a screenshot of each page is saved.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
BUILD_DIR=${BUILD_DIR:-build}
program="$BUILD_DIR/qinglan-demo"
export QINGLAN_DEMO_FILES="$BUILD_DIR/demo-files"

if [ -z "${DISPLAY:-}" ]; then
  shots="$BUILD_DIR/screenshots"
  scripts/demo/with-services.sh scripts/screenshot-road.sh "$program" "$shots" >/dev/null
  echo "No display: the program ran on a virtual display and went down the download road;"
  echo "a screenshot of each page is in $shots (welcome, location, progress, panel, install, question, finished)"
else
  scripts/demo/with-services.sh "$program"
fi
