#!/usr/bin/env bash
# Every exported function and tool-interface method (written __stdcall in a module's source,
# and the COM server exports Dll...) runs its body through the boundary guard (ExportGuard.h),
# so that none forgets it. IUnknown's reference counting and DllMain have no body that can fail.
set -u
root=$1
rc=0
while IFS= read -r -d '' f; do
  out=$(awk '
    function report() { if (name != "" && body !~ /Guard|CreateAddinExport/) print FILENAME ":" line ": " name " has no boundary guard" }
    /(__stdcall|WINAPI)[ \t]+[A-Za-z_:]+[ \t]*\(/ && !inside {
      match($0, /(__stdcall|WINAPI)[ \t]+[A-Za-z_:]+/); name = substr($0, RSTART, RLENGTH)
      winapi = name ~ /^WINAPI/; sub(/(__stdcall|WINAPI)[ \t]+/, "", name)
      if (winapi && name !~ /^Dll/) { name = ""; next }
      if (name ~ /(QueryInterface|AddRef|Release|DllMain)$/) { name = ""; next }
      inside = 1; body = ""; line = FNR; sig = $0
      if ($0 ~ /\)[ \t]*(const)?[ \t]*(override)?[ \t]*;[ \t]*$/ && $0 !~ /\{/) { inside = 0; name = "" }
    }
    inside { body = body $0 "\n" }
    inside && ($0 ~ /^}/ || $0 ~ /^    }$/ && indent || ($0 ~ /\{.*\}[ \t]*$/ && FNR == line)) { report(); inside = 0; name = "" }
    inside && FNR == line && $0 ~ /^    / { indent = 1 }
    inside && FNR == line && $0 !~ /^    / { indent = 0 }
  ' "$f")
  if [ -n "$out" ]; then echo "$out"; rc=1; fi
done < <(find "$root" \( -path "$root/build" -o -path "$root/tests" -o -path "$root/testing" -o -path "$root/.git" \) -prune \
           -o -name '*.cpp' -print0)
[ $rc = 0 ] && echo "every __stdcall entry point runs through the guard"
exit $rc
