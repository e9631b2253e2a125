#!/usr/bin/env bash
# The input page in headless Chromium: runs the test host under Wine (it builds the page of a
# fixture project and answers its requests), then drives the page with page_test.js.
# Usage: page_test.sh <host.exe> <bin folder> [<test script>, default page_test.js]
# (the design program's editor test runs its own host and script the same way).
# Runs inside scripts/test, which provides Wine's environment and display.
set -uo pipefail
host=$1 bin=$2
here=$(cd "$(dirname "$0")" && pwd)
script=${3:-$here/page_test.js}
: "${WINE:=/usr/lib/wine/wine64}"
work=$(mktemp -d /tmp/brev-page.XXXXXX)
winpath() { printf 'Z:%s' "${1//\//\\}"; }
export WINEPATH
WINEPATH=$(winpath "$bin")

"$WINE" "$host" "$(winpath "$work")" >"$work/host.log" 2>&1 &
hostpid=$!
cleanup() {
  touch "$work/stop.txt"
  for _ in $(seq 100); do kill -0 "$hostpid" 2>/dev/null || break; sleep 0.1; done
  kill "$hostpid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

for _ in $(seq 1200); do
  [ -s "$work/ready.txt" ] && break
  kill -0 "$hostpid" 2>/dev/null || { echo "test host ended early:"; cat "$work/host.log"; exit 1; }
  sleep 0.1
done
[ -s "$work/ready.txt" ] || { echo "test host not ready"; cat "$work/host.log"; exit 1; }

if node --experimental-websocket -e 'process.exit(typeof WebSocket === "function" ? 0 : 1)' 2>/dev/null; then
  node --experimental-websocket --no-warnings "$script" "$work"
else
  node "$script" "$work"
fi
