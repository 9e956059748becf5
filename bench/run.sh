#!/usr/bin/env bash
# The benchmark suite (not a test): builds a release build of quillet and the micro-benchmarks,
# makes the test pictures, runs every print job with quillet and with the programs a user would
# use instead, alternating, and prints the medians, the ratios and the targets; then runs the
# micro-benchmarks. See bench/README.md.
# Usage: bash bench/run.sh [--runs N] [--build DIR] [--jobs-only | --micro-only]
set -euo pipefail
export LC_ALL=C

top=$(cd "$(dirname "$0")/.." && pwd)
runs=5
build="$top/build-bench"
do_jobs=1
do_micro=1
while (($#)); do
  case $1 in
    --runs) runs=$2; shift 2 ;;
    --runs=*) runs=${1#*=}; shift ;;
    --build) build=$2; shift 2 ;;
    --build=*) build=${1#*=}; shift ;;
    --jobs-only) do_micro=0; shift ;;
    --micro-only) do_jobs=0; shift ;;
    *) echo "usage: bash bench/run.sh [--runs N] [--build DIR] [--jobs-only | --micro-only]" >&2; exit 2 ;;
  esac
done
mkdir -p "$build"
build=$(cd "$build" && pwd)

say() { printf '%s\n' "$*" >&2; }

# ---- build ----
# Release (-O3).
say "building quillet and the micro-benchmarks (Release) in $build"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
  > "$build/bench-configure.log"
targets=(quillet)
if cmake --build "$build" --target help | grep -q '^micro_bench:'; then
  targets+=(micro_bench)
else
  say "Google Benchmark not found: the micro-benchmarks are skipped"
  do_micro=0
fi
cmake --build "$build" --target "${targets[@]}" > "$build/bench-build.log" ||
  { cat "$build/bench-build.log" >&2; exit 1; }
quillet="$build/menu/quillet"

# ---- the test pictures, made once ----
data="$build/bench-data"
mkdir -p "$data"
make_picture() {  # name width height seed: a 256-colour camouflage picture
  local file="$data/$1"
  [[ -s $file ]] && return 0
  if command -v ppmpat > /dev/null && command -v pnmquant > /dev/null && command -v ppmtogif > /dev/null; then
    ppmpat -camo -randomseed="$4" "$2" "$3" 2> /dev/null | pnmquant 256 2> /dev/null |
      ppmtogif > "$file.tmp" 2> /dev/null
  elif command -v gm > /dev/null; then
    gm convert -size "$2x$3" plasma:fractal -colors 256 "gif:$file.tmp"
  else
    say "neither netpbm nor GraphicsMagick found: cannot make the test pictures"
    exit 1
  fi
  mv "$file.tmp" "$file"
}
say "making the test pictures in $data"
make_picture pic640x480.gif 640 480 7
make_picture pic1600x1200.gif 1600 1200 3
make_picture pic4000x3000.gif 4000 3000 5
# Colour maps for the peers' dithering: the 8 colours a CMY printer makes, the 16 PCX colours.
printf 'P3\n8 1\n255\n0 0 0 0 255 255 255 0 255 255 255 0 0 0 255 0 255 0 255 0 0 255 255 255\n' \
  > "$data/cmy8.ppm"
printf 'P3\n16 1\n255\n%s\n' "0 0 0 0 0 192 0 192 0 0 192 192 192 0 0 192 0 192 192 192 0 \
192 192 192 64 64 64 0 0 254 0 254 0 0 254 254 254 0 0 254 0 254 254 254 0 254 254 254" \
  > "$data/pcx16.ppm"

