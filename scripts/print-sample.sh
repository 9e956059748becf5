#!/usr/bin/env bash
# Builds Quillet and runs sample jobs. The picture reader and the printer encoders are
# not in this build yet, so what it shows is the option checking of a job: one job with
# a bad option, one with no picture named, one whose options are all accepted.
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/build.sh" || exit 1
quillet="$top/build/menu/quillet"

run() {
  echo "\$ quillet $*"
  "$quillet" "$@"
  echo "(exit code $?)"
  echo
}

echo "This build checks a print job's options; it does not print pictures yet."
echo
run sample.gif /FL /B250
run /FL
run sample.gif /FL /L7.5,5,0.5,0.5 /Q4 /B60 /DOUT.PRN
