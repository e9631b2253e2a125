#!/usr/bin/env bash
# The input page's endpoint of the real Actuator.exe, driven from outside as the page drives it:
# datafilter posts by curl and by ab with one client and with eight at once.
# Usage: endpoint_bench.sh <endpointproject.exe> <label> <bin folder> [<label> <bin folder>]...
# Runs inside scripts/wine-isolate (a Wine and a loopback network of its own, so the endpoint
# has its first port); the builds take turns, twice, and each one's figures are printed.
set -uo pipefail
maker=$1
shift
: "${WINE:=/usr/lib/wine/wine64}"
requests=${BREV_BENCH_REQUESTS:-400}
work=$(mktemp -d /tmp/brev-endpoint.XXXXXX)
winpath() { printf 'Z:%s' "${1//\//\\}"; }
actuator=
cleanup() {
  [ -n "$actuator" ] && kill "$actuator" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# The page's values of a change of "w", as jQuery posts them (the input URI-encoded by the page).
input='{"w":{"varname":"w","vartype":"num","varvalue":"21"},"h":{"varname":"h","vartype":"num","varvalue":"20"},"t":{"varname":"t","vartype":"text","varvalue":"Frame"},"m":{"varname":"m","vartype":"text","varvalue":"Q235"},"out":{"varname":"out","vartype":"text","varvalue":""}}'
enc() { python3 -c 'import sys, urllib.parse as u; print(u.quote(sys.argv[1], safe=sys.argv[2]), end="")' "$1" "$2"; }
printf 'action=datafilter&id=w&r=0.5&input=%s' "$(enc "$(enc "$input" "-_.!~*'();/?:@&=+\$,#")" "-_.!~*'()")" > "$work/body"
type='application/x-www-form-urlencoded; charset=UTF-8'

# One build: Actuator.exe on the project until its endpoint answers, then the timed runs.
measure() { # label bin
  local label=$1 bin=$2 port= reply c rate
  rm -f "$work/bench.bvx"
  (cd "$bin" && WINEPATH=$(winpath "$bin") "$WINE" "$maker" "$(winpath "$work/bench.bvx")") \
    || { echo "endpoint: the project could not be made" >&2; return 1; }
  (cd "$bin" && WINEPATH=$(winpath "$bin") exec "$WINE" "$bin/Actuator.exe" "$(winpath "$work/bench.bvx")" \
    </dev/null >/dev/null 2>&1) &
  actuator=$!
  for _ in $(seq 600); do
    for p in $(seq 6480 6490); do
      reply=$(curl -s -m 20 -H "Content-Type: $type" --data-binary "@$work/body" "http://127.0.0.1:$p/" 2>/dev/null) \
        && case $reply in *'"success"'*) port=$p; break 2 ;; esac
    done
    sleep 0.1
  done
  if [ -z "$port" ]; then
    echo "endpoint: $label's Actuator.exe did not answer" >&2
    kill "$actuator" 2>/dev/null; actuator=
    return 1
  fi
  [ -n "${BREV_BENCH_SHOW_REPLY:-}" ] && printf '%s reply: %s\n' "$label" "$(printf '%s' "$reply" | tr -d '\n ')"
  for c in 1 8; do
    rate=$(ab -q -n "$requests" -c "$c" -p "$work/body" -T "$type" "http://127.0.0.1:$port/" 2>&1 \
      | awk '/^Failed requests:/ { failed = $3 } /^Non-2xx/ { failed += $3 }
             /^Requests per second:/ { rate = $4 } END { if (failed == 0 && rate != "") print rate; else print "failed" }')
    printf '%s %s %s\n' "$label" "$c" "$rate" >> "$work/rates"
    printf 'endpoint of %s, %d datafilter requests, %d client(s): %s requests/s\n' "$label" "$requests" "$c" "$rate"
  done
  kill "$actuator" 2>/dev/null
  wait "$actuator" 2>/dev/null
  actuator=
  # The window ends with its Wine process; let its port go before the next build binds it.
  "${WINESERVER:-/usr/lib/wine/wineserver64}" -k >/dev/null 2>&1
  "${WINESERVER:-/usr/lib/wine/wineserver64}" -w >/dev/null 2>&1
  "$WINE" wineboot >/dev/null 2>&1 </dev/null
}

args=("$@")
for round in 1 2; do
  for ((i = 0; i < ${#args[@]}; i += 2)); do
    measure "${args[i]}" "${args[i+1]}" || exit 1
  done
done
echo "endpoint, requests/s (best of two turns):"
awk '{ k = $1 " " $2; if (!(k in best) || ($3 != "failed" && $3 + 0 > best[k] + 0)) best[k] = $3 }
     END { for (k in best) { split(k, p, " "); printf "  %-12s %d client(s): %s\n", p[1], p[2], best[k] } }' \
  "$work/rates" | sort
