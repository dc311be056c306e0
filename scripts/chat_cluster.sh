#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Starts a chat cluster on loopback for trying it: three NATS nodes joined by
# routes and two or three chat server instances, each knowing every node (the
# NATS client picks one at random and fails over to the others). Runs until
# Ctrl-C, then stops everything it started.
#   scripts/chat_cluster.sh [--instances 2|3] [--folder DIR]
# Ports: NATS clients 4222-4224, routes 6222-6224, instances wss 8765-8767
# (KESTRUN_NATS_PORT, KESTRUN_ROUTE_PORT, KESTRUN_CHAT_PORT move the bases).
# The certificate is made once by make_cert.sh in the folder (default
# build/cluster); point Kestrun at the instances with, in its settings,
#   chat_server_url=wss://localhost:8765/,wss://localhost:8766/
#   chat_ca_file=<folder>/kestrun-chat-ca.pem
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
instances=2
dir="$root/build/cluster"
while [ $# -gt 0 ]; do
  case "$1" in
    --instances) instances="$2"; shift 2 ;;
    --folder) dir="$2"; shift 2 ;;
    *) echo "usage: $0 [--instances 2|3] [--folder DIR]" >&2; exit 2 ;;
  esac
done
case "$instances" in 2|3) ;; *) echo "--instances: 2 or 3" >&2; exit 2 ;; esac
nats_port=${KESTRUN_NATS_PORT:-4222}
route_port=${KESTRUN_ROUTE_PORT:-6222}
chat_port=${KESTRUN_CHAT_PORT:-8765}
# shellcheck source=chat_servers.sh
. "$root/scripts/chat_servers.sh"
prepare_chat_servers "$root" "$dir"

urls=()
for i in 0 1 2; do urls+=("nats://127.0.0.1:$((nats_port + i))"); done
for i in 0 1 2; do
  routes=()
  for j in 0 1 2; do
    [ "$j" -ne "$i" ] && routes+=("nats://127.0.0.1:$((route_port + j))")
  done
  nats-server --addr 127.0.0.1 --port $((nats_port + i)) --server_name "kestrun-nats-$i" \
    --cluster_name kestrun --cluster "nats://127.0.0.1:$((route_port + i))" \
    --routes "$(IFS=,; echo "${routes[*]}")" >"$dir/nats-$i.log" 2>&1 &
  pids+=($!)
done
chat_urls=()
for i in $(seq 0 $((instances - 1))); do
  "$server" --port $((chat_port + i)) --cert "$dir/kestrun-chat-cert.pem" \
    --key "$dir/kestrun-chat-key.pem" --nats "$(IFS=,; echo "${urls[*]}")" \
    > >(sed -u "s/^/[instance $i] /") 2>&1 &
  pids+=($!)
  chat_urls+=("wss://localhost:$((chat_port + i))/")
done
echo "NATS nodes on ports $nats_port-$((nats_port + 2)); logs in $dir"
echo "chat_server_url=$(IFS=,; echo "${chat_urls[*]}")"
echo "chat_ca_file=$dir/kestrun-chat-ca.pem"
echo "Ctrl-C stops the cluster."
wait
