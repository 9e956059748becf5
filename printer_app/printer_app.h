// The printer application: PAPPL's main loop with the models' drivers, the raster
// callbacks that print through the document path, the system object with its state in a
// directory of its own, and the line printer devices.
#pragma once

#include <pappl/pappl.h>

namespace quillet::printer_app {

// The raster callbacks and the raw file callback of every driver.
void SetCallbacks(pappl_pr_driver_data_t& data);

// PAPPL's driver callback: the model of `driverName` described with the callbacks set.
bool DriverCallback(pappl_system_t* system, const char* driverName, const char* deviceUri,
                    const char* deviceId, pappl_pr_driver_data_t* data, ipp_t** attributes,
                    void* context);

// PAPPL's auto-add callback: the driver of the model a device's 1284 ID names.
const char* AutoAddCallback(const char* deviceInfo, const char* deviceUri, const char* deviceId,
                            void* context);

// Runs PAPPL's main loop: "server", "drivers", "add", "submit FILE" and the rest of its
// sub-commands.
int RunPrinterApp(int argc, char* argv[]);

}  // namespace quillet::printer_app
