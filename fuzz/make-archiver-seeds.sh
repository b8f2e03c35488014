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

# Headers of many kinds, most written plain (-mhc=off) so that mutations
# reach their fields, some packed: one folder or one per file, every coder
# and filter 7-Zip writes, times and attributes, encrypted data and an
# encrypted header, an archive of empty files only, many small files.
header=$work/archiver_sevenzip_header
mkdir -p "$header"
make7z() { (cd "$source/tree" && 7z a "$@" >/dev/null); }
make7z -mx=1 "$header/default.7z" .
make7z -mhc=off "$header/plain-header.7z" .
make7z -mhc=off -ms=off "$header/folder-per-file.7z" .
make7z -mhc=off -mx=0 "$header/stored.7z" .
make7z -mhc=off -m0=lzma "$header/lzma.7z" .
make7z -mhc=off -m0=lzma:lc=8:lp=4 "$header/lzma-context-bits.7z" .
make7z -mhc=off -m0=PPMd "$header/ppmd.7z" .
make7z -mhc=off -m0=BZip2 "$header/bzip2.7z" .
make7z -mhc=off -m0=Deflate "$header/deflate.7z" .
make7z -mhc=off -m0=Deflate64 "$header/deflate64.7z" .
make7z -mhc=off -mf=BCJ "$header/filter.7z" .
make7z -mhc=off -mf=Delta:4 "$header/delta.7z" .
make7z -mhc=off -mf=ARM64 "$header/arm64.7z" .
make7z -mhc=off -mtc=on -mta=on -mtm=on -mtr=on "$header/times.7z" .
make7z -mhc=off -snl "$header/links.7z" .
make7z -mhc=off -pfuzz "$header/encrypted.7z" .
make7z -mhe=on -pfuzz "$header/encrypted-header.7z" .
(cd "$source/tree" && 7z a -mhc=off "$header/empty-files.7z" 数据/empty.txt empty >/dev/null)
mkdir -p "$source/many"
for i in $(seq 1 60); do printf 'file %d\n' "$i" >"$source/many/f$i.txt"; done
(cd "$source/many" && 7z a -mhc=off -ms=off "$header/many-files.7z" . >/dev/null)
(cd "$source/many" && 7z a -mhc=off -ms=4f "$header/many-folders.7z" . >/dev/null)
# Machine code, as 7-Zip packs it: the x86 filter at -mx5, BCJ2's four streams at -mx9.
cp /usr/bin/true "$source/tree/program"
make7z -mhc=off -mx=5 "$header/x86.7z" .
make7z -mhc=off -mx=9 "$header/bcj2.7z" .
make7z -mx=9 "$header/bcj2-packed-header.7z" .
make7z -mhc=off -m0=lzma -mf=BCJ "$header/x86-lzma.7z" .
# The filters of ARM64 and RISC-V programs, over a program.
make7z -mhc=off -mf=ARM64 "$header/arm64-program.7z" .
make7z -mhc=off -mf=RISCV "$header/riscv.7z" .
rm "$source/tree/program"

# Raw LZMA2 streams, as the lzma2 targets read them: the unpacked size (8
# bytes, little-endian), for the blocks target a byte choosing the least
# block size, then the stream. Small (a few KiB to 200 KiB unpacked), so that
# each run is quick: chunks made by liblzma with several context bits,
# dictionaries and kinds of data; streams of several blocks (liblzma's
# streams one after the other, each resetting the dictionary); the main
# stream of a 7z x86 folder; and the crafted streams of the decoder's tests,
# the sound one and those a decoder must refuse.
mkdir -p "$work/archiver_lzma2_blocks" "$work/archiver_lzma2_stream"
python3 - "$work" "$(dirname "$0")/../tests/archive" <<'PY'
import lzma, os, random, struct, sys
work, crafted_dir = sys.argv[1], sys.argv[2]
sys.path.insert(0, crafted_dir)
import lzma_symbols

