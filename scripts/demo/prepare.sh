#!/usr/bin/env bash
# Makes the files the demo server hands out: a background picture, a short
# piece of music (MP3), a client package (7z) of some tens of megabytes with a
# program in it, and the key and certificate of its https port, which the demo
# build's engine trusts.
#
#   scripts/demo/prepare.sh FOLDER
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# Bumped whenever the files change, so an older set is made again.
version=4
mkdir -p "$1"
out=$(cd "$1" && pwd)   # the package is made from inside another folder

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

# The package: a program that says hello, with some tens of megabytes of
# generated data beside it (incompressible, so the package stays that large).
# The program is a Tk script (wish): Tk draws through fontconfig, so its Chinese
# shows in the CJK font whatever the locale, where X's core fonts (xmessage's)
# have no Chinese at all. Its text is read as UTF-8 whatever the locale says;
# without a display it says hello on its output.
pkg=$(mktemp -d)
mkdir -p "$pkg/data"
cat > "$pkg/start.sh" <<'CLIENT'
#!/bin/sh
# 青岚演示客户端. The next line is the shell's alone: for Tk a comment. \
[ -n "$DISPLAY" ] && wish -encoding utf-8 "$0" "$@" 2>/dev/null || echo "青岚演示客户端已启动"; exit 0
wm title . "青岚演示客户端"
label .text -text "青岚演示客户端已启动" -font {"WenQuanYi Micro Hei" 16} -padx 40 -pady 20
button .ok -text "确定" -font {"WenQuanYi Micro Hei" 12} -width 8 -command exit
pack .text
pack .ok -pady {0 16}
tk::PlaceWindow .
CLIENT
chmod +x "$pkg/start.sh"
for n in 1 2 3 4; do head -c 10000000 /dev/urandom > "$pkg/data/assets-$n.bin"; done
echo "青岚演示客户端 1.0" > "$pkg/说明.txt"
rm -f "$out/client.7z"
(cd "$pkg" && 7z a -bd -mx=1 "$out/client.7z" . >/dev/null)
rm -rf "$pkg"
# The https port's own certificate, for 127.0.0.1 alone.
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 3650 -subj /CN=127.0.0.1 \
  -addext subjectAltName=IP:127.0.0.1 -keyout "$out/tls-key.pem" -out "$out/tls-cert.pem" 2>/dev/null
chmod 600 "$out/tls-key.pem"

echo "$version" > "$out/prepared"
