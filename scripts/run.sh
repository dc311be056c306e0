#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, builds, starts a local chat server on loopback
# (with a self-signed certificate made once, trusted through the file beside
# the program) and starts Kestrun from the repository root, where the spoken
# clip folders are.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
KESTRUN_TARGETS="kestrun kestrun-chat-server" "$root/scripts/build.sh" "$root/build"
bin="$root/build/bin"
if [ ! -f "$bin/kestrun-chat-ca.pem" ] && [ -x "$root/scripts/make_cert.sh" ]; then
  "$root/scripts/make_cert.sh" "$bin"
fi
if [ -x "$bin/kestrun-chat-server" ] && ! (exec 3<>/dev/tcp/127.0.0.1/8765) 2>/dev/null; then
  # Certificate and key are taken from beside the server program.
  "$bin/kestrun-chat-server" >/dev/null 2>&1 &
  server=$!
  trap 'kill $server 2>/dev/null || true' EXIT
fi
cd "$root"
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: starting Kestrun under Xvfb (screen :99)." >&2
  Xvfb :99 -screen 0 1280x1024x24 >/dev/null 2>&1 &
  xvfb=$!
  trap 'kill ${server:-} $xvfb 2>/dev/null || true' EXIT
  export DISPLAY=:99
  for _ in $(seq 50); do [ -e /tmp/.X11-unix/X99 ] && break; sleep 0.1; done
fi
"$bin/kestrun" "$@"
