# The benchmarks' text document, sourced by the scripts that print it: four Letter pages of
# Times 11 pt, 48 lines a page, each page with a hairline of 0.24 point.
#   text_pdf FILE.pdf      (Ghostscript writes it; FILE.pdf.ps is left beside it)
text_pdf() {
  local pdf=$1 page line
  {
    echo '%!PS'
    echo '<< /PageSize [612 792] >> setpagedevice /Times-Roman findfont 11 scalefont setfont'
    for page in 1 2 3 4; do
      for ((line = 0; line < 48; line++)); do
        echo "54 $((740 - 14 * line)) moveto (Page $page line $line: the quick brown fox jumps over the lazy dog, 0123456789.) show"
      done
      echo '0.24 setlinewidth 54 40 moveto 558 44 lineto stroke showpage'
    done
  } >"$pdf.ps"
  gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -sOutputFile="$pdf" "$pdf.ps"
}
