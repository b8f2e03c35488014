#!/usr/bin/env bash
# Runs a command while the demo's local services answer on 127.0.0.1:47811
# (the address the demo build is configured for).
#
#   scripts/demo/with-services.sh COMMAND [ARGS...]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
files=${QINGLAN_DEMO_FILES:-$here/../../build/demo-files}
port=47811

[ "$(cat "$files/prepared" 2>/dev/null)" = 2 ] || "$here/prepare.sh" "$files"

python3 "$here/demo_server.py" "$port" "$files" &
server=$!
trap 'kill $server 2>/dev/null || true' EXIT
for _ in $(seq 100); do
  python3 -c "import socket; socket.create_connection(('127.0.0.1', $port), 0.2)" 2>/dev/null && break
  sleep 0.05
done
"$@"
