#!/usr/bin/env bash
# The add-in DLLs export exactly the in-process server's entry points, by name, and their
# export directory names the module BrevAddin32.dll.
set -u
# objdump speaks the locale's language; the patterns below are its English.
export LC_ALL=C LANG=C
want="DllCanUnloadNow DllGetClassObject DllInstall DllRegisterServer DllUnregisterServer "
rc=0
for dll in "$@"; do
  if [ ! -f "$dll" ]; then echo "missing $dll"; rc=1; continue; fi
  dump=$(x86_64-w64-mingw32-objdump -p "$dll")
  names=$(printf '%s\n' "$dump" | sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' | sed 1d \
          | sed -E 's/^[[:space:]]*\[ *[0-9]+\] //' | grep -v '^$' | sort | tr '\n' ' ')
  count=$(printf '%s\n' "$dump" | sed -n 's/^[[:space:]]*Export Address Table[[:space:]]*\([0-9a-f]*\)$/\1/p' | head -1)
  module=$(printf '%s\n' "$dump" | sed -n 's/^Name[[:space:]]*[0-9a-f]* \(.*\)$/\1/p' | head -1)
  ok=1
  if [ "$names" != "$want" ]; then echo "$dll: exports [$names], expected [$want]"; ok=0; fi
  if [ "$((16#${count:-0}))" != 5 ]; then echo "$dll: $((16#${count:-0})) exported functions, expected 5"; ok=0; fi
  if [ "$module" != "BrevAddin32.dll" ]; then echo "$dll: export directory names [$module]"; ok=0; fi
  if [ $ok = 1 ]; then echo "$dll: [$names] as BrevAddin32.dll"; else rc=1; fi
done
exit $rc
