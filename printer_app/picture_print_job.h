// A picture file (JPEG, PNG, GIF or any format the image-format kit reads) printed through
// the engine's picture path, as the command line prints one: read by the GIF reader or the
// kit, cut, scaled to fit the printable area with its proportions kept and centred there,
// toned and halftoned for the model, the printer stream going to a byte sink.
#pragma once

#include <functional>
#include <string>

#include "printer_app/raster_print_job.h"

namespace quillet::printer_app {

struct PictureRequest {
  std::string path;           // the picture's file on the host
  bool gif = false;           // read by the GIF reader; else through the image-format kit
  std::string deviceCode;     // the "/F" code of the model at the job's resolution and colour
  std::string engineOptions;  // the job's tone and halftoning options, as engine options
  double areaWidth = 0;       // inches: the printable area the picture is fitted into
  double areaHeight = 0;
  bool landscape = false;  // turned by 90 degrees first
};

struct PictureOutcome {
  bool printed = false;
  bool stopped = false;  // cancelled: nothing more was sent
  std::string message;   // why it failed, in the engine's words
};

// Prints the picture; `cancelled` is asked between bands and stops the job at once.
PictureOutcome PrintPicture(const PictureRequest& request, ByteSink& sink,
                            std::function<bool()> cancelled);

// Where the image-format kit (quillet.so) and the Fargo Primera PR's ROM code file
// (quillet.fpr) are looked for: beside the running program when the kit lies there, else in
// the directory the programs are installed in.
std::string KitDirectory();

}  // namespace quillet::printer_app
