#!/usr/bin/env bash
# Sets up what is missing, checks the code's layout, builds everything with
# warnings as errors (into build/, reusing what scripts/run.sh built there), and
# runs every test; then builds everything once more with AddressSanitizer and
# UndefinedBehaviorSanitizer, runs every test under them and runs each fuzz
# target briefly (scripts/sanitized-test.sh).
# QINGLAN_QUICK_TEST=1 stops after the plain tests.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/check-format.sh
scripts/build.sh
BUILD_DIR=${BUILD_DIR:-build}
(cd "$BUILD_DIR" && ctest --output-on-failure -j "$(nproc)")
if [ "${QINGLAN_QUICK_TEST:-}" != 1 ]; then
  scripts/sanitized-test.sh
fi
