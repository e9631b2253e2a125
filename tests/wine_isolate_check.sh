#!/usr/bin/env bash
# scripts/wine-isolate with a test that ends its own display: a test that failed in a Wine that
# can no longer make windows runs once more in a wholly new Wine (prefix view, display, server)
# and its first run stays on record for the test command to list; a test that breaks its Wine
# twice fails; a failure in a Wine that still makes windows stands and is not run again.
# Usage: wine_isolate_check.sh <wine-isolate> <window probe>
set -u
isolate=$1
export BREV_WINE_PROBE=$2
template=${BREV_WINE_TEMPLATE:-${WINEPREFIX:-}}
[ -n "$template" ] && [ -f "$template/.brev-ready" ] || { echo "no prepared Wine prefix (run under scripts/test)"; exit 1; }
[ -f "$BREV_WINE_PROBE" ] || { echo "no window probe at $BREV_WINE_PROBE"; exit 1; }
: "${WINESERVER:=/usr/lib/wine/wineserver64}"
export WINESERVER

tmp=$(mktemp -d "${TMPDIR:-/tmp}/brev-isolate-check.XXXXXX") || exit 1
trap 'rm -rf "$tmp"' EXIT

# The fake test: writes down the Wine it was given, then, by its mode, ends its own Xvfb and
# fails (once: the first run only; twice: every run) or just fails (fails).
fake=$tmp/breaks_its_display
cat > "$fake" <<'FAKE'
#!/usr/bin/env bash
set -u
state=$1 mode=$2
run=$(( $(cat "$state/runs" 2>/dev/null || echo 0) + 1 ))
echo "$run" > "$state/runs"
# Its display is the Xvfb that wine-isolate started beside it.
xvfb=$(pgrep -P "$PPID" -x Xvfb)
# Wine names a prefix's server after the prefix's device and inode.
read -r dev ino < <(stat -c '%d %i' "$WINEPREFIX")
server=$(printf 'server-%x-%x' "$dev" "$ino")
ended() { local st; st=$(cut -d' ' -f3 "/proc/$1/stat" 2>/dev/null); [ -z "$st" ] || [ "$st" = Z ]; }
served_by() { # a wineserver whose folder is named $1 still runs
  local p
  for p in /proc/[0-9]*; do
    case $(readlink "$p/cwd" 2>/dev/null) in */"$1") return 0 ;; esac
  done
  return 1
}
{
  echo "prefix=$WINEPREFIX"
  echo "xvfb=$xvfb"
  echo "server=$server"
} > "$state/run$run"
# What it sees of other Wines: an earlier run's prefix, display or server; another display.
{
  [ -e "$WINEPREFIX/drive_c/left-by-an-earlier-run" ] && echo "found=left-by-an-earlier-run"
  # In a network of its own every display is :0, so no other display's socket may be in reach.
  if [ "$(readlink /proc/self/ns/net)" != "$CHECK_NET" ]; then
    others=$(ls -A /tmp/.X11-unix | grep -vx "X${DISPLAY#:}")
    [ -n "$others" ] && echo "other_displays="$others
  fi
  [ "$run" -gt 1 ] && (
    . "$state/run$((run - 1))"
    kill -0 "$xvfb" 2>/dev/null && echo "earlier_xvfb=running"
    served_by "$server" && echo "earlier_server=running"
  )
} > "$state/run$run.seen"
touch "$WINEPREFIX/drive_c/left-by-an-earlier-run"
echo "run $run of the $mode test"
case $mode:$run in
  fails:*) exit 3 ;;
  once:1|twice:*)
    kill "$xvfb"
    for _ in $(seq 1200); do ended "$xvfb" && break; sleep 0.05; done
    ended "$xvfb" || { echo "the display did not end"; exit 2; }
    exit 1 ;;
esac
exit 0
FAKE
chmod +x "$fake"
CHECK_NET=$(readlink /proc/self/ns/net)
export CHECK_NET

# A first run that cannot be kept is not run again: its failure stands.
touch "$tmp/not-a-folder"
# case     mode  first runs kept in              exit runs listed
cases=(
  "once     once  $tmp/once/reruns              0    2    yes"
  "twice    twice $tmp/twice/reruns             1    2    yes"
  "fails    fails $tmp/fails/reruns             3    1    no"
  "unkept   once  $tmp/not-a-folder/reruns      1    1    no"
)
# The cases run side by side, each in Wines of its own, as tests do under CTest.
for c in "${cases[@]}"; do
  read -r name mode reruns _ <<<"$c"
  state=$tmp/$name
  mkdir -p "$state"
  ( BREV_RERUNS=$reruns "$isolate" "$fake" "$state" "$mode" > "$state/out" 2>&1
    echo $? > "$state/rc" ) &
done
wait

failures=0
fail() { echo "FAIL [$name] $*"; failures=$((failures + 1)); }
for c in "${cases[@]}"; do
  read -r name mode reruns want_rc want_runs want_listed <<<"$c"
  state=$tmp/$name
  before=$failures
  rc=$(cat "$state/rc") runs=$(cat "$state/runs" 2>/dev/null || echo 0)
  [ "$rc" = "$want_rc" ] || fail "wine-isolate ended $rc, not $want_rc"
  [ "$runs" = "$want_runs" ] || fail "the test ran $runs times, not $want_runs"
  grep -q "run 1 of the $mode test" "$state/out" || fail "the first run's output did not pass through"

  if [ "$runs" -ge 2 ]; then
    # Nothing of the first run's Wine is left to the second.
    for key in prefix xvfb server; do
      first=$(grep "^$key=" "$state/run1") second=$(grep "^$key=" "$state/run2")
      [ "$first" != "$second" ] || fail "the rerun had the first run's $first"
    done
  fi
  for ((run = 1; run <= runs; run++)); do
    [ -s "$state/run$run.seen" ] && fail "run $run saw other Wines: $(tr '\n' ' ' < "$state/run$run.seen")"
  done

  listing=$(BREV_RERUNS=$reruns "$isolate" --reruns)
  if [ "$want_listed" = yes ]; then
    grep -q 'breaks_its_display' <<<"$listing" || fail "the listing does not name the test"
    grep -q "run 1 of the $mode test" <<<"$listing" || fail "the listing lacks the first run's output"
    grep -q "run 2 of the $mode test" <<<"$listing" && fail "the listing shows the rerun's output as the first run's"
    grep -q "ended $want_rc\$" <<<"$listing" || fail "the listing does not say how the rerun ended"
  else
    [ -z "$listing" ] || fail "a test that was not run again is listed"
  fi
  if [ "$failures" != "$before" ]; then
    echo "---- wine-isolate's output [$name]"; cat "$state/out"
    echo "---- listing [$name]"; echo "$listing"
  fi
done
[ "$failures" = 0 ] && echo "a Wine lost in a failed test is replaced whole for one rerun, which is listed"
[ "$failures" = 0 ]
