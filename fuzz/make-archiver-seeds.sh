#!/usr/bin/env bash
# Makes the seeds of the archiver's fuzz targets from real archives made by
# 7z: make-archiver-seeds.sh WORK fills WORK/<target>/ for each target.
set -euo pipefail
work=$1
source=$(mktemp -d)
trap 'rm -rf "$source"' EXIT

# A small tree: text, a Chinese name, an empty file and folder, a link.
mkdir -p "$source/tree/数据/深层" "$source/tree/empty"
printf 'hello\n' >"$source/tree/readme.txt"
seq 1 3000 >"$source/tree/数据/numbers.txt"
head -c 3000 /dev/urandom >"$source/tree/数据/深层/blob.bin"
: >"$source/tree/数据/empty.txt"
ln -s readme.txt "$source/tree/link"

mkdir -p "$work/archiver_sevenzip_header"
make7z() { (cd "$source/tree" && 7z a "$@" >/dev/null); }
make7z -mx=1 "$work/archiver_sevenzip_header/default.7z" .
make7z -mhc=off "$work/archiver_sevenzip_header/plain-header.7z" .
make7z -mhc=off -ms=off "$work/archiver_sevenzip_header/folder-per-file.7z" .
make7z -mhc=off -mx=0 "$work/archiver_sevenzip_header/stored.7z" .
make7z -mhc=off -m0=lzma "$work/archiver_sevenzip_header/lzma.7z" .
make7z -mhc=off -mf=BCJ "$work/archiver_sevenzip_header/filter.7z" .
# Machine code, as 7-Zip packs it: the x86 filter at -mx5, BCJ2's four streams at -mx9.
cp /usr/bin/true "$source/tree/program"
make7z -mhc=off -mx=5 "$work/archiver_sevenzip_header/x86.7z" .
make7z -mhc=off -mx=9 "$work/archiver_sevenzip_header/bcj2.7z" .
# The filters of ARM64 and RISC-V programs.
make7z -mhc=off -mf=ARM64 "$work/archiver_sevenzip_header/arm64.7z" .
make7z -mhc=off -mf=RISCV "$work/archiver_sevenzip_header/riscv.7z" .
rm "$source/tree/program"

# Raw LZMA2 streams, as the lzma2_blocks target reads them: the unpacked
# size (8 bytes, little-endian), a byte choosing the least block size, the
# stream. One of three blocks (made on two threads); one whose literals take
# other context bits; one that begins with stored data that matches copy from.
mkdir -p "$work/archiver_lzma2_blocks"
{ (yes "a line of the game's settings = 12345" || true) | head -c 2000000; head -c 20000 /dev/urandom; seq 1 20000; } \
  >"$source/numbers"
head -c 20000 /dev/urandom >"$source/half"
cat "$source/half" "$source/half" >"$source/twice"
stream_seed() {  # NAME FILE SWITCHES...
  local name=$1 file=$2
  shift 2
  (cd "$source" && rm -f "$name.7z" && 7z a -mhc=off "$@" "$name.7z" "$file" >/dev/null)
  python3 - "$source/$name.7z" "$(stat -c %s "$source/$file")" "$work/archiver_lzma2_blocks/$name" <<'PY'
import struct, sys
archive, size, seed = sys.argv[1], int(sys.argv[2]), sys.argv[3]
data = open(archive, 'rb').read()
header_offset = struct.unpack_from('<Q', data, 12)[0]
stream = data[32:32 + header_offset]
for least in (0, 17, 21):
    open(f'{seed}-{least}', 'wb').write(struct.pack('<Q', size) + bytes([least]) + stream)
PY
}
stream_seed blocks numbers -m0=lzma2 -mmt=2 -mx=1
stream_seed context-bits numbers -m0=lzma2:lc=1:lp=3:pb=0 -mmt=1 -mx=5
stream_seed stored-then-matches twice -m0=lzma2 -mmt=1 -mx=5

# Pattern, name and link target, separated by zero bytes; the first byte
# chooses backslash separators (1) and recursion (2).
mkdir -p "$work/archiver_names"
names() { printf "$1" >"$work/archiver_names/$2"; }
names '\003data/*\000data/深层/说明.txt\000../readme.txt' plain
names '\001*.txt\000..\\escape.txt\000../../out' climbing
names '\003\000./C:/x//./y\\z\000a/./b/../c' drive
names '\002s?ve*\000/absolute/path\000/etc/passwd' absolute

# Raw Deflate and Deflate64 streams, as the inflater target reads them: a
# byte choosing the variant (1: Deflate64) and the size of the input's runs,
# then the stream. Deflate from zlib at several levels and strategies;
# Deflate64 from zip entries that 7z packs (its long matches and far
# distances come from repeats of a random run and from zeros).
mkdir -p "$work/archiver_inflater"
head -c 50000 /dev/urandom >"$source/far"
{ cat "$source/far" "$source/far"; head -c 200000 /dev/zero; seq 1 20000; } >"$source/deflate"
(cd "$source" && 7z a -tzip -mm=Deflate64 deflate64.zip deflate >/dev/null)
python3 - "$source/deflate" "$source/deflate64.zip" "$work/archiver_inflater" <<'PY'
import struct, sys, zlib
source, zip_path, out = sys.argv[1], sys.argv[2], sys.argv[3]
data = open(source, 'rb').read()
for level, strategy, run in ((1, zlib.Z_DEFAULT_STRATEGY, 0), (9, zlib.Z_FIXED, 17), (6, zlib.Z_HUFFMAN_ONLY, 3),
                             (0, zlib.Z_DEFAULT_STRATEGY, 0)):
    packer = zlib.compressobj(level, zlib.DEFLATED, -15, 8, strategy)
    stream = packer.compress(data[-60000:]) + packer.flush()
    open(f'{out}/deflate-{level}-{strategy}', 'wb').write(bytes([run << 1]) + stream)
archive = open(zip_path, 'rb').read()
size, = struct.unpack_from('<I', archive, 18)
name_length, extra_length = struct.unpack_from('<HH', archive, 26)
stream = archive[30 + name_length + extra_length:][:size]
open(f'{out}/deflate64', 'wb').write(bytes([1]) + stream)
open(f'{out}/deflate64-runs', 'wb').write(bytes([1 | (5 << 1)]) + stream)
PY