# ---- the whole jobs ----
run_jobs() {
  if [[ ! -x /usr/bin/time || -z ${EPOCHREALTIME:-} ]]; then
    say "the whole jobs need GNU time (/usr/bin/time) and bash 5: skipped"
    return
  fi
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  cd "$work"
  cp "$data"/*.gif "$data"/*.ppm .

  # The peers: which of them are here. ImageMagick's own program is preferred to a `convert`
  # that may be something else.
  local im=""
  for candidate in magick convert-im6.q16 convert-im6 convert; do
    if command -v "$candidate" > /dev/null && "$candidate" -version 2> /dev/null | grep -q ImageMagick; then
      im=$(command -v "$candidate")
      break
    fi
  done
  local gs_cmd="gs -q -dSAFER -dBATCH -dNOPAUSE"
  say "peers: netpbm $(command -v pbmtolj > /dev/null && echo found || echo MISSING)," \
    "Ghostscript $(command -v gs || echo MISSING), GraphicsMagick $(command -v gm || echo MISSING)," \
    "ImageMagick ${im:-MISSING}"

  table=()
  target_lines=()
  memory_lines=()
  load_before=$(cut -d' ' -f1-3 /proc/loadavg 2> /dev/null || echo unknown)

  # One job: quillet and each peer in turn, $runs rounds; the medians go into the table.
  # job_name, job_input, job_options, job_check and the peer arrays describe it.
  local -a peer_label peer_cmd peer_tools
  add_peer() {  # label command tools...
    peer_label+=("$1")
    peer_cmd+=("$2")
    shift 2
    peer_tools+=("$*")
  }
  new_job() {  # name input options check
    job_name=$1 job_input=$2 job_options=$3 job_check=$4
    peer_label=() peer_cmd=() peer_tools=()
  }

  median() { sort -g | awk '{a[NR] = $1} END {if (NR) print a[int((NR + 1) / 2)]}'; }

  # Runs a command once: appends "seconds kilobytes exit-code" to $1.
  measure() {
    local into=$1
    shift
    local start end rc
    start=$EPOCHREALTIME
    set +e
    /usr/bin/time -f '%M' -o mem.txt "$@" < /dev/null > /dev/null 2> err.txt
    rc=$?
    set -e
    end=$EPOCHREALTIME
    echo "$(awk -v a="$start" -v b="$end" 'BEGIN {printf "%.4f", b - a}') $(tail -n 1 mem.txt) $rc" \
      >> "$into"
  }

  run_job() {
    say "job: $job_name ($runs runs)"
    local n=${#peer_label[@]} i r
    local -a state  # per peer: ok, missing: TOOL, failed: MESSAGE
    for ((i = 0; i < n; i++)); do
      state[i]=ok
      for tool in ${peer_tools[i]}; do
        command -v "$tool" > /dev/null || { state[i]="missing: $tool"; break; }
      done
      : > "peer$i.txt"
    done
    : > ours.txt
    local ours_state=ok
    for ((r = 0; r < runs; r++)); do
      rm -f ours.prn
      # shellcheck disable=SC2086  # the options are separate words
      measure ours.txt "$quillet" "$job_input" $job_options /DOURS.PRN
      if [[ $(tail -n 1 ours.txt | cut -d' ' -f3) != 0 || ! -s ours.prn ]]; then
        ours_state="failed: exit $(tail -n 1 ours.txt | cut -d' ' -f3), $(stat -c %s ours.prn 2> /dev/null || echo no) bytes"
      elif ((r == 0)); then
        local verdict
        verdict=$(check_stream "$job_check" ours.prn)
        [[ $verdict == ok* ]] || ours_state="wrong stream: $verdict"
      fi
      for ((i = 0; i < n; i++)); do
        [[ ${state[i]} == ok ]] || continue
        rm -f peer.out
        measure "peer$i.txt" bash -o pipefail -c "${peer_cmd[i]}"
        if [[ $(tail -n 1 "peer$i.txt" | cut -d' ' -f3) != 0 || ! -s peer.out ]]; then
          state[i]="failed: $(grep -v '^Command exited' err.txt | head -n 1 | cut -c1-90)"
          [[ -s peer.out ]] || state[i]="${state[i]} (no output)"
        fi
      done
    done

    local ours_s ours_k
    ours_s=$(cut -d' ' -f1 ours.txt | median)
    ours_k=$(cut -d' ' -f2 ours.txt | median)
    table+=("$(printf '%s  [%s, %s]' "$job_name" "$job_input" "$(check_stream "$job_check" ours.prn)")")
    if [[ $ours_state != ok ]]; then
      table+=("$(printf '  %-34s %s' "quillet $job_options" "$ours_state")")
      target_lines+=("$(printf '  %-46s %s' "$job_name" "quillet $ours_state   MISS")")
      return
    fi
    table+=("$(printf '  %-34s %9.3f %9.1f' "quillet $job_options" "$ours_s" "$(awk -v k="$ours_k" 'BEGIN {print k / 1024}')")")
    memory_lines+=("$job_name|$ours_k")

    local fastest_label="" fastest_ratio="" im_ratio=""
    for ((i = 0; i < n; i++)); do
      if [[ ${state[i]} != ok ]]; then
        table+=("$(printf '  %-34s %s' "${peer_label[i]}" "${state[i]}")")
        if [[ ${peer_label[i]} == ImageMagick* ]]; then im_ratio="${state[i]}"; fi
        continue
      fi
      local s k speed mem
      s=$(cut -d' ' -f1 "peer$i.txt" | median)
      k=$(cut -d' ' -f2 "peer$i.txt" | median)
      speed=$(awk -v p="$s" -v o="$ours_s" 'BEGIN {printf "%.1f", p / o}')
      mem=$(awk -v p="$k" -v o="$ours_k" 'BEGIN {printf "%.2f", p / o}')
      table+=("$(printf '  %-34s %9.3f %9.1f %9sx %9sx' "${peer_label[i]}" "$s" \
        "$(awk -v k="$k" 'BEGIN {print k / 1024}')" "$speed" "$mem")")
      if [[ -z $fastest_ratio ]] || awk -v a="$speed" -v b="$fastest_ratio" 'BEGIN {exit !(a < b)}'; then
        fastest_ratio=$speed fastest_label=${peer_label[i]}
      fi
      if [[ ${peer_label[i]} == ImageMagick* ]]; then im_ratio=$speed; fi
    done

    if ((n == 0)); then
      :
    elif [[ -n $fastest_ratio ]]; then
      target_lines+=("$(printf '  %-46s %6sx  fastest peer (%s)   want >= 5x    %s' "$job_name" \
        "$fastest_ratio" "$fastest_label" "$(verdict "$fastest_ratio" 5)")")
    else
      target_lines+=("$(printf '  %-46s no peer could run it' "$job_name")")
    fi
    if [[ -z $im_ratio ]]; then
      :
    elif [[ $im_ratio =~ ^[0-9.]+$ ]]; then
      target_lines+=("$(printf '  %-46s %6sx  ImageMagick   want >= 20x   %s' "$job_name" "$im_ratio" \
        "$(verdict "$im_ratio" 20)")")
    else
      target_lines+=("$(printf '  %-46s ImageMagick %s' "$job_name" "$im_ratio")")
    fi
  }

  verdict() { awk -v a="$1" -v b="$2" 'BEGIN {print (a >= b) ? "PASS" : "MISS"}'; }

  # What our stream must look like: its opening commands and, where it tells them, its size.
  check_stream() {  # kind file
    local file=$2 head
    head=$(head -c 200 "$file" | od -An -c | tr -s ' \n' ' ')
    case $1 in
      pcl-mono-300 | pcl-mono-600)
        local dpi=${1##*-}
        grep -qaF $'\e*t'"$dpi"R "$file" && grep -qaF $'\e*b2M' "$file" &&
          grep -qaF $'\e*r1A' "$file" && [[ $(tail -c 1 "$file" | od -An -tu1) -eq 12 ]] &&
          { echo "ok: PCL raster at $dpi dpi, packed bits, form feed"; return; } ;;
      pcl-cmy)
        grep -qaF $'\e*r-3U' "$file" && grep -qaF $'\e*t300R' "$file" && grep -qaF $'\e*b2M' "$file" &&
          { echo "ok: PCL raster, 3 planes CMY, 300 dpi, packed bits"; return; } ;;
      escp-360)
        grep -qaF $'\e*(' "$file" && [[ $(tail -c 1 "$file" | od -An -tu1) -eq 12 ]] &&
          { echo "ok: 24-pin column graphics at 360 dpi, form feed"; return; } ;;
      ps-native)
        head -c 5 "$file" | grep -qF '/XC {' && grep -qaF ' 1600 1200 8 [ ' "$file" &&
          [[ $(tail -c 10 "$file") == "showpage"* ]] &&
          { echo "ok: PostScript image, 1600 x 1200 at 8 bits, showpage"; return; } ;;
      pcx-800x600)
        [[ $(od -An -tu1 -N12 "$file" | tr -s ' ') == " 10 2 1 1 0 0 0 0 31 3 87 2" ]] &&
          [[ $(od -An -tu1 -j65 -N2 "$file" | tr -s ' ') == " 4 100" ]] &&
          { echo "ok: PCX 800 x 600, 4 planes"; return; } ;;
    esac
    echo "unexpected stream: $head"
  }

  local IN
  # LaserJet, grey, Floyd-Steinberg: 8 x 10 inches asked, the 4:3 picture fills 8 x 6.
  for laser_job in "300 pic1600x1200.gif" "600 pic1600x1200.gif" "600 pic640x480.gif" "600 pic4000x3000.gif"; do
    local dpi=${laser_job%% *} w h
    IN=${laser_job#* }
    w=$((8 * dpi)) h=$((10 * dpi))
    new_job "LaserJet $dpi dpi, 8x10 in, F, $(basename "${IN#pic}" .gif)" "$IN" \
      "/FI$([[ $dpi == 600 ]] && echo +) /L8,10 /QF" "pcl-mono-$dpi"
    add_peer "netpbm ..pamditherbw -fs|pbmtolj" \
      "giftopnm $IN | pamscale -xyfit $w $h | ppmtopgm | pamditherbw -fs | pamtopnm | pbmtolj -resolution $dpi -packbits > peer.out" \
      giftopnm pamscale ppmtopgm pamditherbw pamtopnm pbmtolj
    add_peer "Ghostscript pnmtops|gs ljet4" \
      "giftopnm $IN | ppmtopgm | pnmtops -rle -imagewidth=8 -imageheight=10 2> /dev/null | $gs_cmd -sDEVICE=ljet4 -r$dpi -sOutputFile=peer.out -" \
      giftopnm ppmtopgm pnmtops gs
    add_peer "GraphicsMagick gm convert pcl:" \
      "gm convert $IN -resize ${w}x$h -colorspace gray -dither -monochrome -density $dpi pcl:peer.out" gm
    if [[ -n $im ]]; then
      add_peer "ImageMagick convert pcl:" \
        "$im $IN -resize ${w}x$h -colorspace Gray -dither FloydSteinberg -monochrome -density $dpi -units PixelsPerInch pcl:peer.out"
    fi
    run_job
  done

  # The same printer at 300 dpi on an 8 x 6 inch page, for the memory comparison (ours only).
  new_job "LaserJet 300 dpi, 8x6 in, F, 1600x1200" pic1600x1200.gif "/FI /L8,6 /QF" pcl-mono-300
  run_job

  IN=pic1600x1200.gif
  new_job "DeskJet 500C CMY 300 dpi, 8x6 in, F" $IN "/FA! /L8,6 /QF" pcl-cmy
  add_peer "netpbm ..pnmremap -floyd|ppmtolj" \
    "giftopnm $IN | pamscale -xyfit 2400 1800 | pnmremap -floyd -mapfile=cmy8.ppm 2> /dev/null | ppmtolj -resolution 300 > peer.out" \
    giftopnm pamscale pnmremap ppmtolj
  add_peer "Ghostscript pnmtops|gs cdj500" \
    "giftopnm $IN | pnmtops -rle -imagewidth=8 -imageheight=6 2> /dev/null | $gs_cmd -sDEVICE=cdj500 -r300 -sOutputFile=peer.out -" \
    giftopnm pnmtops gs
  add_peer "GraphicsMagick gm convert pcl:" \
    "gm convert $IN -resize 2400x1800 -dither -map cmy8.ppm -density 300 pcl:peer.out" gm
  if [[ -n $im ]]; then
    add_peer "ImageMagick convert pcl:" \
      "$im $IN -resize 2400x1800 -dither FloydSteinberg -remap cmy8.ppm -density 300 -units PixelsPerInch pcl:peer.out"
  fi
  run_job

  # 24-pin Epson at 360 x 360 dpi, grey. pbmtoepson has no 24-pin 360-dpi mode (its
  # graphics are 8 dots high at 72 dpi down), so netpbm's stream is ESC/P2 raster instead.
  new_job "Epson 24-pin 360 dpi, 8x10 in, F" $IN "/FT*~ /L8,10 /QF" escp-360
  add_peer "netpbm ..pamditherbw -fs|pbmtoescp2" \
    "giftopnm $IN | pamscale -xyfit 2880 3600 | ppmtopgm | pamditherbw -fs | pamtopnm | pbmtoescp2 -resolution=360 -stripeheight=24 > peer.out" \
    giftopnm pamscale ppmtopgm pamditherbw pamtopnm pbmtoescp2
  add_peer "Ghostscript pnmtops|gs lq850" \
    "giftopnm $IN | ppmtopgm | pnmtops -rle -imagewidth=8 -imageheight=10 2> /dev/null | $gs_cmd -sDEVICE=lq850 -r360 -sOutputFile=peer.out -" \
    giftopnm ppmtopgm pnmtops gs
  run_job

  # PostScript at the picture's own size: 8-bit colour image data, the printer halftones.
  new_job "PostScript native size, 8x6 in" $IN "/FS" ps-native
  add_peer "netpbm pnmtops" "giftopnm $IN | pnmtops -imagewidth=8 -imageheight=6 2> /dev/null > peer.out" \
    giftopnm pnmtops
  add_peer "GraphicsMagick gm convert ps:" "gm convert $IN ps:peer.out" gm
  if [[ -n $im ]]; then add_peer "ImageMagick convert ps:" "$im $IN ps:peer.out"; fi
  run_job

  # A 16-colour PCX file, 8 x 6 inches at 100 dpi.
  new_job "PCX 16 colours, 800x600, F" $IN "/FZ /QF" pcx-800x600
  add_peer "netpbm ..pnmremap -floyd|ppmtopcx" \
    "giftopnm $IN | pamscale -xyfit 800 600 | pnmremap -floyd -mapfile=pcx16.ppm 2> /dev/null | ppmtopcx -planes=4 -palette=pcx16.ppm 2> /dev/null > peer.out" \
    giftopnm pamscale pnmremap ppmtopcx
  add_peer "Ghostscript pnmtops|gs pcx16" \
    "giftopnm $IN | pnmtops -rle -imagewidth=8 -imageheight=6 2> /dev/null | $gs_cmd -sDEVICE=pcx16 -r100 -sOutputFile=peer.out -" \
    giftopnm pnmtops gs
  add_peer "GraphicsMagick gm convert pcx:" \
    "gm convert $IN -resize 800x600 -dither -map pcx16.ppm pcx:peer.out" gm
  if [[ -n $im ]]; then
    add_peer "ImageMagick convert pcx:" \
      "$im $IN -resize 800x600 -dither FloydSteinberg -remap pcx16.ppm pcx:peer.out"
  fi
  run_job

  load_after=$(cut -d' ' -f1-3 /proc/loadavg 2> /dev/null || echo unknown)
  cd "$top"
  print_job_table
}

print_job_table() {
  echo
  echo "Whole jobs: median of $runs runs each, quillet and the peers alternating in one run."
  echo "Wall time in seconds; peak memory is the largest process's resident set (GNU time %M),"
  echo "for a pipeline the biggest of its programs. Ratios: peer / quillet (above 1: quillet is"
  echo "faster or smaller). $(nproc) cores; load average $load_before before the jobs, $load_after"
  echo "after them: on a busy machine the figures are noisy."
  echo
  printf '%-36s %9s %9s %10s %10s\n' "job / program" "wall s" "peak MB" "time" "memory"
  local line
  for line in "${table[@]}"; do
    [[ $line == "  "* ]] || echo
    echo "$line"
  done

  echo
  echo "Targets"
  for line in "${target_lines[@]}"; do echo "$line"; done

  # Memory: every printer job without an image store within 16 MB, and no growth from a
  # 300-dpi 8 x 6 inch page to a 600-dpi 8 x 10 inch one.
  local small="" large="" name kb
  for line in "${memory_lines[@]}"; do
    name=${line%|*} kb=${line##*|}
    printf '  %-46s %6.1f MB  peak memory   want <= 16 MB  %s\n' "$name" \
      "$(awk -v k="$kb" 'BEGIN {print k / 1024}')" "$( ((kb <= 16384)) && echo PASS || echo MISS)"
    if [[ $name == "LaserJet 300 dpi, 8x6 in, F, 1600x1200" ]]; then small=$kb; fi
    if [[ $name == "LaserJet 600 dpi, 8x10 in, F, 1600x1200" ]]; then large=$kb; fi
  done
  if [[ -n $small && -n $large ]]; then
    printf '  %-46s %+6.2f MB  (%.1f -> %.1f MB)   want < +0.5 MB   %s\n' \
      "growth, 8x6 in 300 dpi -> 8x10 in 600 dpi" "$(awk -v a="$small" -v b="$large" 'BEGIN {print (b - a) / 1024}')" \
      "$(awk -v k="$small" 'BEGIN {print k / 1024}')" "$(awk -v k="$large" 'BEGIN {print k / 1024}')" \
      "$( ((large - small < 512)) && echo PASS || echo MISS)"
  fi
}

if ((do_jobs)); then
  run_jobs
fi

# ---- micro-benchmarks ----
if ((do_micro)); then
  echo
  # Repetitions run in random order, so that a busy moment does not fall on one side only;
  # the fastest of them is shown.
  echo "Micro-benchmarks (CPU time; the fastest of 5 repetitions, run interleaved)"
  "$build/bench/micro_bench" --pictures="$data" --benchmark_repetitions=5 \
    --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true \
    --benchmark_min_time=0.2
fi
