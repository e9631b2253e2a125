#!/usr/bin/env bash
# The workbooks that workbook_tests saved, read back by xlrd and by Spreadsheet::ParseExcel.
# Usage: readback.sh <fixture folder>
set -u
here=$(cd "$(dirname "$0")" && pwd)
rc=0
/usr/bin/python3 "$here/readback_xlrd.py" "$1" || rc=1
perl "$here/readback_parseexcel.pl" "$1" || rc=1
exit $rc
