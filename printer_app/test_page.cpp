// The test page as a small hand-written PDF: one page, one content stream, Helvetica (a
// font every PDF reader has), no dates or IDs, so the page is the same every time.
#include "printer_app/test_page.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <string_view>
#include <vector>

namespace quillet::printer_app {
namespace {

// A number as PDF writes it: fixed point, two decimals, never a locale's comma.
std::string Num(double value) {
  std::array<char, 32> text{};
  const auto result =
      std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed, 2);
  return std::string(text.data(), result.ptr);
}

// A PDF string: parentheses and backslashes escaped, bytes outside printable ASCII as "?".
std::string PdfString(std::string_view text) {
  std::string out = "(";
  for (const char c : text) {
    if (c == '(' || c == ')' || c == '\\') {
      out += '\\';
      out += c;
    } else {
      out += (c >= ' ' && c <= '~') ? c : '?';
    }
  }
  return out + ")";
}

class Content {
 public:
  void Text(double x, double y, double size, std::string_view text) {
    stream_ += "BT /F1 " + Num(size) + " Tf " + Num(x) + " " + Num(y) + " Td " + PdfString(text) +
               " Tj ET\n";
  }
  void Grey(double level) { stream_ += Num(level) + " g\n"; }
  void Rgb(double r, double g, double b) {
    stream_ += Num(r) + " " + Num(g) + " " + Num(b) + " rg\n";
  }
  void FillBox(double x, double y, double w, double h) {
    stream_ += Num(x) + " " + Num(y) + " " + Num(w) + " " + Num(h) + " re f\n";
  }
  void StrokeBox(double x, double y, double w, double h, double lineWidth) {
    stream_ +=
        Num(lineWidth) + " w " + Num(x) + " " + Num(y) + " " + Num(w) + " " + Num(h) + " re S\n";
  }
  void Line(double x0, double y0, double x1, double y1, double lineWidth) {
    stream_ += Num(lineWidth) + " w " + Num(x0) + " " + Num(y0) + " m " + Num(x1) + " " + Num(y1) +
               " l S\n";
  }
  const std::string& stream() const { return stream_; }

 private:
  std::string stream_ = "0 G 0 g\n";
};

// The line widths of the fine lines, in points: from a hairline at 600 dpi up.
constexpr std::array<double, 5> kLineWidths = {0.12, 0.25, 0.5, 1, 2};

std::string PageContent(const driver::PrinterModel& model, const TestSheet& sheet) {
  Content page;
  // Everything lies an eighth of an inch inside the printable area.
  const double left = sheet.sideMargin + 9;
  const double right = sheet.width - sheet.sideMargin - 9;
  const double bottom = sheet.endMargin + 9;
  const double top = sheet.height - sheet.endMargin - 9;
  const double inner = std::max(right - left - 36, 36.0);
  const double x = left + 18;
  page.StrokeBox(left, bottom, right - left, top - bottom, 0.5);

  page.Text(x, top - 34, 20, "Quillet test page");
  page.Text(x, top - 56, 14, model.name);
  std::string resolutions = "Resolutions:";
  for (const driver::ModelResolution& r : model.Resolutions()) {
    resolutions += " " + std::to_string(r.x) + "x" + std::to_string(r.y);
  }
  page.Text(x, top - 74, 10, resolutions + " dpi");

  // The grey wedge: white to black in even steps, each step labelled with its ink.
  const double wedgeTop = top - 96;
  const double wedgeHeight = 54;
  const double step = inner / kWedgeSteps;
  for (int i = 0; i < kWedgeSteps; ++i) {
    const double ink = static_cast<double>(i) / (kWedgeSteps - 1);
    page.Grey(1 - ink);
    page.FillBox(x + i * step, wedgeTop - wedgeHeight, step, wedgeHeight);
    page.Grey(0);
    page.Text(x + i * step + 2, wedgeTop - wedgeHeight - 11, 7,
              std::to_string(static_cast<int>(ink * 100 + 0.5)) + "%");
  }
  page.StrokeBox(x, wedgeTop - wedgeHeight, inner, wedgeHeight, 0.25);

  // Fine lines across and down, thinnest first, each labelled with its width.
  double y = wedgeTop - wedgeHeight - 34;
  for (const double width : kLineWidths) {
    page.Line(x + 48, y, x + inner, y, width);
    page.Text(x, y - 3, 7, Num(width) + " pt");
    y -= 14;
  }
  const double downTop = y - 4;
  const double downBottom = downTop - 72;
  for (size_t i = 0; i < kLineWidths.size(); ++i) {
    const double across = x + 48 + static_cast<double>(i) * 18;
    page.Line(across, downTop, across, downBottom, kLineWidths[i]);
  }
  y = downBottom - 24;

  // Colour patches where the printer has colour inks: red, green, blue, cyan, magenta,
  // yellow.
  if (model.PrintsColour()) {
    constexpr std::array<std::array<double, 3>, 6> kPatches = {{
        {1, 0, 0},
        {0, 1, 0},
        {0, 0, 1},
        {0, 1, 1},
        {1, 0, 1},
        {1, 1, 0},
    }};
    const double size = std::min(36.0, inner / kPatches.size());
    for (size_t i = 0; i < kPatches.size(); ++i) {
      page.Rgb(kPatches[i][0], kPatches[i][1], kPatches[i][2]);
      page.FillBox(x + static_cast<double>(i) * size, y - size, size, size);
    }
    page.Grey(0);
    y -= size + 24;
  }
  page.Text(x, y, 8, "Quillet Printer Application");
  return page.stream();
}

}  // namespace

std::string TestPagePdf(const driver::PrinterModel& model, const TestSheet& sheet) {
  const std::string content = PageContent(model, sheet);
  const std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + Num(sheet.width) + " " + Num(sheet.height) +
          "] /Resources << /Font << /F1 5 0 R >> >> /Contents 4 0 R >>",
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
  };
  std::string pdf = "%PDF-1.4\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  // The cross-reference table: entries of exactly 20 bytes.
  const size_t xref = pdf.size();
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (const size_t offset : offsets) {
    char entry[24];
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
    pdf += entry;
  }
  pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) +
         " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

}  // namespace quillet::printer_app
