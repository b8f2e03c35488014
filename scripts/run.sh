#!/usr/bin/env bash
# Sets up what is missing, builds the demo program (only it and what it needs:
# scripts/test.sh builds the tests and benchmarks into the same build/ later),
# and starts it with its local demo services (cloud document, picture, music,
# package) on the loopback address. With no display, the program runs on a
# virtual display, is clicked down the download road, and a screenshot of each
# page is saved.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh qinglan-demo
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
