#!/usr/bin/env bash
# Configures and builds everything into build/ (or $BUILD_DIR). With
# QINGLAN_WARNINGS_AS_ERRORS=ON (as scripts/test.sh sets it) every compiler
# warning fails the build.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DQINGLAN_WARNINGS_AS_ERRORS="${QINGLAN_WARNINGS_AS_ERRORS:-OFF}" >/dev/null
cmake --build "$BUILD_DIR" -j "$(nproc)"
