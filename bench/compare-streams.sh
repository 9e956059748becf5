#!/usr/bin/env bash
# Runs the same print jobs with two builds of quillet and compares their printer streams byte
# for byte: every device family, grey and colour, the halftoning kinds and pattern sizes, blur,
# enlargements and strong reductions, extreme tone settings. A change that must not alter any
# output is shown this way (not a test: it needs an earlier build to compare with).
# Usage: bash bench/compare-streams.sh OLD_QUILLET NEW_QUILLET [PICTURE...]
# Without pictures it makes two camouflage GIFs (640 x 480 and 1600 x 1200) with netpbm or
# GraphicsMagick. Exit code 0 when every job gave the same bytes with both builds.
set -euo pipefail
export LC_ALL=C

if (($# < 2)); then
  echo "usage: bash bench/compare-streams.sh OLD_QUILLET NEW_QUILLET [PICTURE...]" >&2
  exit 2
fi
old=$(realpath "$1")
new=$(realpath "$2")
shift 2
work=$(mktemp -d /tmp/quillet-compare-XXXXXX)
trap 'rm -rf "$work"' EXIT

pictures=()
for p in "$@"; do pictures+=("$(realpath "$p")"); done
if ((${#pictures[@]} == 0)); then
  for size in 640x480:7 1600x1200:3; do
    dims=${size%%:*} seed=${size##*:}
    file="$work/pic$dims.gif"
    if command -v ppmpat > /dev/null && command -v pnmquant > /dev/null; then
      ppmpat -camo -randomseed="$seed" "${dims%x*}" "${dims#*x}" 2> /dev/null |
        pnmquant 256 2> /dev/null | ppmtogif > "$file" 2> /dev/null
    else
      gm convert -size "$dims" plasma:fractal -colors 256 "gif:$file"
    fi
    pictures+=("$file")
  done
fi

# One job per line: the options after the picture.
jobs=(
  "/FL /L8,10 /QF" "/FI+ /L8,10 /QF" "/FL- /L4,3" "/FL! /L8,6 /QR" "/FI /L8,6 /Q4S"
  "/FI /L2,2 /Q8P" "/FI /L8,10 /Q2X" "/FI /L8,6 /QFB" "/FI /L8,6 /Q1FDC"
  "/FI /L8,6 /B190 /C190" "/FI /L8,6 /B0 /C-150" "/FI /L0.5,0.5" "/FA! /L8,6 /QF"
  "/FA- /L8,6 /QR" "/FP /L8,6" "/FP! /L6,4 /QS" "/F0 300 /L4,3" "/F0~300 /L4,3"
  "/FT~ /L8,10" "/FT*~ /L8,10 /QF" "/FT /L6,4" "/FN~ /L8,6" "/FW~ /L8,6 /QF" "/F1~ /L8,6"
  "/FF~ /L6,4" "/F6 /L6,4" "/F5~ /L6,4" "/FX~ /L6,4" "/FO~ /L6,4" "/F9* /L6,4"
  "/F2 /L6,4" "/F3 /L6,4 /QF" "/FQ /L6,4" "/FK /L6,4" "/FG /L6,4" "/F7 /L6,4" "/FJ- /L6,4"
  "/FB /L6,4" "/FB-~ /L6,4" "/F& /L6,4" "/F@ /L6,4" "/FD /L8,6" "/FD+! /L6,4" "/F4 /L8,6"
  "/F4+! /L6,4" "/F8 /L6,4" "/F8+ /L6,4" "/F: /L6,4" "/FR /L6,4" "/F#- /L6,4"
  "/FZ~100,100 /L8,6" "/FZ 100,100 /L8,6 /QF" "/FS" "/FS- /L8,6" "/FS~ /L4,3"
  "/FI /L8,6 /AL" "/FI /L8,6 /AM" "/FI /L4,3 /A25,25,50" "/FA! /L4,3 /Q4R /B60,40,50 /Z2,1,0.5"
)

same=0
different=0
failed=()
for picture in "${pictures[@]}"; do
  for options in "${jobs[@]}"; do
    for build in old new; do
      dir="$work/$build"
      rm -rf "$dir" && mkdir -p "$dir"
      cp "$picture" "$dir/p.gif"
      program=$old
      [[ $build == new ]] && program=$new
      # shellcheck disable=SC2086 # the options are split on purpose
      (cd "$dir" && timeout 300 "$program" p.gif $options /DOUT.PRN < /dev/null > log 2>&1) &&
        echo 0 > "$dir/code" || echo $? > "$dir/code"
    done
    if cmp -s "$work/old/code" "$work/new/code" &&
      { [[ ! -e $work/old/out.prn && ! -e $work/new/out.prn ]] ||
        cmp -s "$work/old/out.prn" "$work/new/out.prn"; }; then
      same=$((same + 1))
      [[ $(cat "$work/old/code") == 0 ]] || failed+=("$(basename "$picture") $options")
    else
      different=$((different + 1))
      echo "different: $(basename "$picture") $options" \
        "(exit $(cat "$work/old/code") / $(cat "$work/new/code"))"
    fi
  done
done
for job in "${failed[@]}"; do echo "same, but both ended with an error: $job"; done
echo "$same jobs gave the same bytes, $different differed"
((different == 0))