rng = random.Random(23)
text = lzma_symbols.text
kinds = {
    'text': lambda n: text(n),
    'random': lambda n: bytes(rng.getrandbits(8) for _ in range(n)),
    'mixed': lambda n: text(n // 2) + bytes(rng.getrandbits(8) for _ in range(n // 4)) + text(n // 4)[::-1],
    'zeros': lambda n: bytes(n),
    'twice': lambda n: (lambda half: half + half)(bytes(rng.getrandbits(8) for _ in range(n // 2))),
}


def raw(data, **options):
    filters = [{'id': lzma.FILTER_LZMA2, 'dict_size': 64 << 10, **options}]
    return lzma.compress(data, format=lzma.FORMAT_RAW, filters=filters)


def seed(name, size, stream):
    head = struct.pack('<Q', size)
    open(f'{work}/archiver_lzma2_stream/{name}', 'wb').write(head + stream)
    for least in (0, 12, 16):
        open(f'{work}/archiver_lzma2_blocks/{name}-{least}', 'wb').write(head + bytes([least]) + stream)


for kind, make in kinds.items():
    for size in (3000, 70000):
        data = make(size)
        seed(f'{kind}-{size}', size, raw(data))
        seed(f'{kind}-{size}-lc0-lp2-pb0', size, raw(data, lc=0, lp=2, pb=0))
        seed(f'{kind}-{size}-lc4-pb4', size, raw(data, lc=4, lp=0, pb=4))
        seed(f'{kind}-{size}-fast', size, raw(data, preset=0))
# Blocks: streams one after the other, each but the last without its end mark.
parts = [kinds[kind](size) for kind, size in (('text', 40000), ('random', 20000), ('mixed', 50000), ('zeros', 9000))]
seed('blocks', sum(map(len, parts)), b''.join(raw(part)[:-1] for part in parts) + b'\0')
crafted = {**lzma_symbols.CASES, **lzma_symbols.SOUND, 'zero-data': lambda: lzma_symbols.zero_data(64 << 10)}
for case, make in crafted.items():
    stream = make()
    seed(f'crafted-{case}', lzma_symbols.unpacked_size(stream), stream)
PY
# The main stream of an x86 folder, as 7z packs a program.
head -c 150000 /usr/bin/bash >"$source/program"
(cd "$source" && 7z a -mhc=off -mf=BCJ -m0=lzma2:d=64k program.7z program >/dev/null)
python3 - "$source/program.7z" "$work" <<'PY'
import struct, sys
data = open(sys.argv[1], 'rb').read()
stream = data[32:32 + struct.unpack_from('<Q', data, 12)[0]]
open(f'{sys.argv[2]}/archiver_lzma2_stream/x86-main', 'wb').write(struct.pack('<Q', 150000) + stream)
PY

# LZMA streams, as the lzma target reads them: the unpacked size (8 bytes,
# little-endian), the properties byte, a byte giving the input's runs, then
# the stream. liblzma's (with an end mark) of several properties; the
# crafted streams of lc 8 and lp 4, sound and not; and 7z's of wide literal
# coders, without an end mark.
mkdir -p "$work/archiver_lzma_stream"
python3 - "$work/archiver_lzma_stream" "$(dirname "$0")/../tests/archive" <<'PY'
import lzma, random, struct, sys
out, crafted_dir = sys.argv[1], sys.argv[2]
sys.path.insert(0, crafted_dir)
import lzma_symbols

rng = random.Random(29)


def seed(name, size, properties, run, stream):
    open(f'{out}/{name}', 'wb').write(struct.pack('<Q', size) + bytes([properties, run]) + stream)


data = {'text': lzma_symbols.text(20000), 'random': bytes(rng.getrandbits(8) for _ in range(5000)),
        'zeros': bytes(30000)}
for kind, payload in data.items():
    for lc, lp, pb, run in ((3, 0, 2, 0), (0, 4, 0, 1), (4, 0, 4, 7), (1, 3, 1, 50)):
        stream = lzma.compress(payload, format=lzma.FORMAT_RAW,
                               filters=[{'id': lzma.FILTER_LZMA1, 'dict_size': 64 << 10, 'lc': lc, 'lp': lp, 'pb': pb}])
        seed(f'{kind}-lc{lc}-lp{lp}-pb{pb}', len(payload), (pb * 5 + lp) * 9 + lc, run, stream)
wide = (2 * 5 + 4) * 9 + 8
seed('wide-sound', 4000, wide, 3, lzma_symbols.wide_sound())
seed('wide-sound-end-mark', 4000, wide, 0, lzma_symbols.wide_sound(True))
for case, make in lzma_symbols.WIDE_CASES.items():
    stream, size = make()
    seed(f'wide-{case}', size, wide, 1, stream)
PY
head -c 60000 /usr/bin/bash >"$source/wide"
for properties in lc=8:lp=4:pb=2 lc=5:lp=0:pb=0; do
  (cd "$source" && rm -f wide.7z && 7z a -mhc=off -m0=lzma:$properties:d=64k wide.7z wide >/dev/null)
  python3 - "$source/wide.7z" "$work/archiver_lzma_stream/7z-${properties//[:=]/}" "$properties" <<'PY'
import struct, sys
data = open(sys.argv[1], 'rb').read()
stream = data[32:32 + struct.unpack_from('<Q', data, 12)[0]]
bits = dict(pair.split('=') for pair in sys.argv[3].split(':'))
properties = (int(bits['pb']) * 5 + int(bits['lp'])) * 9 + int(bits['lc'])
open(sys.argv[2], 'wb').write(struct.pack('<Q', 60000) + bytes([properties, 5]) + stream)
PY
done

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
