#!/bin/bash
# The printer application against the CUPS filter chain on the same page, side by side in
# one run: a Letter page of text (page 1 of cups_filter.sh's text PDF: Times 11 pt, 48 lines
# and a 0.24-point hairline) and the whole four-page document, for a LaserJet 4 at 600 dpi.
#
# Printer application: a server on a private port with its state in a temporary directory
# and a LaserJet 4 printing into a file; each PDF is sent as a Print-Job (ipptool) asking
# for 600 dpi, and the time runs until the server's log says the job completed. CUPS: the
# PDF rasterised by cupsfilter with Quillet's LaserJet 4 PPD at 600 dpi, piped into
# rastertoquillet (the work a CUPS queue does). Median wall times of several
# rounds, the two taken in turn each round; the ratio is CUPS / application (above 1 the
# application is faster).
#
#   bash bench/printer_app.sh [build-dir] [runs]      (defaults: build, 5)
# Needs quillet-printer-app, rastertoquillet and the PPDs built, and ipptool
# (cups-ipp-utils), cupsfilter, Ghostscript. cups_filter.sh runs it after its own table.
set -euo pipefail

build=${1:-build}
runs=${2:-5}
app="$build/printer_app/quillet-printer-app"
filter="$build/driver/rastertoquillet"
ppd="$build/driver/ppd/quillet-hp-laserjet-4.ppd"
for need in "$app" "$filter" "$ppd"; do
  [ -e "$need" ] || { echo "missing $need" >&2; exit 1; }
done
for program in ipptool cupsfilter gs; do
  command -v "$program" >/dev/null || { echo "missing $program" >&2; exit 1; }
done
app=$(realpath "$app")

work=$(mktemp -d)
chmod 755 "$work"
server_pid=""
cleanup() {
  if [ -n "$server_pid" ]; then
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# The documents: the text PDF of cups_filter.sh and its first page alone.
source "$(dirname "$0")/text_document.sh"
text_pdf "$work/text.pdf"
gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -dFirstPage=1 -dLastPage=1 \
  -sOutputFile="$work/page.pdf" "$work/text.pdf"
chmod 644 "$work"/*.pdf

# The server and its command line as one user with a directory of the run for their socket
# and temporary files: as root that is nobody, so that nothing meets a server the machine
# runs itself.
mkdir -m 777 "$work/app"
as_server=()
[ "$(id -u)" -ne 0 ] || as_server=(setpriv --reuid=65534 --regid=65534 --clear-groups)
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
log="$work/app/log"
TMPDIR="$work/app" HOME="$work/app" "${as_server[@]}" "$app" server \
  -o state-directory="$work/app/state" -o server-port="$port" -o listen-hostname=localhost \
  -o log-file="$log" -o log-level=info >/dev/null 2>&1 &
server_pid=$!
for ((i = 0; i < 100; i++)); do
  (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
  sleep 0.05
done
device="$work/app/printer.prn"
: >"$device"
chmod 666 "$device"
TMPDIR="$work/app" HOME="$work/app" "${as_server[@]}" "$app" add -d bench -m hp-laserjet-4 \
  -v "lp://$device" >/dev/null
uri="ipp://localhost:$port/ipp/print/bench"

cat >"$work/print.test" <<'TEST'
{
  OPERATION Print-Job
  GROUP operation-attributes-tag
  ATTR charset attributes-charset utf-8
  ATTR language attributes-natural-language en
  ATTR uri printer-uri $uri
  ATTR name requesting-user-name $user
  ATTR mimeMediaType document-format application/pdf
  GROUP job-attributes-tag
  ATTR resolution printer-resolution 600dpi
  ATTR keyword media na_letter_8.5x11in
  FILE $filename
  STATUS successful-ok
}
TEST

now() { date +%s%N; }
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
ms() { printf '%s' "$1" | median | awk '{ printf "%.1f", $1 / 1000 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }

# One job through the application: from the Print-Job request until the log says job
# `number` completed; microseconds. Fails when the job ends any other way.
through_app() {  # document number
  local job=$2 start end
  start=$(now)
  ipptool -f "$1" "$uri" "$work/print.test" >/dev/null ||
    { echo "the server refused job $job" >&2; exit 1; }
  local waited=0
  until grep -q "\[Job $job\] \(Completed\|Aborted\|Canceled\)" "$log"; do
    sleep 0.005
    waited=$((waited + 1))
    [ $waited -lt 24000 ] || { echo "job $job did not end in two minutes" >&2; exit 1; }
  done
  end=$(now)
  grep -q "\[Job $job\] Completed" "$log" || { echo "job $job failed:" >&2; tail "$log" >&2; exit 1; }
  echo $(((end - start) / 1000))
}

# The same document through the CUPS filter chain; microseconds.
through_cups() {  # document
  local start end
  start=$(now)
  cupsfilter -p "$ppd" -o Resolution=600dpi -o media=Letter -m application/vnd.cups-raster \
    "$1" 2>/dev/null | PPD="$ppd" "$filter" 1 bench page 1 "" >"$work/cups.prn" 2>/dev/null
  end=$(now)
  echo $(((end - start) / 1000))
}

echo
echo "Printer application against the CUPS filter chain, LaserJet 4 at 600 dpi:"
echo "median of $runs runs, milliseconds; ratio = CUPS / application (above 1 the application is faster)"
printf '%-22s %12s %12s %7s %11s %11s\n' case application "CUPS chain" ratio "app bytes" "CUPS bytes"
job=0
for entry in "text, 1 page|page.pdf" "text, 4 pages|text.pdf"; do
  IFS='|' read -r label document <<<"$entry"
  app_times="" cups_times=""
  for ((round = 1; round <= runs; round++)); do
    job=$((job + 1))
    app_times+="$(through_app "$work/$document" "$job")"$'\n'
    cups_times+="$(through_cups "$work/$document")"$'\n'
  done
  app_ms=$(ms "$app_times")
  cups_ms=$(ms "$cups_times")
  printf '%-22s %12s %12s %7s %11s %11s\n' "$label" "$app_ms" "$cups_ms" \
    "$(ratio "$cups_ms" "$app_ms")" "$(stat -c %s "$device")" "$(stat -c %s "$work/cups.prn")"
done
