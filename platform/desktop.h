// The desktop of the windowed edition as the engine sees it: the print manager that takes
// raw jobs for the user's default printer, and the console window a picture can be drawn
// into. The console edition has neither (`Platform::desktop` is null there).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace quillet::platform {

// Raw print jobs on the desktop's default printer: the bytes reach the printer unchanged.
class PrintManager {
 public:
  virtual ~PrintManager() = default;
  // Opens a job titled `title` on the default printer. False when there is no default
  // printer, no print server, or the queue refuses the job; nothing is left open then.
  virtual bool OpenJob(std::string_view title) = 0;
  // Appends bytes to the open job; false when the queue does not take them.
  virtual bool WriteJob(std::span<const uint8_t> bytes) = 0;
  // Ends the open job so that it prints as far as it got.
  virtual void CloseJob() = 0;
  // Ends the open job and removes it from the queue.
  virtual void DeleteJob() = 0;
  // Whether a job is open: one that a job without form feed left for the next job of the
  // same run to go on with.
  virtual bool JobOpen() const = 0;
  // What failed since the last call (no print server, no default printer, a queue that
  // refused the job or did not finish it), as a line for the user; empty when all went
  // well. Told once.
  virtual std::string TakeFailure() { return {}; }
};

// The console window as a place for a picture. The 16-colour table of 4-bit rows:
// 0 black, 1 to 7 dark blue, green, cyan, red, magenta, yellow, grey (components 77h),
// 8 black, 9 to 15 the same colours with components FFh.
class WindowDisplay {
 public:
  virtual ~WindowDisplay() = default;
  // Lets the window system run once; true while the window is minimised.
  virtual bool Minimised() = 0;
  // Enlarges the window around a picture of `width` x `height` pixels, moving it left or
  // up as far as needed to stay on the screen; the previous geometry is kept.
  virtual void BeginPicture(int width, int height) = 0;
  // One picture row at the window's left edge, `row` pixels from its top: 24 bits a pixel
  // (blue, green, red) or 4 bits (left pixel in the high nibble).
  virtual void DrawBitmapRow(int row, int width, int bitsPerPixel,
                             std::span<const uint8_t> pixels) = 0;
  // The window's text size and position back.
  virtual void EndPicture() = 0;
};

struct Desktop {
  PrintManager* printManager = nullptr;
  WindowDisplay* window = nullptr;
};

}  // namespace quillet::platform
