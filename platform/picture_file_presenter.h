// Shows the emulated adapter's picture as an image file (binary PPM), for tests and for
// looking at a drawing without a terminal.
#pragma once

#include <string>
#include <utility>

#include "platform/video_bios.h"

namespace quillet::platform {

// The picture as a binary PPM: "P6", width, height, 255, then red, green, blue bytes.
std::string PpmImage(const ScreenPicture& picture);

class PictureFilePresenter : public Presenter {
 public:
  explicit PictureFilePresenter(std::string path) : path_(std::move(path)) {}
  void ShowPicture(const ScreenPicture& picture) override;  // writes the file anew
  void ShowText() override { ++textShown; }

  int picturesShown = 0;
  int textShown = 0;

 private:
  std::string path_;
};

}  // namespace quillet::platform
