#!/usr/bin/env bash
# The merged summary file of listjoin_tests read by Debian's sqlcipher: the file is a keyed
# database that SQLCipher itself opens, with the quantities 2 x 1 + 3 x 1 summed into one row.
set -eu
dir=$1
[ -f "$dir/merged.bvs" ] && [ -f "$dir/key.bin" ] || { echo "no merged file in $dir"; exit 1; }
got=$(/usr/bin/python3 - "$dir" <<'PY'
import subprocess, sys
d = sys.argv[1]
key = open(d + "/key.bin", "rb").read()
# The driver is handed the key text's UTF-16LE bytes up to the first zero byte.
key = key.split(b"\0", 1)[0]
sql = (b"PRAGMA key = '" + key.replace(b"'", b"''") + b"';\n"
       b"PRAGMA kdf_iter = 1000;\n"
       b"SELECT filepath || '|' || filecount FROM AsmFiles ORDER BY id;\n")
r = subprocess.run(["sqlcipher", d + "/merged.bvs"], input=sql, capture_output=True)
sys.stdout.write(r.stdout.decode("utf-8", "replace"))
sys.stderr.write(r.stderr.decode("utf-8", "replace"))
PY
)
want=$'Bolt|5\nPlate|2\nShaft|3'
if [ "$got" != "$want" ]; then
  echo "sqlcipher read:"; echo "$got"; echo "expected:"; echo "$want"; exit 1
fi
echo "sqlcipher reads the merged file: $(echo "$got" | tr '\n' ' ')"
