// The paper sizes the printers take, and the printers by their stable numbers.
#include "devices/printer_models.h"

namespace quillet {
namespace {

// clang-format off
constexpr std::array<PaperSize, kPaperSizeCount> kPaperSizes = {{
    {"A5",            "A5",                          420,  595},
    {"B5",            "B5 (JIS)",                    516,  729},
    {"Letter",        "US Letter",                   612,  792},
    {"Legal",         "US Legal",                    612, 1008},
    {"A4",            "A4",                          595,  842},
    {"Executive",     "Executive",                   522,  756},
    {"Env10",         "Envelope #10",                297,  684},
    {"EnvDL",         "Envelope DL",                 312,  624},
    {"Letter.Fanfold", "Fanfold 8.5 x 11 in",        612,  792, true},
    {"FanFoldGerman", "Fanfold 8.5 x 12 in",         612,  864, true},
    {"11x14.875Rotated", "Fanfold 14.875 x 11 in",     1071,  792, true},
    {"Tabloid",       "Tabloid 11 x 17 in",          792, 1224},
    {"A3",            "A3",                          842, 1191},
    {"A2",            "A2",                         1191, 1684},
    {"A1",            "A1",                         1684, 2384},
    {"A0",            "A0",                         2384, 3370},
    {"AnsiC",         "ANSI C 17 x 22 in",          1224, 1584},
    {"AnsiD",         "ANSI D 22 x 34 in",          1584, 2448},
    {"AnsiE",         "ANSI E 34 x 44 in",          2448, 3168},
}};
// clang-format on

}  // namespace

// The view covers the file's constant table, so it stays valid for the whole run and callers
// neither copy nor free it. Sizes are in 1/72 inch, width first: US Letter is 612 x 792, which is
// 8.5 x 11 in. The length is part of the type; a table with fewer rows than kPaperSizeCount still
// compiles and ends in empty entries.
std::span<const PaperSize, kPaperSizeCount> PaperSizes() {
  return kPaperSizes;
}

// Searches by the model's own number, not by its position in the table. The result points into the
// table; an unknown number gives null, so check before use.
const PrinterModel* FindModel(int number) {
  for (const PrinterModel& model : kPrinterModels) {
    // The loop variable must stay a reference: the address of a copy would dangle after the
    // return. If two entries shared a number, the earlier one would win.
    if (model.number == number) return &model;
  }
  return nullptr;
}

}  // namespace quillet
