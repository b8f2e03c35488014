#!/usr/bin/env bash
# Starts a program of ours on a virtual display of its own with a compositing
# manager, waits until its main window (854 x 480) shows, saves a screenshot of
# the screen around it (the window at 50, 50 with a margin of 50 on every side)
# and ends it.
#
#   scripts/screenshot.sh PROGRAM OUTPUT.png
#
# The program's data folder is a fresh temporary one unless XDG_DATA_HOME is set.
set -euo pipefail
program=$1
out=$2

display=""
for n in $(seq 91 160); do
  if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then display=":$n"; break; fi
done
[ -n "$display" ] || { echo "no free display number" >&2; exit 1; }

data=${XDG_DATA_HOME:-$(mktemp -d)}
Xvfb "$display" -screen 0 1024x640x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
app=""
compositor=""
trap 'kill $app $compositor $xvfb 2>/dev/null || true' EXIT
for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.05; done
# A compositing manager blends translucent windows (the main window's shadow)
# over what lies beneath, as a desktop does.
xcompmgr -d "$display" >/dev/null 2>&1 &
compositor=$!

env -u QT_QPA_PLATFORM DISPLAY=$display XDG_DATA_HOME=$data "$program" >/dev/null 2>&1 &
app=$!
shown=""
for _ in $(seq 300); do
  if xwininfo -display "$display" -root -tree 2>/dev/null | grep -q ' 854x480+'; then shown=1; break; fi
  kill -0 "$app" 2>/dev/null || break
  sleep 0.1
done
[ -n "$shown" ] || { echo "the main window did not show" >&2; exit 1; }
sleep 1.5   # the opening fade and the first paint
mkdir -p "$(dirname "$out")"
import -display "$display" -window root -crop 954x580+0+0 +repage "$out"
kill -0 "$app" 2>/dev/null || { echo "the program ended by itself" >&2; exit 1; }
echo "$out"
