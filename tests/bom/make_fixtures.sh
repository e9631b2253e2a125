#!/usr/bin/env bash
# The workbook tests' templates: made by Spreadsheet::WriteExcel, plus the hand-written XML
# spreadsheet. Usage: make_fixtures.sh <folder> (emptied first).
set -eu
dir=$1
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$dir"
mkdir -p "$dir/out"
perl "$here/make_templates.pl" "$dir"
/usr/bin/python3 "$here/make_templates_xlwt.py" "$dir"
cp "$here/bom1.xml" "$dir/"
