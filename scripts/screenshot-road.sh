#!/usr/bin/env bash
# Takes the demo build down the download road on a virtual display of its own,
# clicking as a user does (xdotool), and keeps a screenshot of each page:
#   welcome.png   the first page, the announcement read and closed
#   location.png  the folder page with the download folder
#   progress.png  the progress page while the package comes in
#   panel.png     the panel that asks for an install folder once it is complete
#   install.png   the folder page in install mode, reached through that panel
#   question.png  the question whether to delete the package, once it is installed
#   finished.png  the finished page with "立即体验"
# Run it with the demo services answering (scripts/demo/with-services.sh).
#
#   scripts/screenshot-road.sh PROGRAM OUTPUT_FOLDER
set -euo pipefail
program=$1
out=$2
mkdir -p "$out"

. "$(dirname "$0")/lib/virtual-display.sh"

data=$(mktemp -d)
downloads="$data/下载 目录"
app=""
xvfb=""
# A road that fails keeps what the screen showed then (failed.png).
trap 'status=$?; [ $status = 0 ] || [ -z "$xvfb" ] || import -display "$display" -window root "$out/failed.png" 2>/dev/null
      kill $app $xvfb 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$data"' EXIT
start_virtual_display 161 230

# The folder a user chose in an earlier run, remembered in the settings file
# (GBK, as the program keeps it).
mkdir -p "$data/qinglan-downloader"
printf '[配置]\r\n下载目录=%s/\r\n' "$downloads" | iconv -f UTF-8 -t GB18030 > "$data/qinglan-downloader/downloadconfig.ini"

# The program's engine takes a fixed port: an engine of an earlier run may
# still be ending there.
for _ in $(seq 100); do
  python3 -c "import socket; socket.create_connection(('127.0.0.1', 7022), 0.2)" 2>/dev/null || break
  sleep 0.1
done

start_program_until_shown "$program" "$data"

# The window at its design place 50, 50 with the same margin on every side.
shoot() {
  import -display "$display" -window root -crop 954x580+0+0 +repage "$out/$1.png"
  kill -0 "$app" 2>/dev/null || { echo "the program ended by itself" >&2; exit 1; }
}
# A left click at a point of the window, which lies at its design place 50, 50.
press() {
  DISPLAY=$display xdotool mousemove --sync $((50 + $1)) $((50 + $2)) click 1
}
# The same, returning once the window has answered it (for a press whose
# handler does not keep the window busy after it has drawn a change).
click() {
  local before
  before=$(screen_look)
  press "$1" "$2"
  wait_until_still "$before"
}
# The main window's caption.
caption() {
  local window
  window=$(xwininfo -display "$display" -root -tree 2>/dev/null | grep ' 854x480+' | head -1 | awk '{print $1}')
  [ -n "$window" ] && xprop -display "$display" -id "$window" _NET_WM_NAME 2>/dev/null | sed -n 's/^[^"]*"\(.*\)"$/\1/p'
}
# Whether a point of the window is drawn light (HSL lightness above 200 of 255).
light_at() {
  local hex r g b
  hex=$(import -display "$display" -window root -crop "1x1+$((50 + $1))+$((50 + $2))" +repage -depth 8 txt:- 2>/dev/null |
        grep -o '#[0-9A-Fa-f]\{6\}' | head -1)
  [ -n "$hex" ] || return 1
  r=$((16#${hex:1:2})) g=$((16#${hex:3:2})) b=$((16#${hex:5:2}))
  local most=$r least=$r
  for c in $g $b; do ((c > most)) && most=$c; ((c < least)) && least=$c; done
  (((most + least) / 2 > 200))
}

click 427 337      # 已阅 in the announcement panel (at 220, 226 + 136, 93)
shoot welcome
click 427 343      # 开始安装 on the welcome page (lower band at 0, 309)
shoot location
# 开始下载, and at once the box 下载完成后自动安装 of the progress page: its
# handler shows that page, and the program takes the clicks in turn, so the
# box is unticked (completion then asks for a folder) before any tick of the
# progress can see the package complete, however long the handler takes.
press 761 445
press 363 434
# The first tick of the progress names it in the caption; the page is shot
# then, while the package comes in (the ticks that follow change it each
# second, so it never holds still).
for _ in $(seq 300); do
  case $(caption) in 已下载*) break ;; esac
  sleep 0.1
done
case $(caption) in 已下载*) ;; *) echo "the download did not start" >&2; exit 1 ;; esac
shoot progress

package="$downloads/演示客户端.7z"
for _ in $(seq 1200); do
  [ -f "$package" ] && [ ! -e "$package.aria2" ] && break
  sleep 0.1
done
[ -f "$package" ] && [ ! -e "$package.aria2" ] || { echo "the download did not complete" >&2; exit 1; }
# The next tick sees it complete and opens the panel (220, 226), light over
# the dark picture.
for _ in $(seq 300); do
  light_at 232 238 && break
  sleep 0.1
done
light_at 232 238 || { echo "the panel did not open" >&2; exit 1; }
wait_until_still
shoot panel

click 427 337      # 已阅 of that panel: the folder page in install mode
shoot install
# 开始安装: the complete package is extracted into the install folder (the
# download folder, which the start button proposed), the archiver's dialog
# showing meanwhile. The demo's cloud document asks to offer its deletion.
click 761 445
# Windows come and go meanwhile (the archiver's dialog): one that closes while
# xdotool reads its name fails that search (BadWindow), so it is asked again.
question=""
for _ in $(seq 600); do
  question=$(DISPLAY=$display xdotool search --name '^提示$' 2>/dev/null | head -1) || true
  [ -n "$question" ] && break
  sleep 0.1
done
[ -n "$question" ] || { echo "the installation did not finish" >&2; exit 1; }
wait_until_still
shoot question
before=$(screen_look)
DISPLAY=$display xdotool windowfocus --sync "$question" key Escape   # 否: the package stays
wait_until_still "$before"
[ -x "$downloads/start.sh" ] && [ -f "$package" ] || { echo "the package was not installed" >&2; exit 1; }
shoot finished
echo "$out"
