#!/usr/bin/env bash
# Runs a command while the demo's local services answer on 127.0.0.1:47811
# and, over https, on 127.0.0.1:47812 (the addresses the demo build is
# configured for).
#
#   [QINGLAN_DEMO_PROVIDER=NAME] scripts/demo/with-services.sh COMMAND [ARGS...]
#
# QINGLAN_DEMO_PROVIDER picks the share provider that the demo's cloud
# document names (直连 unless set): one of 超星云 云解析 直连 飞书 ec网盘
# pixeldrain 亿方云 一二三 钛盘.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
files=${QINGLAN_DEMO_FILES:-$here/../../build/demo-files}
port=47811

[ "$(cat "$files/prepared" 2>/dev/null)" = 3 ] || "$here/prepare.sh" "$files"

python3 "$here/demo_server.py" "$port" "$files" --provider "${QINGLAN_DEMO_PROVIDER:-直连}" &
server=$!
trap 'kill $server 2>/dev/null || true' EXIT
for p in $port $((port + 1)); do
  for _ in $(seq 100); do
    python3 -c "import socket; socket.create_connection(('127.0.0.1', $p), 0.2)" 2>/dev/null && break
    kill -0 $server 2>/dev/null || { echo "the demo services did not start" >&2; exit 1; }
    sleep 0.05
  done
done
"$@"
