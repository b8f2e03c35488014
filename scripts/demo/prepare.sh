#!/usr/bin/env bash
# Makes the files the demo server hands out: a background picture, a short
# piece of music (MP3) and a small client package (7z) with a program in it.
#
#   scripts/demo/prepare.sh FOLDER
set -euo pipefail
out=$1
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$out"

# The picture: our default background, warmed to an evening tone.
/usr/bin/convert "$here/../../resources/background.png" -modulate 100,120,80 -depth 8 "$out/demo.png"

# The music: a slow three-note chime, encoded as MP3.
python3 - "$out/demo.wav" <<'PY'
import math, struct, sys, wave
rate = 22050
notes = [523.25, 659.25, 783.99, 659.25]
frames = bytearray()
for n in notes * 2:
    for i in range(int(rate * 0.6)):
        t = i / rate
        v = math.sin(2 * math.pi * n * t) * math.exp(-3 * t) * 0.4
        frames += struct.pack("<h", int(v * 32767))
with wave.open(sys.argv[1], "wb") as w:
    w.setnchannels(1); w.setsampwidth(2); w.setframerate(rate); w.writeframes(bytes(frames))
PY
lame --quiet -b 64 "$out/demo.wav" "$out/demo.mp3"
rm -f "$out/demo.wav"

# The package: a program that says hello, with some data beside it.
pkg=$(mktemp -d)
mkdir -p "$pkg/data"
printf '#!/bin/sh\nxmessage -center "青岚演示客户端已启动" 2>/dev/null || echo "青岚演示客户端已启动"\n' > "$pkg/start.sh"
chmod +x "$pkg/start.sh"
head -c 8000000 /dev/urandom > "$pkg/data/assets.bin"
echo "青岚演示客户端 1.0" > "$pkg/说明.txt"
rm -f "$out/client.7z"
(cd "$pkg" && 7z a -bd -mx=1 "$out/client.7z" . >/dev/null)
rm -rf "$pkg"
