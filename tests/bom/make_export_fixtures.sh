#!/usr/bin/env bash
# The BOM export tests' folder: their own templates, and "out" for what they write.
# Usage: make_export_fixtures.sh <folder> (emptied first).
set -eu
dir=$1
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$dir"
mkdir -p "$dir/out"
perl "$here/make_export_templates.pl" "$dir"
