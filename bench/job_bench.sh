#!/usr/bin/env bash
# Whole-job comparison (not a test): a 1600 x 1200 256-colour GIF printed at 8 x 10 inches
# on a 600-dpi LaserJet by quillet and by the netpbm pipeline giftopnm | pamscale |
# ppmtopgm | pamditherbw -fs | pamtopnm | pbmtolj, alternating, five runs each. Prints the median
# wall time and peak memory (the largest process) of each and their ratios.
# Usage: bash bench/job_bench.sh [runs]   (after scripts/build.sh)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
quillet="$top/build/menu/quillet"
runs=${1:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

ppmpat -camo -randomseed=3 1600 1200 2>/dev/null | pnmquant 256 2>/dev/null | ppmtogif > big.gif 2>/dev/null

# Both scale the picture to fit 8 x 10 inches at 600 dpi keeping its shape: 4800 x 3600.
ours() { rm -f ours.prn; "$quillet" big.gif /FI+ /L8,10 /Dours.prn > /dev/null; }
peer() {
  giftopnm big.gif 2>/dev/null | pamscale -xyfit 4800 6000 | ppmtopgm | pamditherbw -fs | pamtopnm |
    pbmtolj -resolution 600 > peer.prn
}
export -f ours peer
export quillet

measure() {  # prints "seconds kilobytes"
  /usr/bin/time -f "%e %M" -o time.txt bash -c "$1" > /dev/null 2>&1
  cat time.txt
}

: > ours.txt
: > peer.txt
for ((i = 0; i < runs; i++)); do
  measure ours >> ours.txt
  measure peer >> peer.txt
done

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
ours_s=$(cut -d' ' -f1 ours.txt | median)
ours_k=$(cut -d' ' -f2 ours.txt | median)
peer_s=$(cut -d' ' -f1 peer.txt | median)
peer_k=$(cut -d' ' -f2 peer.txt | median)

printf '%-40s %10s %12s\n' "job: 1600x1200 GIF, 8x10 in, 600 dpi" "wall (s)" "peak (MB)"
printf '%-40s %10s %12.1f\n' "quillet /FI+ /L8,10" "$ours_s" "$(echo "$ours_k / 1024" | bc -l)"
printf '%-40s %10s %12.1f\n' "netpbm giftopnm..pbmtolj" "$peer_s" "$(echo "$peer_k / 1024" | bc -l)"
printf 'ratio quillet / netpbm: wall %.2f, peak memory %.2f\n' \
  "$(echo "$ours_s / $peer_s" | bc -l)" "$(echo "$ours_k / $peer_k" | bc -l)"
