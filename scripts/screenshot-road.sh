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
trap 'kill $app $xvfb 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$data"' EXIT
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
click() {
  DISPLAY=$display xdotool mousemove --sync $((50 + $1)) $((50 + $2)) click 1
  sleep 0.6
}

click 427 337      # 已阅 in the announcement panel (at 220, 226 + 136, 93)
shoot welcome
click 427 343      # 开始安装 on the welcome page (lower band at 0, 309)
shoot location
click 761 445      # 开始下载
click 363 434      # untick 下载完成后自动安装, so completion asks for a folder
sleep 1.5
shoot progress

package="$downloads/演示客户端.7z"
for _ in $(seq 600); do
  [ -f "$package" ] && [ ! -e "$package.aria2" ] && break
  sleep 0.1
done
[ -f "$package" ] && [ ! -e "$package.aria2" ] || { echo "the download did not complete" >&2; exit 1; }
sleep 1.5   # the next tick sees it complete
shoot panel

click 427 337      # 已阅 of that panel: the folder page in install mode
shoot install
# 开始安装: the complete package is extracted into the install folder (the
# download folder, which the start button proposed), the archiver's dialog
# showing meanwhile. The demo's cloud document asks to offer its deletion.
click 761 445
question=$(DISPLAY=$display timeout 120 xdotool search --sync --name '^提示$' | head -1)
[ -n "$question" ] || { echo "the installation did not finish" >&2; exit 1; }
sleep 0.5
shoot question
DISPLAY=$display xdotool windowfocus --sync "$question" key Escape   # 否: the package stays
sleep 0.6
[ -x "$downloads/start.sh" ] && [ -f "$package" ] || { echo "the package was not installed" >&2; exit 1; }
shoot finished
echo "$out"
