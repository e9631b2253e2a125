#!/usr/bin/env bash
# breveditor.dll of both builds exports exactly the ordinals of exports.txt and no names.
set -u
exports_txt=$1; shift
want=$(grep -E '^[A-Za-z]' "$exports_txt" | awk '{print $2}' | sort -n | tr '\n' ' ')
rc=0
for dll in "$@"; do
  if [ ! -f "$dll" ]; then echo "missing $dll"; rc=1; continue; fi
  dump=$(x86_64-w64-mingw32-objdump -p "$dll")
  got=$(printf '%s\n' "$dump" | sed -n '/^Export Address Table -- Ordinal Base/,/^$/p' \
        | grep -oE '\+base\[ *[0-9]+\]' | grep -oE '[0-9]+' | sort -n | tr '\n' ' ')
  names=$(printf '%s\n' "$dump" | sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' | sed 1d | grep -c '\[' || true)
  if [ "$got" != "$want" ]; then echo "$dll: ordinals [$got], expected [$want]"; rc=1; fi
  if [ "$names" != 0 ]; then echo "$dll: exports $names names"; rc=1; fi
  [ $rc = 0 ] && echo "$dll: ordinals [$got], no names"
done
exit $rc
