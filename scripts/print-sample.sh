#!/usr/bin/env bash
# Builds Quillet, makes a sample picture and prints it into files for three printers: an
# HP LaserJet (grey), an HP DeskJet 500C (colour) and an HP-RTL plotter (colour).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/build.sh"
quillet="$top/build/menu/quillet"
out="$top/build/sample"
mkdir -p "$out"
cd "$out"

# The sample picture: a camouflage pattern of 640 x 480 pixels in 256 colours.
ppmpat -camo -randomseed=7 640 480 2>/dev/null | pnmquant 256 2>/dev/null | ppmtogif > sample.gif 2>/dev/null

print() {
  local file=$1
  shift
  rm -f "$file"
  echo "\$ quillet sample.gif $* /D$file"
  "$quillet" sample.gif "$@" "/D$file"
  echo
}

print laserjet.prn /FL /L8,6,0.25,0.5
print deskjet.prn /FA! /L8,6,0.25,0.5
print plotter.prn "/F0 300" /L8,6,0.25,0.5

echo
echo "The printer files are in $out:"
ls -l "$out"/*.prn
echo
echo "Send one to a printer as it is, for example with"
echo "  lp -d PRINTER -o raw $out/laserjet.prn"
echo "or straight to a USB printer: cat $out/laserjet.prn > /dev/usb/lp0"
