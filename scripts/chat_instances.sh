#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Starts N chat server instances on one machine, all on one address and port
# (--reuse-port, the kernel spreading the connections among them), joined
# through one local nats-server. Runs until Ctrl-C, then stops everything it
# started.
#   scripts/chat_instances.sh [--instances N] [--host ADDRESS] [--port PORT] [--folder DIR]
# Defaults: one instance per core, 127.0.0.1, port 8765, NATS on 127.0.0.1:4222
# (KESTRUN_NATS_PORT moves it). The certificate is made once by make_cert.sh
# in the folder (default build/instances); point Kestrun at the port with
#   chat_server_url=wss://localhost:8765/
#   chat_ca_file=<folder>/kestrun-chat-ca.pem
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
instances=$(nproc)
host=127.0.0.1
port=8765
dir="$root/build/instances"
usage="usage: $0 [--instances N] [--host ADDRESS] [--port PORT] [--folder DIR]"
while [ $# -gt 0 ]; do
  case "$1" in
    --instances) instances="$2"; shift 2 ;;
    --host) host="$2"; shift 2 ;;
    --port) port="$2"; shift 2 ;;
    --folder) dir="$2"; shift 2 ;;
    *) echo "$usage" >&2; exit 2 ;;
  esac
done
case "$instances" in ''|*[!0-9]*|0) echo "--instances: a number from 1" >&2; exit 2 ;; esac
nats_port=${KESTRUN_NATS_PORT:-4222}
# shellcheck source=chat_servers.sh
. "$root/scripts/chat_servers.sh"
prepare_chat_servers "$root" "$dir"

nats-server --addr 127.0.0.1 --port "$nats_port" >"$dir/nats.log" 2>&1 &
pids+=($!)
for i in $(seq 1 "$instances"); do
  "$server" --host "$host" --port "$port" --reuse-port --cert "$dir/kestrun-chat-cert.pem" \
    --key "$dir/kestrun-chat-key.pem" --nats "nats://127.0.0.1:$nats_port" \
    > >(sed -u "s/^/[instance $i] /") 2>&1 &
  pids+=($!)
done
echo "$instances instances on $host:$port, NATS on 127.0.0.1:$nats_port (log in $dir)"
echo "chat_server_url=wss://localhost:$port/"
echo "chat_ca_file=$dir/kestrun-chat-ca.pem"
echo "Ctrl-C stops them."
wait
