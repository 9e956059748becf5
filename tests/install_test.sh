#!/bin/sh
# Installs the build into a temporary prefix and checks the program directory: the
# program, its interpreter program and library and the manual side by side, bin/quillet
# a link to the program, and the installed program running through that link, with a
# picture read by the interpreter program found beside it; the windowed program beside it
# too, with its desktop entry and icon, reading a picture through the library.
set -eu
build=$1
work=$(mktemp -d /tmp/quillet-install-XXXXXX)
trap 'rm -rf "$work"' EXIT
cmake --install "$build" --prefix "$work/prefix" > /dev/null
for file in quillet quillet.ovr quillet.so QUILLET.DOC; do
  test -f "$work/prefix/lib/quillet/$file" || { echo "missing lib/quillet/$file"; exit 1; }
done
test -L "$work/prefix/bin/quillet" || { echo "bin/quillet is not a link"; exit 1; }
test "$(readlink -f "$work/prefix/bin/quillet")" = "$(readlink -f "$work/prefix/lib/quillet/quillet")" ||
  { echo "bin/quillet links elsewhere"; exit 1; }
cd "$work"
gm convert -size 8x8 xc:black picture.png
"$work/prefix/bin/quillet" picture.png /E /FL /L1,1 /Dout.prn > log.txt 2>&1 ||
  { cat log.txt; echo "the installed program failed"; exit 1; }
test -s out.prn || { cat log.txt; echo "no printer file"; exit 1; }
for file in lib/quillet/qltmenu share/applications/qltmenu.desktop \
  share/icons/hicolor/32x32/apps/quillet-qltmenu.png; do
  test -f "$work/prefix/$file" || { echo "missing $file"; exit 1; }
done
test -L "$work/prefix/bin/qltmenu" || { echo "bin/qltmenu is not a link"; exit 1; }
QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$work" "$work/prefix/bin/qltmenu" picture.png /E /FL \
  /L1,1 /Dwin.prn > log.txt 2>&1 || { cat log.txt; echo "the installed qltmenu failed"; exit 1; }
cmp -s out.prn win.prn || { cat log.txt; echo "qltmenu printed otherwise"; exit 1; }
echo "installed and printed"
