#!/usr/bin/env bash
# The workbooks that bomexport_tests wrote, read back by xlrd and by Spreadsheet::ParseExcel.
# Usage: readback_export.sh <fixture folder>
set -u
here=$(cd "$(dirname "$0")" && pwd)
rc=0
/usr/bin/python3 "$here/readback_export.py" "$1" || rc=1
perl "$here/readback_export.pl" "$1" || rc=1
exit $rc
