// quillet-printer-app: every printer model as a driverless IPP printer.
#include "printer_app/printer_app.h"

int main(int argc, char* argv[]) {
  return quillet::printer_app::RunPrinterApp(argc, argv);
}
