#!/bin/bash
# The CUPS filter against the filter CUPS itself offers for the same printer: one 300-dpi
# Letter page of CUPS raster (a photograph-like picture filling the printable area) printed
# for an HP LaserJet by rastertoquillet and by CUPS's rastertohp, each run several times in
# turn; the median wall times and their ratio. The rasters come from CUPS's own image filter
# through cupsfilter: 8-bit grey for rastertoquillet (which halftones), 1-bit black dithered
# by CUPS for rastertohp (which only encodes), so the time to make each raster is shown too:
# together they are the whole chain from the picture to the printer stream.
#
#   bash bench/cups_filter.sh [build-dir] [runs]      (defaults: build, 5)
# Needs rastertoquillet and the PPDs built (targets rastertoquillet and quillet_ppd_files),
# and cupsfilter, ppdc, GraphicsMagick and CUPS's rastertohp installed.
set -euo pipefail

build=${1:-build}
runs=${2:-5}
filter="$build/driver/rastertoquillet"
ours_ppd="$build/driver/ppd/quillet-hp-laserjet.ppd"
theirs=/usr/lib/cups/filter/rastertohp
for need in "$filter" "$ours_ppd" "$theirs"; do
  [ -e "$need" ] || { echo "missing $need" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# CUPS's LaserJet PPD, compiled from its sample driver file.
ppdc -d "$work/ppd" /usr/share/cups/drv/sample.drv >/dev/null
theirs_ppd="$work/ppd/laserjet.ppd"

# 8 x 10.25 inches (the printable area of Letter) at 200 pixels an inch.
gm convert -size 1600x2050 plasma:fractal -blur 0x2 -colorspace gray "$work/page.png"

now() { date +%s%N; }
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

make_ours() {
  cupsfilter -p "$ours_ppd" -m application/vnd.cups-raster "$work/page.png" \
    >"$work/ours.ras" 2>/dev/null
}
make_theirs() {
  cupsfilter -p "$theirs_ppd" -o Resolution=300dpi -m application/vnd.cups-raster \
    "$work/page.png" >"$work/theirs.ras" 2>/dev/null
}
run_ours() {
  PPD="$ours_ppd" "$filter" 1 bench page 1 "" "$work/ours.ras" >"$work/ours.prn" 2>/dev/null
}
run_theirs() {
  PPD="$theirs_ppd" "$theirs" 1 bench page 1 "" "$work/theirs.ras" >"$work/theirs.prn" 2>/dev/null
}

declare -A times
for ((round = 1; round <= runs; round++)); do
  for step in make_ours make_theirs run_ours run_theirs; do
    start=$(now)
    $step
    times[$step]+="$(( ($(now) - start) / 1000 ))"$'\n'
  done
done

ms() { printf '%s' "${times[$1]}" | median | awk '{ printf "%.1f", $1 / 1000 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

ours_filter=$(ms run_ours); theirs_filter=$(ms run_theirs)
ours_raster=$(ms make_ours); theirs_raster=$(ms make_theirs)
ours_chain=$(awk -v a="$ours_filter" -v b="$ours_raster" 'BEGIN { printf "%.1f", a + b }')
theirs_chain=$(awk -v a="$theirs_filter" -v b="$theirs_raster" 'BEGIN { printf "%.1f", a + b }')

echo "One Letter page at 300 dpi, HP LaserJet, median of $runs runs (milliseconds)"
printf '%-34s %14s %12s %8s\n' "" rastertoquillet rastertohp ratio
printf '%-34s %14s %12s %8s\n' "filter alone" "$ours_filter" "$theirs_filter" \
  "$(ratio "$theirs_filter" "$ours_filter")"
printf '%-34s %14s %12s %8s\n' "making its raster (cupsfilter)" "$ours_raster" "$theirs_raster" \
  "$(ratio "$theirs_raster" "$ours_raster")"
printf '%-34s %14s %12s %8s\n' "whole chain" "$ours_chain" "$theirs_chain" \
  "$(ratio "$theirs_chain" "$ours_chain")"
echo "(ratio = rastertohp / rastertoquillet: above 1 rastertoquillet is faster)"
printf 'printer streams: %s bytes (rastertoquillet), %s bytes (rastertohp)\n' \
  "$(stat -c %s "$work/ours.prn")" "$(stat -c %s "$work/theirs.prn")"
