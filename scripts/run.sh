#!/usr/bin/env bash
# Sets up what is missing, builds, and starts the program (the demo build,
# configured for local demo services on the loopback address).
# With no display, it runs under a virtual display and saves a screenshot.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
BUILD_DIR=${BUILD_DIR:-build}
program="$BUILD_DIR/qinglan-demo"

if [ -z "${DISPLAY:-}" ]; then
  shot="$BUILD_DIR/screenshots/first-page.png"
  scripts/screenshot.sh "$program" "$shot" >/dev/null
  echo "No display: the program ran on a virtual display; its first page is in $shot"
else
  exec "$program"
fi
