// Line printer devices, which PAPPL does not have itself: the parallel port's /dev/lp0, a
// USB printer's /dev/usb/lp0 (with the device ID it reports) or a serial port, as
// "lp:///dev/lp0". Any file can stand for one ("lp:///tmp/printer.prn": the job's bytes are
// written over it from its start). A device that goes away while a job prints fails the
// write, and so the job; the next job opens it again.
#pragma once

#include <string>

namespace quillet::printer_app {

// Adds the "lp" scheme to PAPPL's devices.
void AddLineDevices();

// Offers the file at `path` in the device list (the web page's "Add Printer") as
// "File PATH", beside the line printers found: a printer to try the application with
// before a real one is plugged in. Empty offers none.
void OfferFileDevice(std::string path);

}  // namespace quillet::printer_app
