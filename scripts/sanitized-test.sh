#!/usr/bin/env bash
# Builds everything once more with AddressSanitizer and UndefinedBehaviorSanitizer
# (clang) into build-sanitize/ (or $SANITIZE_BUILD_DIR), runs every test there, and
# runs each fuzz target of fuzz/ for $FUZZ_SECONDS seconds (20 by default), several
# at a time. Any sanitizer report, failed test or fuzz finding fails the run; a
# finding's input is kept in build-sanitize/fuzz-findings/.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${SANITIZE_BUILD_DIR:-build-sanitize}
FUZZ_SECONDS=${FUZZ_SECONDS:-20}
jobs=${QINGLAN_JOBS:-$(nproc)}  # parallel build and test jobs

CC=clang CXX=clang++ cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQINGLAN_SANITIZE=ON -DQINGLAN_BUILD_BENCH=OFF >/dev/null
cmake --build "$BUILD_DIR" -j "$jobs"

# Readable stacks in reports; leaks are reported at exit (LeakSanitizer is on by
# default with AddressSanitizer on Linux).
symbolizer=/usr/lib/llvm-14/bin/llvm-symbolizer
[ -x "$symbolizer" ] && export ASAN_SYMBOLIZER_PATH=$symbolizer
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:check_initialization_order=1:strict_init_order=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/scripts/leak-suppressions.txt}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

# One loader test stays with the plain build: it compares the process's memory
# map before and after a load, and the sanitizer's allocator maps memory
# meanwhile. The archiver library the tests map keeps the sanitizers too, so
# every archive test runs it under them.
unsanitized='InMemoryDll\.MissingNeededLibraryReleasesEverything'

echo "== tests under AddressSanitizer and UndefinedBehaviorSanitizer"
(cd "$BUILD_DIR" && ctest --output-on-failure -j "$jobs" -E "$unsanitized")

echo "== fuzz targets, ${FUZZ_SECONDS} s each"
findings="$BUILD_DIR/fuzz-findings"
work="$BUILD_DIR/fuzz-corpus"
rm -rf "$findings"
mkdir -p "$findings" "$work"

# Archives for the zip unit's seeds: a folder, a file, a carried program's
# permission bits, and names that try to leave the folder.
mkdir -p "$work/zip_unit"
python3 - "$work/zip_unit" <<'PY'
import sys, zipfile, os
folder = sys.argv[1]
with zipfile.ZipFile(os.path.join(folder, "seed.zip"), "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("aria2/", "")
    info = zipfile.ZipInfo("aria2/aria2c")
    info.external_attr = 0o755 << 16
    info.create_system = 3
    z.writestr(info, b"\x7fELF" + b"\0" * 60)
    z.writestr("aria2\\aria2.conf", "enable-rpc=true\n")
    z.writestr("../escape", "x")
    z.writestr("/absolute", "x")
PY

# Real 7z archives (and what is cut from them) for the archiver's targets.
fuzz/make-archiver-seeds.sh "$work"

run_target() {
  local program=$1 name
  name=$(basename "$program")
  name=${name%_fuzz}
  mkdir -p "$work/$name"
  local seeds=()
  [ -d "fuzz/corpus/$name" ] && seeds=("fuzz/corpus/$name")
  local options=()
  [ -f "fuzz/$name.dict" ] && options=("-dict=fuzz/$name.dict")
  if "$program" "$work/$name" "${seeds[@]}" "${options[@]}" -max_total_time="$FUZZ_SECONDS" -timeout=10 -rss_limit_mb=2048 \
       -artifact_prefix="$findings/$name-" -print_final_stats=1 >"$findings/$name.log" 2>&1; then
    echo "$name: $(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$findings/$name.log" | grep -o '[0-9]*$') runs, no finding"
    rm -f "$findings/$name.log"
  else
    echo "$name: FINDING (log and input in $findings)"
    tail -n 40 "$findings/$name.log"
    return 1
  fi
}
export -f run_target
export work findings FUZZ_SECONDS
# Half the cores: each target runs alone in its process, and the machine stays usable.
parallel=$(( jobs > 1 ? jobs / 2 : 1 ))
ls "$BUILD_DIR"/fuzz/*_fuzz | xargs -P "$parallel" -I{} bash -c 'run_target "$1"' _ {}
