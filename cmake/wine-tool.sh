#!/bin/sh
# Runs a tool of the x86_64 build under Wine at build time, unattended, in a prefix of the
# build's own (created on first use, without window system or downloads), and ends that
# prefix's server afterwards. Usage: wine-tool.sh <wine loader> <prefix> <tool.exe> [args]
wine=$1 prefix=$2
shift 2
mkdir -p "$prefix"
# One tool at a time per prefix: a second one must not end the first one's server.
exec 9>"$prefix.lock"
flock 9 2>/dev/null || true
export WINEPREFIX="$prefix" WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree=;mshtml="
unset DISPLAY WAYLAND_DISPLAY
server=$(dirname "$wine")/wineserver64
[ -x "$server" ] || server=wineserver
"$wine" "$@" >"$prefix/tool.log" 2>&1 </dev/null
rc=$?
"$server" -k >/dev/null 2>&1
if [ $rc -ne 0 ]; then
  cat "$prefix/tool.log" >&2
  echo "wine-tool: $1 failed ($rc)" >&2
fi
exit $rc
