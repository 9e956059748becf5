// The terminal presenter: resampling to the terminal's size, the two picture encodings
// and the device attributes query that tells whether the terminal draws sixels.
#include "platform/terminal_presenter.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <map>
#include <vector>

#include "platform/terminal_keyboard.h"

namespace quillet::platform {
namespace {

constexpr int kDefaultCellWidth = 10;  // pixels, when the terminal does not tell
constexpr int kDefaultCellHeight = 20;
// Applies to each wait for more bytes, not to the whole answer.
constexpr int kQueryTimeoutMs = 500;

void AppendNumber(std::string& text, int value) {
  text += std::to_string(value);
}

void AppendColour(std::string& text, const char* lead, const uint8_t* rgb) {
  text += lead;
  AppendNumber(text, rgb[0]);
  text += ';';
  AppendNumber(text, rgb[1]);
  text += ';';
  AppendNumber(text, rgb[2]);
  text += 'm';
}

// Adding 127 before the division rounds to the nearest percent: 170 gives 17127 / 255 = 67, and
// 255 gives exactly 100.
int Percent(uint8_t value) {
  return (value * 100 + 127) / 255;
}

// Six rows of one colour in one column: bit k set for row k of the band.
void AppendSixelRun(std::string& text, char sixel, int count) {
  // Three repeats written out are as short as "!3" plus the sixel, so the repeat form starts at
  // four.
  if (count > 3) {
    text += '!';
    AppendNumber(text, count);
    text += sixel;
  } else {
    text.append(static_cast<size_t>(count), sixel);
  }
}

}  // namespace

ScreenPicture FitPicture(const ScreenPicture& picture, int width, int height) {
  ScreenPicture fitted;
  // A zero or negative size on either side gives a default-built picture; the code below would
  // otherwise read from an empty source or size the buffer from a negative number.
  if (picture.width <= 0 || picture.height <= 0 || width <= 0 || height <= 0) return fitted;
  fitted.width = width;
  fitted.height = height;
  fitted.rgb.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
  uint8_t* out = fitted.rgb.data();
  for (int y = 0; y < height; ++y) {
    // Rounds down, so sy stays below picture.height: 200 rows fitted to 48 take row 195 for y =
    // 47.
    const size_t sy =
        static_cast<size_t>(y) * static_cast<size_t>(picture.height) / static_cast<size_t>(height);
    for (int x = 0; x < width; ++x) {
      const size_t sx =
          static_cast<size_t>(x) * static_cast<size_t>(picture.width) / static_cast<size_t>(width);
      const uint8_t* in = &picture.rgb[(sy * static_cast<size_t>(picture.width) + sx) * 3];
      out = std::copy(in, in + 3, out);
    }
  }
  return fitted;
}

void FitScreenShape(int areaWidth, int areaHeight, int& width, int& height) {
  // An area 80 wide and 48 high gives min(80, 64) = 64, and from that a height of 48. The lower
  // bound of 0 catches a terminal so low that ShowPicture passes a negative height.
  width = std::max(0, std::min(areaWidth, areaHeight * 4 / 3));
  height = width * 3 / 4;
}

std::string HalfBlockImage(const ScreenPicture& picture, int firstRow) {
  std::string text;
  const uint8_t black[3] = {0, 0, 0};
  for (int y = 0; y < picture.height; y += 2) {
    // Each line is positioned by its own escape, so no newline is sent that could scroll the
    // terminal.
    text += "\x1b[";
    AppendNumber(text, firstRow + y / 2);
    text += ";1H";
    for (int x = 0; x < picture.width; ++x) {
      const size_t top =
          (static_cast<size_t>(y) * static_cast<size_t>(picture.width) + static_cast<size_t>(x)) *
          3;
      const uint8_t* upper = &picture.rgb[top];
      // An odd last row has no partner, so its lower half is painted black.
      const uint8_t* lower = y + 1 < picture.height
                                 ? &picture.rgb[top + static_cast<size_t>(picture.width) * 3]
                                 : black;
      AppendColour(text, "\x1b[38;2;", upper);
      AppendColour(text, "\x1b[48;2;", lower);
      text += "\xE2\x96\x80";  // upper half block
    }
    // Without the reset the last background colour would carry over into whatever is written next.
    text += "\x1b[0m";
  }
  return text;
}

std::string SixelImage(const ScreenPicture& picture) {
  const size_t pixels = static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height);
  // Colour registers: the picture's own colours, or the cube when there are too many.
  std::map<uint32_t, int> registers;
  // Stops once a 257th colour is found; from then on only the count matters, because the cube does
  // not use the map.
  for (size_t i = 0; i < pixels && registers.size() <= 256; ++i) {
    const uint8_t* p = &picture.rgb[i * 3];
    registers.emplace(uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2], 0);
  }
  const bool cube = registers.size() > 256;
  std::vector<std::array<int, 3>> colours;
  if (cube) {
    for (int r = 0; r < 6; ++r) {
      for (int g = 0; g < 6; ++g) {
        // This nesting puts the levels r, g, b at 36r + 6g + b, the formula that picks each
        // pixel's index below.
        for (int b = 0; b < 6; ++b) colours.push_back({r * 20, g * 20, b * 20});
      }
    }
  } else {
    // The zeros stored above were placeholders; map order now numbers the registers by ascending
    // RGB value.
    for (auto& [rgb, index] : registers) {
      index = static_cast<int>(colours.size());
      colours.push_back({Percent(static_cast<uint8_t>(rgb >> 16)),
                         Percent(static_cast<uint8_t>(rgb >> 8)),
                         Percent(static_cast<uint8_t>(rgb))});
    }
  }
  std::vector<int> index(pixels);
  for (size_t i = 0; i < pixels; ++i) {
    const uint8_t* p = &picture.rgb[i * 3];
    if (cube) {
      // Picks the nearest of six levels: 127 gives 762 / 255 = 2, 128 gives 767 / 255 = 3.
      auto level = [](uint8_t v) { return (v * 5 + 127) / 255; };
      index[i] = 36 * level(p[0]) + 6 * level(p[1]) + level(p[2]);
    } else {
      index[i] = registers[uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2]];
    }
  }

  // Opens the sixel string; the raster attributes declare 1:1 pixels, then the width and height.
  std::string text = "\x1bPq\"1;1;";
  AppendNumber(text, picture.width);
  text += ';';
  AppendNumber(text, picture.height);
  for (size_t c = 0; c < colours.size(); ++c) {
    text += '#';
    AppendNumber(text, static_cast<int>(c));
    text += ";2;";
    AppendNumber(text, colours[c][0]);
    text += ';';
    AppendNumber(text, colours[c][1]);
    text += ';';
    AppendNumber(text, colours[c][2]);
  }
  // Marks the colours present in the current band, so that absent ones cost neither a scan nor any
  // output.
  std::vector<uint8_t> used(colours.size());
  for (int band = 0; band < picture.height; band += 6) {
    // The last band may be short: a height of 200 leaves 2 rows at band 198.
    const int rows = std::min(6, picture.height - band);
    std::fill(used.begin(), used.end(), 0);
    for (int r = 0; r < rows; ++r) {
      for (int x = 0; x < picture.width; ++x) {
        used[static_cast<size_t>(index[static_cast<size_t>((band + r) * picture.width + x)])] = 1;
      }
    }
    bool first = true;
    for (size_t c = 0; c < colours.size(); ++c) {
      if (!used[c]) continue;
      if (!first) text += '$';  // back to the band's start for the next colour
      first = false;
      text += '#';
      AppendNumber(text, static_cast<int>(c));
      // 0 is no sixel character, so the first column starts a run, and the zero count keeps an
      // empty run from being written before it.
      char run = 0;
      int count = 0;
      for (int x = 0; x < picture.width; ++x) {
        int bits = 0;
        for (int r = 0; r < rows; ++r) {
          if (index[static_cast<size_t>((band + r) * picture.width + x)] == static_cast<int>(c)) {
            bits |= 1 << r;
          }
        }
        // Sixel characters start at 63: rows 0 and 2 set give bits 5 and the character 68, 'D'.
        const char sixel = static_cast<char>(63 + bits);
        if (sixel == run) {
          ++count;
        } else {
          if (count > 0) AppendSixelRun(text, run, count);
          run = sixel;
          count = 1;
        }
      }
      // The loop writes a run only when the next one begins, so the last is still pending here.
      AppendSixelRun(text, run, count);
    }
    text += '-';  // next band
  }
  text += "\x1b\\";
  return text;
}

