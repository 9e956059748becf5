// The presenters' encodings: half blocks with 24-bit colours, sixels decoded back by a
// small reader written from the sixel format, the 4:3 fit, and the PPM file.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/picture_file_presenter.h"
#include "platform/terminal_presenter.h"

namespace quillet::platform {
namespace {

ScreenPicture Make(int width, int height, const std::vector<std::array<uint8_t, 3>>& pixels) {
  ScreenPicture p{width, height, {}};
  for (const auto& rgb : pixels) p.rgb.insert(p.rgb.end(), rgb.begin(), rgb.end());
  return p;
}

// Reads a sixel image: colour definitions "#n;2;r;g;b" (percent), colour choice "#n",
// sixel characters 3Fh-7Eh (bit k = row k of the six-row band), "!count" repeats,
// "$" back to the band's start, "-" next band. Returns each pixel's colour in percent.
std::vector<std::array<int, 3>> ReadSixel(const std::string& text, int width, int height) {
  std::vector<std::array<int, 3>> pixels(static_cast<size_t>(width * height), {-1, -1, -1});
  std::map<int, std::array<int, 3>> colours;
  size_t at = text.find('q');
  EXPECT_EQ(text.substr(0, 3), "\x1bPq");
  EXPECT_TRUE(text.ends_with("\x1b\\"));
  auto number = [&](size_t& i) {
    int n = 0;
    while (i < text.size() && isdigit(static_cast<unsigned char>(text[i])))
      n = n * 10 + (text[i++] - '0');
    return n;
  };
  int colour = 0, x = 0, band = 0;
  for (size_t i = at + 1; i + 2 < text.size();) {
    const char c = text[i];
    if (c == '"') {  // raster attributes: 1;1;width;height
      ++i;
      for (int k = 0; k < 4; ++k) {
        number(i);
        if (text[i] == ';') ++i;
      }
    } else if (c == '#') {
      ++i;
      colour = number(i);
      if (text[i] == ';') {
        ++i;
        EXPECT_EQ(number(i), 2) << "RGB colour space";
        std::array<int, 3> rgb{};
        for (int& v : rgb) {
          ++i;  // ';'
          v = number(i);
        }
        colours[colour] = rgb;
      }
    } else if (c == '$') {
      x = 0;
      ++i;
    } else if (c == '-') {
      x = 0;
      band += 6;
      ++i;
    } else {
      int count = 1;
      if (c == '!') {
        ++i;
        count = number(i);
      }
      const int bits = text[i++] - 63;
      for (int k = 0; k < count; ++k, ++x) {
        for (int r = 0; r < 6; ++r) {
          if ((bits >> r & 1) && band + r < height && x < width) {
            pixels[static_cast<size_t>((band + r) * width + x)] = colours[colour];
          }
        }
      }
    }
  }
  return pixels;
}

int Percent(uint8_t v) {
  return (v * 100 + 127) / 255;  // nearest percent
}

TEST(TerminalPresenter, SixelDecodesBackToThePicture) {
  // 7 x 8: two bands of six rows, colours that repeat along a row (runs) and change down.
  std::vector<std::array<uint8_t, 3>> pixels;
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 7; ++x) {
      pixels.push_back({static_cast<uint8_t>(y * 30), static_cast<uint8_t>(x < 5 ? 255 : 0), 51});
    }
  }
  const ScreenPicture picture = Make(7, 8, pixels);
  const std::string text = SixelImage(picture);
  EXPECT_NE(text.find("\"1;1;7;8"), std::string::npos);
  const auto decoded = ReadSixel(text, 7, 8);
  for (int i = 0; i < 56; ++i) {
    const std::array<int, 3> want{Percent(pixels[i][0]), Percent(pixels[i][1]),
                                  Percent(pixels[i][2])};
    EXPECT_EQ(decoded[static_cast<size_t>(i)], want) << "pixel " << i % 7 << "," << i / 7;
  }
}

