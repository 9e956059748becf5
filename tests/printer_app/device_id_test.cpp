// A connected printer's IEEE 1284 device ID chooses the driver PAPPL adds it with: maker and
// model compared without regard to case, the long key names taken as the short ones, and
// the command set deciding between two models of one printer.
#include <gtest/gtest.h>

#include <string>

#include "printer_app/printer_app.h"

namespace quillet {
namespace {

TEST(PrinterAppDeviceId, TheReportedIdChoosesTheDriver) {
  struct Case {
    const char* deviceId;
    const char* driver;  // null: no driver is proposed
  };
  const Case cases[] = {
      {"MFG:Hewlett-Packard;MDL:HP LaserJet 4;CMD:PJL,PCL;", "hp-laserjet-4"},
      // What a printer sends often differs in case, key names and blanks from the table.
      {"MANUFACTURER:HEWLETT-PACKARD;COMMAND SET:PCL,PJL;MODEL: hp laserjet 4 ;CLS:PRINTER;",
       "hp-laserjet-4"},
      {"MFG:Hewlett-Packard;MDL:HP LaserJet III;CMD:PCL;", "hp-laserjet-3"},
      // One Canon printer in two emulations: the command set it reports picks the model.
      {"MFG:Canon;MDL:BJC-600;CMD:ESC/P;", "canon-bj-epson"},
      {"MFG:Canon;MDL:BJC-600;CMD:BJ;", "canon-bj-native"},
      {"MFG:EPSON;MDL:LQ-850;CMD:ESC/P;", "epson-24"},
      // Known maker and model but an unknown command set: still that printer.
      {"MFG:IBM;MDL:4019 LaserPrinter;CMD:POSTSCRIPT;", "ibm-laserprinter-ppds"},
      // Nothing to go by, or a printer of no model here.
      {"MFG:Hewlett-Packard;MDL:HP LaserJet 5;CMD:PCL;", nullptr},
      {"MFG:Hewlett-Packard;CMD:PCL;", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.deviceId);
    const char* driver = printer_app::AutoAddCallback("info", "usb://x", c.deviceId, nullptr);
    if (c.driver == nullptr) {
      EXPECT_EQ(driver, nullptr);
    } else {
      ASSERT_NE(driver, nullptr);
      EXPECT_EQ(std::string(driver), c.driver);
    }
  }
}

}  // namespace
}  // namespace quillet
