# SPDX-License-Identifier: GPL-3.0-or-later
# What the scripts that start chat servers beside a local NATS share; sourced,
# not run. prepare_chat_servers ROOT FOLDER builds the server if it is not
# built, checks for nats-server, makes the certificate in FOLDER, and stops
# every process whose pid is added to `pids` when the script ends.
# Sets `server` to the server program.
prepare_chat_servers() {
  local root=$1 dir=$2
  server="$root/build/bin/kestrun-chat-server"
  if [ ! -x "$server" ]; then
    KESTRUN_TARGETS=kestrun-chat-server "$root/scripts/build.sh" "$root/build"
  fi
  command -v nats-server >/dev/null || { echo "nats-server is missing: scripts/install-deps.sh --test" >&2; exit 1; }
  mkdir -p "$dir"
  "$root/scripts/make_cert.sh" "$dir"
  pids=()
  trap stop_chat_servers EXIT
  trap 'exit 130' INT TERM
}

stop_chat_servers() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
