#!/bin/bash
# The CUPS filter against the drivers a user could pick instead for the same printer, in one
# run: CUPS's own rastertohp and rastertoepson (PPDs compiled from CUPS's sample driver file)
# and, when it is installed, Gutenprint. Each document is turned into CUPS raster by
# cupsfilter with each driver's own PPD (the rasterising a print queue does), then each
# filter prints its raster, several times in turn. The table shows the median wall time of
# the filter alone (on a raster file), of the whole chain as a queue runs it (cupsfilter's
# raster piped into the filter) and of the rasterising alone (piped into cat: what the
# chain would cost with a filter that took no time); the ratios are peer / ours (above 1
# Quillet is faster), and the filter's peak memory (GNU time's maximum resident set).
# Then printer_app.sh: the printer application against the chain on the LaserJet 4's text.
#
#   bash bench/cups_filter.sh [build-dir] [runs]      (defaults: build, 5)
# Needs rastertoquillet and the PPDs built (targets rastertoquillet and quillet_ppd_files),
# and cupsfilter, ppdc, Ghostscript, GraphicsMagick, GNU time and CUPS's filters installed.
set -euo pipefail

build=${1:-build}
runs=${2:-5}
filter="$build/driver/rastertoquillet"
ppds="$build/driver/ppd"
for need in "$filter" "$ppds/quillet-hp-laserjet-4.ppd" /usr/lib/cups/filter/rastertohp \
  /usr/lib/cups/filter/rastertoepson /usr/bin/time; do
  [ -e "$need" ] || { echo "missing $need" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# CUPS's own PPDs, compiled from its sample driver file.
ppdc -d "$work/cups" /usr/share/cups/drv/sample.drv >/dev/null

# Gutenprint's PPDs come from its driver program, when it is installed.
gutenprint=$(ls /usr/lib/cups/driver/gutenprint* 2>/dev/null | head -1 || true)
gutenprint_filter=$(ls /usr/lib/cups/filter/rastertogutenprint* 2>/dev/null | head -1 || true)
gutenprint_ppd() {  # model name as its driver lists it, file to write
  [ -n "$gutenprint" ] && [ -n "$gutenprint_filter" ] || return 1
  local uri
  uri=$("$gutenprint" list 2>/dev/null | awk -v m="$1" 'index($0, "\"" m " - CUPS+Gutenprint") && /expert/ { print $1; exit }' | tr -d '"')
  [ -n "$uri" ] || return 1
  "$gutenprint" cat "$uri" >"$2" 2>/dev/null
}

# The documents: four Letter pages of text (Times 11 pt, 48 lines a page, and hairlines of
# 0.24 point), a photograph-like grey picture and a colour one.
source "$(dirname "$0")/text_document.sh"
text_pdf "$work/text.pdf"
gm convert -size 1600x2050 plasma:fractal -blur 0x2 -colorspace gray "$work/grey.png"
gm convert -size 1600x2050 plasma:fractal -blur 0x2 "$work/colour.png"

now() { date +%s%N; }
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
ms() { printf '%s' "$1" | median | awk '{ printf "%.1f", $1 / 1000 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }

# One driver on one document: the rasterising alone, the filter alone and the piped chain;
# prints "filter chain rasterising mb".
measure() {  # name ppd filter document options...
  local name=$1 ppd=$2 program=$3 document=$4
  shift 4
  local options=() option
  for option in "$@"; do options+=(-o "$option"); done
  rasterise() {
    cupsfilter -p "$ppd" "${options[@]}" -m application/vnd.cups-raster "$document" 2>/dev/null
  }
  rasterise >"$work/$name.ras"
  local rip_times="" run_times="" chain_times="" start
  for ((round = 1; round <= runs; round++)); do
    start=$(now)
    rasterise | cat >/dev/null
    rip_times+="$(( ($(now) - start) / 1000 ))"$'\n'
    start=$(now)
    PPD="$ppd" "$program" 1 bench page 1 "" "$work/$name.ras" >"$work/$name.prn" 2>/dev/null
    run_times+="$(( ($(now) - start) / 1000 ))"$'\n'
    start=$(now)
    rasterise | PPD="$ppd" "$program" 1 bench page 1 "" >"$work/$name.prn" 2>/dev/null
    chain_times+="$(( ($(now) - start) / 1000 ))"$'\n'
  done
  local kb
  kb=$(PPD="$ppd" /usr/bin/time -f %M "$program" 1 bench page 1 "" "$work/$name.ras" \
    2>&1 >/dev/null | tail -1)
  echo "$(ms "$run_times") $(ms "$chain_times") $(ms "$rip_times") $(awk -v k="$kb" 'BEGIN { printf "%.1f", k / 1024 }')"
}

row() {  # label ours(filter chain rasterising mb) peer-name peer(filter chain rasterising mb)
  local label=$1 peer=$3
  read -r of oc orip om <<<"$2"
  read -r pf pc prip pm <<<"$4"
  printf '%-30s %-13s %8s %8s %6s %8s %8s %6s %8s %8s %6s %6s\n' "$label" "$peer" "$of" "$pf" \
    "$(ratio "$pf" "$of")" "$oc" "$pc" "$(ratio "$pc" "$oc")" "$orip" "$prip" "$om" "$pm"
}

echo "Median of $runs runs, milliseconds; ratio = peer / Quillet (above 1 Quillet is faster);"
echo "chain: the raster piped into the filter, as a queue runs them; rasterising: the raster"
echo "piped into cat; memory: the filter's peak resident set, MB"
printf '%-30s %-13s %8s %8s %6s %8s %8s %6s %8s %8s %6s %6s\n' case peer "filter" "peer" ratio \
  "chain" "peer" ratio "rasterise" "peer" "MB" "peer"

cases=(
  # label | our PPD | our options | document | CUPS PPD | CUPS filter | CUPS options | Gutenprint model | its options
  "LaserJet 4, text, 600 dpi|quillet-hp-laserjet-4.ppd|Resolution=600dpi|text.pdf|laserjet.ppd|rastertohp|Resolution=600dpi|HP LaserJet 4|Resolution=600dpi"
  "LaserJet 4, photo, 600 dpi|quillet-hp-laserjet-4.ppd|Resolution=600dpi|grey.png|laserjet.ppd|rastertohp|Resolution=600dpi|HP LaserJet 4|Resolution=600dpi"
  "LaserJet, text, 300 dpi|quillet-hp-laserjet.ppd|Resolution=300dpi|text.pdf|laserjet.ppd|rastertohp|Resolution=300dpi|HP LaserJet 4|Resolution=300dpi"
  "DeskJet 500C, colour photo|quillet-hp-deskjet-500c.ppd|ColorModel=RGB|colour.png|deskjet.ppd|rastertohp|ColorModel=RGB|HP DeskJet 500C|ColorModel=RGB"
  "DeskJet 550C, colour text|quillet-hp-deskjet-550c.ppd|ColorModel=RGB|text.pdf|deskjet.ppd|rastertohp|ColorModel=CMYK|HP DeskJet 550C|ColorModel=RGB"
  "Epson 24, text, 180 dpi|quillet-epson-24.ppd|Resolution=180dpi|text.pdf|epson24.ppd|rastertoepson|Resolution=180dpi|Epson LQ-570|Resolution=180dpi"
  "Epson 24, photo, 360 dpi|quillet-epson-24.ppd|Resolution=360dpi|grey.png|epson24.ppd|rastertoepson|Resolution=360dpi|Epson LQ-570|Resolution=360dpi"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r label ours ours_options document cups_ppd cups_filter cups_options gp_model gp_options <<<"$entry"
  ours_result=$(measure ours "$ppds/$ours" "$filter" "$work/$document" $ours_options)
  cups_result=$(measure cups "$work/cups/$cups_ppd" "/usr/lib/cups/filter/$cups_filter" \
    "$work/$document" $cups_options)
  row "$label" "$ours_result" "$cups_filter" "$cups_result"
  if gutenprint_ppd "$gp_model" "$work/gutenprint.ppd"; then
    gp_result=$(measure gutenprint "$work/gutenprint.ppd" "$gutenprint_filter" "$work/$document" \
      $gp_options)
    row "" "$ours_result" "Gutenprint" "$gp_result"
  fi
done

# The printer application on the LaserJet 4's text, beside the same pages through the chain.
if [ -x "$build/printer_app/quillet-printer-app" ]; then
  bash "$(dirname "$0")/printer_app.sh" "$build" "$runs"
else
  echo
  echo "printer application not built ($build/printer_app/quillet-printer-app): not compared"
fi
