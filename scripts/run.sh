#!/usr/bin/env bash
# Sets up what is missing, builds, and starts the program: the demo build, with
# its local demo services (cloud document, picture, music, package) on the
# loopback address. With no display, the program runs on a virtual display and
# a screenshot of its first page is saved.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
BUILD_DIR=${BUILD_DIR:-build}
program="$BUILD_DIR/qinglan-demo"
export QINGLAN_DEMO_FILES="$BUILD_DIR/demo-files"

if [ -z "${DISPLAY:-}" ]; then
  shot="$BUILD_DIR/screenshots/first-page.png"
  scripts/demo/with-services.sh scripts/screenshot.sh "$program" "$shot" >/dev/null
  echo "No display: the program ran on a virtual display; its first page is in $shot"
else
  scripts/demo/with-services.sh "$program"
fi
