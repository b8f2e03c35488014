#!/usr/bin/env bash
# Runs a command while the demo's local services answer on 127.0.0.1:27811
# and, over https, on 127.0.0.1:27812 (the addresses the demo build is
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
# Below the range Linux hands out for outgoing connections and for "any free
# port" (32768 and up), so no connection of another program or test can be
# holding them when the services start.
port=27811

[ "$(cat "$files/prepared" 2>/dev/null)" = 4 ] || "$here/prepare.sh" "$files"

python3 "$here/demo_server.py" "$port" "$files" --provider "${QINGLAN_DEMO_PROVIDER:-直连}" &
server=$!
trap 'kill $server 2>/dev/null || true' EXIT
# Ready once each port answers in its own protocol: the https port gets a TLS
# handshake (a bare connection would leave the server a failed handshake).
ready() {
  python3 - "$1" "$2" <<'PY' 2>/dev/null
import socket, ssl, sys
port, tls = int(sys.argv[1]), sys.argv[2] == "tls"
with socket.create_connection(("127.0.0.1", port), 0.2) as connection:
    if tls:
        context = ssl.create_default_context()
        context.check_hostname = False
        context.verify_mode = ssl.CERT_NONE  # the demo's own certificate
        with context.wrap_socket(connection) as secured:
            secured.sendall(b"HEAD / HTTP/1.0\r\n\r\n")
            secured.recv(1)
PY
}
for p in "$port plain" "$((port + 1)) tls"; do
  for _ in $(seq 100); do
    ready $p && break
    kill -0 $server 2>/dev/null || { echo "the demo services did not start" >&2; exit 1; }
    sleep 0.05
  done
done
"$@"
