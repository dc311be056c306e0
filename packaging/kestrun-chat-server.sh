#!/bin/sh
# Puts the companion chat server on the PATH. It runs in the caller's folder,
# so relative --cert and --key paths mean what the caller expects.
set -e
self=$(readlink -f "$0")
prefix=$(dirname "$(dirname "$self")")
exec "$prefix/lib/kestrun/kestrun-chat-server" "$@"
