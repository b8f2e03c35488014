#!/usr/bin/env bash
# Configures and builds into build/ (or $BUILD_DIR): everything, or only the
# targets named and what they need (scripts/run.sh names the demo program).
# Every compiler warning fails the build, whoever builds: scripts/run.sh and
# scripts/test.sh share build/, and a compile flag that differed between them
# would make each rebuild everything the other built.
# (QINGLAN_WARNINGS_AS_ERRORS=OFF lets warnings pass, in a build of its own.)
#
#   scripts/build.sh [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DQINGLAN_WARNINGS_AS_ERRORS="${QINGLAN_WARNINGS_AS_ERRORS:-ON}" >/dev/null
targets=()
for target in "$@"; do targets+=(--target "$target"); done
cmake --build "$BUILD_DIR" -j "$(nproc)" "${targets[@]}"
