// Shows the emulated adapter's picture in the terminal: sixel graphics where the
// terminal answers that it has them, otherwise coloured half-block characters with
// 24-bit colour escapes. The picture keeps a 4:3 screen's proportions, fitted below the
// top line, which stays free for text; the alternate screen holds it while it is shown.
#pragma once

#include <string>

#include "platform/platform.h"
#include "platform/video_bios.h"

namespace quillet::platform {

// The picture resampled (nearest pixel) to width x height.
ScreenPicture FitPicture(const ScreenPicture& picture, int width, int height);

// The largest width x height of a 4:3 screen within an area of `areaWidth` x
// `areaHeight` square dots.
void FitScreenShape(int areaWidth, int areaHeight, int& width, int& height);

// Each text row holds two picture rows: the upper half block in the top row's colour on
// the bottom row's colour. Rows start at terminal row `firstRow` (1 = top), column 1.
std::string HalfBlockImage(const ScreenPicture& picture, int firstRow);

// A sixel image of the picture: its own colours when it has at most 256 of them, else a
// 6 x 6 x 6 colour cube; colour components as percentages.
std::string SixelImage(const ScreenPicture& picture);

class TerminalPresenter : public Presenter {
 public:
  // `out` writes to the terminal; `ttyFd` (not owned) is the terminal that answers the
  // size and the device attributes query; -1: none, an 80 x 25 screen of half blocks.
  TerminalPresenter(StandardOutput& out, int ttyFd);
  ~TerminalPresenter() override;
  TerminalPresenter(const TerminalPresenter&) = delete;
  TerminalPresenter& operator=(const TerminalPresenter&) = delete;

  void ShowPicture(const ScreenPicture& picture) override;
  void ShowText() override;
  void MoveCursor(int row, int column) override;

 private:
  bool AnswersSixel();  // asks once

  StandardOutput& out_;
  int ttyFd_;
  bool shown_ = false;
  int sixel_ = -1;  // -1 not asked yet
};

}  // namespace quillet::platform
