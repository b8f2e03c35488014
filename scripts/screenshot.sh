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

. "$(dirname "$0")/lib/virtual-display.sh"

data=${XDG_DATA_HOME:-$(mktemp -d)}
app=""
compositor=""
xvfb=""
trap 'kill $app $compositor $xvfb 2>/dev/null || true' EXIT
start_virtual_display 91 160
# A compositing manager blends translucent windows (the main window's shadow)
# over what lies beneath, as a desktop does.
xcompmgr -d "$display" >/dev/null 2>&1 &
compositor=$!

start_program_until_shown "$program" "$data"
mkdir -p "$(dirname "$out")"
import -display "$display" -window root -crop 954x580+0+0 +repage "$out"
kill -0 "$app" 2>/dev/null || { echo "the program ended by itself" >&2; exit 1; }
echo "$out"
