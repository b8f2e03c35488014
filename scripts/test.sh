#!/usr/bin/env bash
# Sets up what is missing, checks the code's layout, builds with warnings as
# errors, and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/check-format.sh
QINGLAN_WARNINGS_AS_ERRORS=ON scripts/build.sh
BUILD_DIR=${BUILD_DIR:-build}
cd "$BUILD_DIR"
ctest --output-on-failure -j "$(nproc)"