TEST(TerminalPresenter, SixelWithManyColoursUsesTheCube) {
  std::vector<std::array<uint8_t, 3>> pixels;
  for (int i = 0; i < 300; ++i) {
    pixels.push_back({static_cast<uint8_t>(i), static_cast<uint8_t>(i / 2), 255});
  }
  const auto decoded = ReadSixel(SixelImage(Make(300, 1, pixels)), 300, 1);
  // Pixel 255: red 255 -> level 5 (100 %), green 127 -> level 2 (40 %), blue 100 %.
  EXPECT_EQ(decoded[255], (std::array<int, 3>{100, 40, 100}));
  EXPECT_EQ(decoded[0], (std::array<int, 3>{0, 0, 100}));
}

TEST(TerminalPresenter, HalfBlocksCarryTopAndBottomColours) {
  // 2 x 3: the third row has no partner and shows over black.
  const ScreenPicture picture =
      Make(2, 3, {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}, {13, 14, 15}, {16, 17, 18}});
  const std::string block = "\xE2\x96\x80";
  const std::string want =
      "\x1b[2;1H"
      "\x1b[38;2;1;2;3m\x1b[48;2;7;8;9m" +
      block + "\x1b[38;2;4;5;6m\x1b[48;2;10;11;12m" + block +
      "\x1b[0m"
      "\x1b[3;1H"
      "\x1b[38;2;13;14;15m\x1b[48;2;0;0;0m" +
      block + "\x1b[38;2;16;17;18m\x1b[48;2;0;0;0m" + block + "\x1b[0m";
  EXPECT_EQ(HalfBlockImage(picture, 2), want);
}

TEST(TerminalPresenter, FitsAFourByThreeScreen) {
  struct Case {
    int areaWidth, areaHeight, width, height;
  };
  const Case cases[] = {{80, 48, 64, 48}, {100, 200, 100, 75}, {160, 120, 160, 120}};
  for (const Case& c : cases) {
    int width = 0, height = 0;
    FitScreenShape(c.areaWidth, c.areaHeight, width, height);
    EXPECT_EQ(width, c.width) << c.areaWidth << "x" << c.areaHeight;
    EXPECT_EQ(height, c.height) << c.areaWidth << "x" << c.areaHeight;
  }
  // Halving a 4 x 2 picture keeps every other pixel.
  const ScreenPicture picture = Make(
      4, 2,
      {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {4, 4, 4}, {5, 5, 5}, {6, 6, 6}, {7, 7, 7}});
  const ScreenPicture half = FitPicture(picture, 2, 1);
  EXPECT_EQ(half.rgb, (std::vector<uint8_t>{0, 0, 0, 2, 2, 2}));
}

class StringOutput : public StandardOutput {
 public:
  void Write(std::string_view bytes) override { text.append(bytes); }
  std::string text;
};

TEST(TerminalPresenter, AlternateScreenWhileAPictureIsShown) {
  // Without a terminal to ask: half blocks on 80 x 25 characters, 64 x 48 dots from row 2.
  StringOutput out;
  {
    TerminalPresenter presenter(out, -1);
    presenter.ShowText();
    EXPECT_EQ(out.text, "") << "text to text: nothing to restore";
    presenter.ShowPicture(Make(1, 1, {{9, 8, 7}}));
    EXPECT_TRUE(out.text.starts_with("\x1b[?1049h\x1b[?25l\x1b[2J\x1b[2;1H"))
        << out.text.substr(0, 40);
    EXPECT_NE(out.text.find("\x1b[25;1H"), std::string::npos) << "row 24 of the picture";
    EXPECT_EQ(out.text.find("\x1b[26;1H"), std::string::npos);
    EXPECT_NE(out.text.find("\x1b[38;2;9;8;7m"), std::string::npos);
    out.text.clear();
    presenter.MoveCursor(0, 0);
    EXPECT_EQ(out.text, "\x1b[1;1H");
    out.text.clear();
  }
  EXPECT_EQ(out.text, "\x1b[0m\x1b[?25h\x1b[?1049l") << "leaving restores the text screen";
}

TEST(PictureFilePresenter, WritesABinaryPpm) {
  const ScreenPicture picture = Make(2, 1, {{255, 0, 1}, {2, 3, 4}});
  EXPECT_EQ(PpmImage(picture), std::string("P6\n2 1\n255\n\xFF\x00\x01\x02\x03\x04", 17));
}

}  // namespace
}  // namespace quillet::platform