TerminalPresenter::TerminalPresenter(StandardOutput& out, int ttyFd) : out_(out), ttyFd_(ttyFd) {}

TerminalPresenter::~TerminalPresenter() {
  // Writes through out_, so that object has to outlive the presenter.
  ShowText();
}

bool TerminalPresenter::AnswersSixel() {
  if (sixel_ >= 0) return sixel_ == 1;
  // Stored before any early return, so a failed or unanswered query counts as "no" and is not
  // repeated.
  sixel_ = 0;
  // A background job reads no answer: the read would stop it.
  if (ttyFd_ < 0 || !isatty(ttyFd_) || InBackgroundOf(ttyFd_)) return false;
  // Primary device attributes: the answer ESC [ ? n ; n ... c lists 4 for sixels.
  out_.Write("\x1b[c");
  std::string answer;
  // The answer may arrive in pieces; reading ends at its final 'c', at 64 bytes or more, on a
  // timeout or when the read fails.
  while (answer.find('c') == std::string::npos && answer.size() < 64) {
    pollfd wait{ttyFd_, POLLIN, 0};
    if (poll(&wait, 1, kQueryTimeoutMs) <= 0) break;
    char buffer[64];
    const ssize_t got = read(ttyFd_, buffer, sizeof buffer);
    if (got <= 0) break;
    answer.append(buffer, static_cast<size_t>(got));
  }
  const size_t start = answer.find("\x1b[?");
  const size_t end = answer.find('c', start == std::string::npos ? 0 : start);
  if (start == std::string::npos || end == std::string::npos) return false;
  // The added semicolons make the search match whole numbers: "62;4;6" contains ";4;", while
  // "64;14" does not.
  const std::string list = ";" + answer.substr(start + 3, end - start - 3) + ";";
  sixel_ = list.find(";4;") != std::string::npos ? 1 : 0;
  return sixel_ == 1;
}

