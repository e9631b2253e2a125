#!/usr/bin/env bash
# The shipped i686 programs and DLLs carry none of the environment switches that tests use to
# answer boxes and dialogs (they exist only in a build with BREV_TEST_SEAMS).
set -u
bin=$1
rc=0
shopt -s nullglob
modules=("$bin"/*.exe "$bin"/*.dll)
[ ${#modules[@]} -gt 0 ] || { echo "no modules in $bin"; exit 1; }
for m in "${modules[@]}"; do
  found=$( { strings -a "$m"; strings -a -el "$m"; } | grep -E '^BREV_[A-Z_]+$' | sort -u | tr '\n' ' ')
  if [ -n "$found" ]; then echo "$(basename "$m"): $found"; rc=1; fi
done
[ $rc = 0 ] && echo "${#modules[@]} shipped modules without test switches"
exit $rc
