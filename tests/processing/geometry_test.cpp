// The picture window, the page layout, margins, output size and band row stride.
#include "processing/geometry.h"

#include <gtest/gtest.h>

#include "job/job_settings.h"

namespace quillet {
namespace {

// A printer of `dpi` both ways with feed units of 1/300 inch in steps of 5 (a laser).
JobSettings Printer(double dpi) {
  JobSettings s;
  // A base to vary: the screen cases set this back to true after calling Printer.
  s.isScreen = false;
  s.horizontalDpi = dpi;
  s.verticalDpi = dpi;
  s.feedUnitsPerInch = 300;
  // The top margin lands on multiples of this step: 0.51 inch is 153 feed units, and "margins
  // given" expects 155.
  s.topMarginStep = 5;
  // The left margin is cut down to a multiple of 8 dots: half an inch at 100 dpi is 50 dots and
  // comes out as 48.
  s.columnStep = 8;
  // Eight dots share a byte of the row. The "column bytes" case clears this and then expects a
  // byte for each column.
  s.rowBitLayout = true;
  return s;
}

// Fills both the current window and the copy of it as typed. The two are separate because
// ComputeWindow takes the proportions from the typed one while the current one may have been
// resized since. x and y are the window's centre in percent, not its corner.
void SetWindow(JobSettings& s, int x, int y, int width, int height) {
  s.windowX = int16_t(x);
  s.windowY = int16_t(y);
  s.windowWidth = int16_t(width);
  s.windowHeight = int16_t(height);
  s.givenWindow = {int16_t(x), int16_t(y), int16_t(width), int16_t(height)};
}

// Runs the two steps in the order they depend on: the layout uses the window's pixel size, which
// ComputeWindow puts into `layout`. The settings come by reference because the fitted picture size
// and margins are written back into them, where some tests read them.
Layout Lay(JobSettings& s, int imageWidth, int imageHeight) {
  Layout layout;
  layout.imageWidth = imageWidth;
  layout.imageHeight = imageHeight;
  ComputeWindow(s, layout);
  ComputeLayout(s, layout);
  return layout;
}

// The window comes out twice: as clamped percentages in the settings and as pixels in the layout.
// A window 90 percent wide centred at 95 would reach 140 percent, so its centre moves to 55; its
// left edge is then at 10 percent, 100 of 1000 pixels.
TEST(ComputeWindow, ClampsAndCentres) {
  struct Case {
    const char* what;
    int given[4];    // x, y, width, height as typed
    int current[2];  // width, height now (the preview may have changed them)
    int image[2];
    int want[4];    // x, y, width, height in percent after clamping
    int pixels[4];  // left, top, width, height
  };
  // In the small windows the typed proportions win over the current size: typed 10 x 5 and now 5 x
  // 5 gives 10 x 5, typed 4 x 8 and now 3 x 7 gives 3 x 6. In the 3 pixel picture, half the width
  // is 1.5 pixels, rounded to 2; the left edge, also at 1.5, must become 1, since 2 + 2 would pass
  // the picture's end.
  const Case cases[] = {
      {"full", {50, 50, 100, 100}, {100, 100}, {640, 480}, {50, 50, 100, 100}, {0, 0, 640, 480}},
      {"1 percent is raised to 2",
       {50, 50, 2, 2},
       {1, 1},
       {1000, 1000},
       {50, 50, 2, 2},
       {490, 490, 20, 20}},
      {"90 wide at 95 moves left to 10",
       {95, 50, 90, 100},
       {90, 100},
       {1000, 500},
       {55, 50, 90, 100},
       {100, 0, 900, 500}},
      {"wide typed proportions limit the height",
       {50, 50, 100, 50},
       {100, 50},
       {640, 480},
       {50, 50, 100, 50},
       {0, 120, 640, 240}},
      {"small wide window keeps its proportions",
       {50, 50, 10, 5},
       {5, 5},
       {100, 100},
       {50, 50, 10, 5},
       {45, 48, 10, 5}},
      {"small tall window keeps its proportions",
       {50, 50, 4, 8},
       {3, 7},
       {100, 100},
       {50, 50, 3, 6},
       {49, 47, 3, 6}},
      {"rounded window kept inside the picture",
       {75, 50, 50, 100},
       {50, 100},
       {3, 3},
       {75, 50, 50, 100},
       {1, 0, 2, 3}},
      {"odd width", {50, 50, 50, 100}, {50, 100}, {333, 10}, {50, 50, 50, 100}, {83, 0, 167, 10}},
  };
  for (const Case& c : cases) {
    JobSettings s;
    SetWindow(s, c.given[0], c.given[1], c.given[2], c.given[3]);
    // Must follow SetWindow, which would overwrite these. Only the current size changes here; the
    // typed size in givenWindow stays as it was.
    s.windowWidth = int16_t(c.current[0]);
    s.windowHeight = int16_t(c.current[1]);
    Layout layout;
    layout.imageWidth = c.image[0];
    layout.imageHeight = c.image[1];
    ComputeWindow(s, layout);
    EXPECT_EQ(s.windowX, c.want[0]) << c.what;
    EXPECT_EQ(s.windowY, c.want[1]) << c.what;
    EXPECT_EQ(s.windowWidth, c.want[2]) << c.what;
    EXPECT_EQ(s.windowHeight, c.want[3]) << c.what;
    EXPECT_EQ(layout.windowLeft, c.pixels[0]) << c.what;
    EXPECT_EQ(layout.windowTop, c.pixels[1]) << c.what;
    EXPECT_EQ(layout.windowPixelWidth, c.pixels[2]) << c.what;
    EXPECT_EQ(layout.windowPixelHeight, c.pixels[3]) << c.what;
  }
}

// The picture keeps its proportions inside the area unless stretched, and the space left over is
// halved into a margin. 4:3 in 8 x 4 is limited by the height: 4 x 4/3 = 5.33 inches wide, leaving
// 2.67, so the left margin is 1.33.
TEST(ComputeLayout, FitsThePictureIntoTheArea) {
  struct Case {
    const char* what;
    int image[2];
    // A height of 0 sets no limit: the height follows from the width and the picture's
    // proportions, and nothing is centred vertically.
    double area[2];  // "/L" width, height
    bool stretch;
    bool landscape;
    double want[4];  // picture width, height, left margin, top margin (inches)
  };
  const Case cases[] = {
      {"320 x 200 follows its 5/6 pixels", {320, 200}, {8, 0}, false, false, {8, 6, 0, 0}},
      {"4:3 in 8 x 8 moves down 1 inch", {640, 480}, {8, 8}, false, false, {8, 6, 0, 1}},
      {"4:3 stretched fills 8 x 8", {640, 480}, {8, 8}, true, false, {8, 8, 0, 0}},
      {"4:3 in 6 x 8 moves down 1.75", {640, 480}, {6, 8}, false, false, {6, 4.5, 0, 1.75}},
      {"4:3 in 8 x 4 narrows and moves right",
       {640, 480},
       {8, 4},
       false,
       false,
       {16.0 / 3, 4, 4.0 / 3, 0}},
      {"4:3 turned for landscape", {640, 480}, {6, 0}, false, true, {6, 8, 0, 0}},
  };
  for (const Case& c : cases) {
    JobSettings s = Printer(100);
    s.pictureWidth = c.area[0];
    s.pictureHeight = c.area[1];
    s.stretch = c.stretch;
    s.landscape = c.landscape;
    // The returned layout is not needed, as the results checked here are the inches left in the
    // settings. They are not rounded to dots: 16/3 inches is expected although it is 533.33 dots
    // at 100 dpi.
    Lay(s, c.image[0], c.image[1]);
    EXPECT_DOUBLE_EQ(s.pictureWidth, c.want[0]) << c.what;
    EXPECT_DOUBLE_EQ(s.pictureHeight, c.want[1]) << c.what;
    EXPECT_DOUBLE_EQ(s.leftMargin, c.want[2]) << c.what;
    EXPECT_DOUBLE_EQ(s.topMargin, c.want[3]) << c.what;
  }
}

// Rounding from inches to whole dots, cells and feed units. The height follows the width after its
// rounding: 8.05 inches at 75 dpi becomes 600 dots, so the height is 600 x 3/4 = 450, not the 453
// that 6.04 inches would give.
TEST(ComputeLayout, OutputSizeMarginsAndCells) {
  struct Case {
    const char* what;
    double dpi;
    double area[2];
    double margins[2];  // left, top given with /L
    // Dots along one side of a cell. A cell that does not fit whole is dropped: 450 dots in cells
    // of 4 give 112, not 113.
    int ditherSize;
    bool pcx;
    int want[6];  // output width, height, cells across, down, left dots, top feed units
  };
  const Case cases[] = {
      {"8 inches at 75 dpi", 75, {8, 6}, {0, 0}, 1, false, {600, 450, 600, 450, 0, 0}},
      {"8 inches at 100 dpi", 100, {8, 6}, {0, 0}, 1, false, {800, 600, 800, 600, 0, 0}},
      // Heights follow the picture: 8.1 x 0.75 = 6.075 inches.
      {"607.5 dots round up to 608", 75, {8.1, 0}, {0, 0}, 1, false, {608, 456, 608, 456, 0, 0}},
      {"603.75 dots drop to 600", 75, {8.05, 0}, {0, 0}, 1, false, {600, 450, 600, 450, 0, 0}},
      {"PCX keeps a multiple of 16", 100, {8.1, 0}, {0, 0}, 1, true, {800, 600, 800, 600, 0, 0}},
      {"8 x 8 cells", 100, {8, 6}, {0, 0}, 8, false, {800, 600, 100, 75, 0, 0}},
      // 1.3333 x 75 = 100 dots, kept in steps of 8; 6 x 4.5 in 6 x 8 moves down 1.75
      // inches = 525 feed units.
      {"left margin in column steps", 75, {8, 4}, {0, 0}, 1, false, {400, 300, 400, 300, 96, 0}},
      {"top margin in feed steps", 100, {6, 8}, {0, 0}, 4, false, {600, 450, 150, 112, 0, 525}},
      {"margins given", 100, {8, 6}, {0.5, 0.51}, 1, false, {800, 600, 800, 600, 48, 155}},
  };
  for (const Case& c : cases) {
    JobSettings s = Printer(c.dpi);
    s.pictureWidth = c.area[0];
    s.pictureHeight = c.area[1];
    s.leftMargin = c.margins[0];
    s.topMargin = c.margins[1];
    s.ditherSize = int16_t(c.ditherSize);
    s.isPcxFile = c.pcx;
    // A 4:3 picture fills an 8 x 6 area exactly, so in those cases centring adds nothing to the
    // margins given.
    const Layout layout = Lay(s, 640, 480);
    EXPECT_EQ(layout.outputWidth, c.want[0]) << c.what;
    EXPECT_EQ(layout.outputHeight, c.want[1]) << c.what;
    EXPECT_EQ(layout.cellsAcross, c.want[2]) << c.what;
    EXPECT_EQ(layout.cellsDown, c.want[3]) << c.what;
    EXPECT_EQ(layout.leftMargin, c.want[4]) << c.what;
    EXPECT_EQ(layout.topSkip, c.want[5]) << c.what;
  }
}

// A row holds 8 dots more than the output width, is turned into bytes as the device packs them,
// and is then padded to a multiple of 16 bytes.
TEST(ComputeLayout, RowStrideByDevice) {
  struct Case {
    const char* what;
    // Applied on top of the 100 dpi laser, so a case sets only what differs. The picture's width
    // keeps its default of 8 inches, which gives 2400 dots at 300 dpi.
    void (*setup)(JobSettings&);
    int want;
  };
  const Case cases[] = {
      // (2400 + 8) / 8 = 301, up to 304.
      {"laser, 8 dots a byte", [](JobSettings& s) { s.horizontalDpi = s.verticalDpi = 300; }, 304},
      // 960 + 8 = 968 columns, up to 976.
      {"column bytes",
       [](JobSettings& s) {
         s.horizontalDpi = 120;
         s.rowBitLayout = false;
       },
       976},
      // 1624 + 8 heat bytes, a multiple of 16 already.
      {"Primera PR",
       [](JobSettings& s) {
         s.horizontalDpi = s.verticalDpi = 203;
         s.primeraPr = true;
       },
       1632},
      // The window's 640 pixels, three bytes each: 648 x 3 = 1944, up to 1952.
      {"PostScript native size",
       [](JobSettings& s) {
         // In native size the resolution does not count; 8 inches at 9999 dpi would be 79992 dots,
         // but the row follows the window's 640 pixels.
         s.horizontalDpi = s.verticalDpi = 9999;
         s.nativeSize = true;
         s.colourComponents = 3;
       },
       1952},
      // 640 dots of 3 bytes.
      {"24-bit screen",
       [](JobSettings& s) {
         s.horizontalDpi = s.verticalDpi = 80;
         s.isScreen = true;
         s.deviceLetter = 'U';
         s.colourVariant = '4';
       },
       1952},
      {"256-colour screen",
       [](JobSettings& s) {
         s.horizontalDpi = s.verticalDpi = 80;
         s.isScreen = true;
         s.deviceLetter = 'U';
         // With this variant a dot takes one byte instead of three: 640 + 8 = 648, up to 656.
         s.colourVariant = ' ';
       },
       656},
      // (640 + 8) / 8 = 81, up to 96.
      {"16-colour screen",
       [](JobSettings& s) {
         s.horizontalDpi = s.verticalDpi = 80;
         s.isScreen = true;
       },
       96},
  };
  for (const Case& c : cases) {
    JobSettings s = Printer(100);
    c.setup(s);
    const Layout layout = Lay(s, 640, 480);
    EXPECT_EQ(layout.rowStride, c.want) << c.what;
    EXPECT_EQ(layout.rowStride % 16, 0) << c.what;
  }
}

TEST(ComputeLayout, ScreenOffsetsAndNativeSize) {
  // A 16-colour screen: 80 dots of margin are 10 bytes; 33 feed units an inch in steps of
  // 2 lines: 16.5 steps round to 17.
  JobSettings vga = Printer(80);
  vga.isScreen = true;
  vga.feedUnitsPerInch = 33;
  vga.topMarginStep = 2;
  vga.leftMargin = 1;
  vga.topMargin = 1;
  vga.pictureWidth = 6;
  // With no height to centre in, the top margin stays the 1 inch given above.
  vga.pictureHeight = 0;
  const Layout screen = Lay(vga, 640, 480);
  // On a screen the left margin counts bytes, whereas the printer cases above expect dots.
  EXPECT_EQ(screen.leftMargin, 10);
  EXPECT_EQ(screen.topSkip, 17);

  JobSettings deep = Printer(80);
  deep.isScreen = true;
  deep.deviceLetter = 'U';
  deep.colourVariant = '4';
  deep.columnStep = 1;
  deep.leftMargin = 1;
  deep.pictureWidth = 6;
  deep.pictureHeight = 0;
  EXPECT_EQ(Lay(deep, 640, 480).leftMargin, 240) << "80 pixels of 3 bytes";

  // PostScript in native size prints the window's own pixels, turned for landscape.
  for (bool landscape : {false, true}) {
    JobSettings ps = Printer(9999);
    ps.nativeSize = true;
    ps.landscape = landscape;
    // Half of 640 x 480 each way is 320 x 240 pixels, the size expected upright.
    SetWindow(ps, 50, 50, 50, 50);
    const Layout layout = Lay(ps, 640, 480);
    EXPECT_EQ(layout.outputWidth, landscape ? 240 : 320);
    EXPECT_EQ(layout.outputHeight, landscape ? 320 : 240);
  }
}

// The numbers in each exchanged pair differ, so a pair left unexchanged fails its check.
TEST(ExchangeForLandscape, ExchangesEveryWidthAndHeight) {
  JobSettings s;
  SetWindow(s, 30, 60, 40, 20);
  Layout layout;
  layout.imageWidth = 640;
  layout.imageHeight = 480;
  ComputeWindow(s, layout);  // left 10%, top 50%: 64, 240; 256 x 96 pixels
  // Comes after ComputeWindow because it swaps the pixel values already worked out, along with the
  // percentages in the settings.
  ExchangeForLandscape(s, layout);
  EXPECT_EQ(layout.imageWidth, 480);
  EXPECT_EQ(layout.imageHeight, 640);
  EXPECT_EQ(layout.windowPixelWidth, 96);
  EXPECT_EQ(layout.windowPixelHeight, 256);
  EXPECT_EQ(layout.windowLeft, 240);
  EXPECT_EQ(layout.windowTop, 64);
  EXPECT_EQ(s.windowX, 60);
  EXPECT_EQ(s.windowY, 30);
  EXPECT_EQ(s.windowWidth, 20);
  EXPECT_EQ(s.windowHeight, 40);
}

}  // namespace
}  // namespace quillet
