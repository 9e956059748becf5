// The printer application's drivers: one per printer model of the model table, each
// describing its printer to PAPPL (resolutions, paper sizes and printable areas, colour
// modes, trays and media, two-sided printing, the 1284 device ID) with the engine's
// halftoning and tone settings as vendor options; and the job options a raster job takes
// from PAPPL's print options and the printer's defaults.
#pragma once

#include <pappl/pappl.h>

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "driver/printer_models.h"

namespace quillet::printer_app {

// The driver's name: the model's name in lower case, every run of other characters than
// letters and digits one "-" ("hp-laserjet-4"), the PPD's file name without its frame.
std::string DriverName(const driver::PrinterModel& model);

// The model of a driver name; null for a name no model has.
const driver::PrinterModel* ModelOfDriver(std::string_view name);

// The model a printer reporting `deviceId` (IEEE 1284: "MFG:...;MDL:...;CMD:...;") is:
// maker and model equal (in any case), the command set deciding between models of one
// printer; null when none matches.
const driver::PrinterModel* ModelOfDeviceId(std::string_view deviceId);

// PAPPL's list of drivers, one per model in the order of their numbers. The strings live
// as long as the program.
std::vector<pappl_pr_driver_t>& DriverList();

// A vendor option: the PPD keyword the job settings know it by and its IPP attribute name.
struct VendorOption {
  std::string keyword;
  std::string ippName;
  bool boolean = false;
};
// Every vendor option `model` has.
std::vector<VendorOption> VendorOptions(const driver::PrinterModel& model);

// The vendor options' names and their values in plain words, as a strings file of the web
// interface ("quillet-diffusion" = "Error Diffusion"; "quillet-diffusion.f" = ...).
const std::string& VendorStrings();

// Fills PAPPL's driver data and the driver's attributes (the vendor options' supported and
// default values) for `model`. The raster callbacks are left for the caller.
void DescribeModel(const driver::PrinterModel& model, pappl_pr_driver_data_t& data,
                   ipp_t*& attributes);

// The job options, by PPD keyword (and "print-quality", "sides"), that a page's print
// options give, and the printer's defaults from its driver attributes.
using OptionValues = std::map<std::string, std::string, std::less<>>;
OptionValues JobValues(const driver::PrinterModel& model, const pappl_pr_options_t& options);
OptionValues DefaultValues(const driver::PrinterModel& model, ipp_t* driverAttributes);

}  // namespace quillet::printer_app
