// The image-file presenter: each shown picture replaces the file's contents.
#include "platform/picture_file_presenter.h"

#include <fstream>

namespace quillet::platform {

std::string PpmImage(const ScreenPicture& picture) {
  std::string image =
      "P6\n" + std::to_string(picture.width) + " " + std::to_string(picture.height) + "\n255\n";
  // The rgb bytes follow the text header unchanged and their count is not checked here; a 2 by 1
  // picture gives "P6\n2 1\n255\n", 11 bytes, and then its pixels.
  image.append(picture.rgb.begin(), picture.rgb.end());
  return image;
}

void PictureFilePresenter::ShowPicture(const ScreenPicture& picture) {
  // Counts calls, whether or not the file could be opened.
  ++picturesShown;
  std::ofstream file(path_, std::ios::binary | std::ios::trunc);
  const std::string image = PpmImage(picture);
  file.write(image.data(), static_cast<std::streamsize>(image.size()));
}

}  // namespace quillet::platform
