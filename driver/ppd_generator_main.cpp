// quillet_ppds: writes the PPD file of every printer model into the folder it is given.
#include <cstdio>
#include <fstream>
#include <string>

#include "driver/ppd_writer.h"
#include "driver/printer_models.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "Usage: quillet_ppds folder\n");
    return 1;
  }
  const std::string folder = argv[1];
  for (const quillet::driver::PrinterModel& model : quillet::driver::PrinterModels()) {
    const std::string path = folder + "/" + quillet::driver::PpdFileName(model);
    std::ofstream out(path, std::ios::binary);
    out << quillet::driver::WritePpd(model);
    if (!out) {
      std::fprintf(stderr, "Cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