void TerminalPresenter::ShowPicture(const ScreenPicture& picture) {
  winsize size{};
  if (ttyFd_ < 0 || ioctl(ttyFd_, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) {
    size.ws_col = 80;
    size.ws_row = 25;
  }
  const bool sixel = AnswersSixel();
  std::string text;
  // Sent only for the first picture since ShowText; later pictures just clear the alternate screen
  // they are already on.
  if (!shown_) text += "\x1b[?1049h\x1b[?25l";  // alternate screen, cursor hidden
  shown_ = true;
  text += "\x1b[2J";
  int width = 0;
  int height = 0;
  if (sixel) {
    const int cellWidth = size.ws_xpixel > 0 ? size.ws_xpixel / size.ws_col : kDefaultCellWidth;
    const int cellHeight = size.ws_ypixel > 0 ? size.ws_ypixel / size.ws_row : kDefaultCellHeight;
    // The top line stays free for text, and one line at the bottom so the image does not
    // scroll the screen.
    FitScreenShape(cellWidth * size.ws_col, cellHeight * (size.ws_row - 2), width, height);
    text += "\x1b[2;1H";
    text += SixelImage(FitPicture(picture, width, height));
  } else {
    // A cell is two dots high, and one row is kept for text: 80 x 25 gives an area of 80 x 48 and
    // a 64 x 48 picture on rows 2 to 25.
    FitScreenShape(size.ws_col, 2 * (size.ws_row - 1), width, height);
    // Clearing the lowest bit makes the height even, so the last cell row gets no black lower
    // half.
    text += HalfBlockImage(FitPicture(picture, width, height & ~1), 2);
  }
  text += "\x1b[1;1H";
  out_.Write(text);
}

void TerminalPresenter::ShowText() {
  if (!shown_) return;
  shown_ = false;
  // Clearing shown_ first makes a repeated call, such as the destructor's, write nothing.
  out_.Write("\x1b[0m\x1b[?25h\x1b[?1049l");
}

void TerminalPresenter::MoveCursor(int row, int column) {
  if (!shown_) return;
  // Row and column count from 0 here and from 1 in the escape.
  out_.Write("\x1b[" + std::to_string(row + 1) + ";" + std::to_string(column + 1) + "H");
}

}  // namespace quillet::platform
