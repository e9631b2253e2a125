#!/usr/bin/env bash
# The update checker's tests against two local HTTPS servers: one whose certificate the
# tests make the Wine prefix trust, one whose certificate nobody trusts.
# Usage: updater_test.sh <updater_tests.exe> <bin folder> [test arguments]
# Runs inside scripts/test, which provides Wine's environment and display.
set -uo pipefail
tests=$1 bin=$2
shift 2
here=$(cd "$(dirname "$0")" && pwd)
: "${WINE:=/usr/lib/wine/wine64}"
work=$(mktemp -d /tmp/brev-update.XXXXXX)
winpath() { printf 'Z:%s' "${1//\//\\}"; }
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT

for name in trusted untrusted; do
  openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=localhost \
    -addext subjectAltName=DNS:localhost -keyout "$work/$name.key" -out "$work/$name.pem" >/dev/null 2>&1 \
    || { echo "openssl failed"; exit 1; }
  /usr/bin/python3 "$here/version_server.py" "$work/$name.pem" "$work/$name.key" "$work/$name.log" \
    "$work/$name.port" 900 &
  pids+=($!)
done
for name in trusted untrusted; do
  for _ in $(seq 600); do [ -s "$work/$name.port" ] && break; sleep 0.1; done
  [ -s "$work/$name.port" ] || { echo "$name server did not start"; exit 1; }
done
openssl x509 -in "$work/trusted.pem" -outform DER -out "$work/trusted.der"

export BREV_BIN=$bin WINEPATH
WINEPATH=$(winpath "$bin")
export BREV_UPDATE_PORT BREV_UNTRUSTED_PORT BREV_UPDATE_CERT BREV_UPDATE_LOG
BREV_UPDATE_PORT=$(cat "$work/trusted.port")
BREV_UNTRUSTED_PORT=$(cat "$work/untrusted.port")
BREV_UPDATE_CERT=$(winpath "$work/trusted.der")
BREV_UPDATE_LOG=$(winpath "$work/trusted.log")
cd "$bin" && "$WINE" "$tests" "$@"
