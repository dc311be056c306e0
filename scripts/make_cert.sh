#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Makes a self-signed certificate for the chat server on this machine
# (localhost and 127.0.0.1), in the given folder (default: the current one):
#   kestrun-chat-cert.pem  the server's certificate  (kestrun-chat-server --cert)
#   kestrun-chat-key.pem   its private key, readable by the owner only (--key)
#   kestrun-chat-ca.pem    the same certificate, which the program trusts when
#                          it lies beside it (setting chat_ca_file)
# An existing pair is kept, so running this again changes nothing; pass
# --force to make a new one. Never commit the key.
set -euo pipefail

force=0
if [ "${1:-}" = "--force" ]; then
  force=1
  shift
fi
dir="${1:-.}"
mkdir -p "$dir"
cert="$dir/kestrun-chat-cert.pem"
key="$dir/kestrun-chat-key.pem"
ca="$dir/kestrun-chat-ca.pem"

if [ "$force" -eq 0 ] && [ -s "$cert" ] && [ -s "$key" ]; then
  [ -s "$ca" ] || cp "$cert" "$ca"
  exit 0
fi

umask 077
openssl req -x509 -newkey rsa:2048 -nodes -days 825 -sha256 \
  -subj /CN=localhost \
  -addext "subjectAltName=DNS:localhost,IP:127.0.0.1" \
  -keyout "$key" -out "$cert" 2>/dev/null
cp "$cert" "$ca"
chmod 644 "$cert" "$ca"
echo "made $cert, $key and $ca"
