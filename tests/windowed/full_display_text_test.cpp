// Console text on the windowed edition's full display: white characters in 8 x 16 cells of
// the picture, found again in the full-screen window's own picture of itself; the teletype's
// CR, LF, BS, wrap and scroll; the video BIOS's cursor; and the menu's console output,
// which goes onto the picture while one takes the whole display.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "menu/item_table.h"
#include "menu/menu_loop.h"
#include "platform/desktop.h"
#include "platform/scripted.h"
#include "platform/scripted_desktop.h"
#include "tests/windowed/qt_test_application.h"
#include "tests/windowed/windowed_machine.h"
#include "windowed/console_window.h"

namespace quillet::windowed {
namespace {

using Cells = std::set<std::pair<int, int>>;  // (row, column), 0-based

constexpr QRgb kWhite = 0xFFFFFFFF;
constexpr int kCellWidth = 8;
constexpr int kCellHeight = 16;

platform::ScreenPicture Plain(int width, int height, uint8_t red, uint8_t green, uint8_t blue) {
  platform::ScreenPicture picture;
  picture.width = width;
  picture.height = height;
  for (int i = 0; i < width * height; ++i)
    picture.rgb.insert(picture.rgb.end(), {red, green, blue});
  return picture;
}

// The full display's window: the frameless full-screen one; null when it is not up.
QWidget* FullDisplayWidget() {
  QCoreApplication::processEvents();
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->isVisible() && (w->windowFlags() & Qt::FramelessWindowHint) &&
        (w->windowState() & Qt::WindowFullScreen)) {
      return w;
    }
  }
  return nullptr;
}

// What the full display shows, read back cell by cell: the cells of the picture
// (`width` x `height`) holding white pixels, and the colours seen inside the picture.
struct Shown {
  Cells inked;
  std::set<QRgb> colours;
};

Shown ReadBack(int width, int height) {
  Shown shown;
  QWidget* full = FullDisplayWidget();
  EXPECT_NE(full, nullptr);
  if (full == nullptr) return shown;
  const QImage image = full->grab().toImage().convertToFormat(QImage::Format_RGB32);
  // The picture is scaled to fit, keeping its shape, and centred.
  const QSize size = QSize(width, height).scaled(image.size(), Qt::KeepAspectRatio);
  const QPoint origin((image.width() - size.width()) / 2, (image.height() - size.height()) / 2);
  for (int y = origin.y(); y < origin.y() + size.height(); ++y) {
    for (int x = origin.x(); x < origin.x() + size.width(); ++x) {
      const QRgb pixel = image.pixel(x, y);
      shown.colours.insert(pixel);
      if (pixel != kWhite) continue;
      // Back to the picture's pixel under this one's centre.
      const int px = (2 * (x - origin.x()) + 1) * width / (2 * size.width());
      const int py = (2 * (y - origin.y()) + 1) * height / (2 * size.height());
      shown.inked.insert({py / kCellHeight, px / kCellWidth});
    }
  }
  return shown;
}

std::string Describe(const Cells& cells) {
  std::string text;
  for (const auto& [row, column] : cells) {
    text += "(" + std::to_string(row) + "," + std::to_string(column) + ")";
  }
  return text.empty() ? "none" : text;
}

class FullDisplayText : public ::testing::Test {
 protected:
  // 400 x 300: 50 columns and 18 rows of cells (300 / 16, the last 12 lines unused).
  static constexpr int kWidth = 400;
  static constexpr int kHeight = 300;
  static constexpr QRgb kNavy = 0xFF000080;

  void SetUp() override {
    testing::TestApplication();
    window_.Begin();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.Widget()));
  }
  void TearDown() override { window_.End(); }

  void ShowNavy() {
    window_.FullDisplay().ShowPicture(Plain(kWidth, kHeight, 0, 0, 0x80));
    ASSERT_NE(FullDisplayWidget(), nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(FullDisplayWidget()));
  }

  ConsoleWindow window_{ConsoleMode::kPrint, QPoint(40, 30)};
};

TEST_F(FullDisplayText, TeletypeOutputLandsInItsCells) {
  struct Case {
    const char* what;
    std::string text;
    Cells want;
    int row;  // the cursor afterwards
    int column;
  };
  const std::string fiftyOne(51, 'X');
  Cells fullFirstRow;
  for (int c = 0; c < 50; ++c) fullFirstRow.insert({0, c});
  Cells wrapped = fullFirstRow;
  wrapped.insert({1, 0});
  const Case cases[] = {
      {"two letters in the first row", "AB", {{0, 0}, {0, 1}}, 0, 2},
      {"CR LF starts the next row", "AB\r\nC", {{0, 0}, {0, 1}, {1, 0}}, 1, 1},
      {"LF alone keeps the column", "A\n B", {{0, 0}, {1, 2}}, 1, 3},
      {"a blank clears what it is written over", "AB\r ", {{0, 1}}, 0, 1},
      {"BS steps back onto the letter", "AB\b\b  C", {{0, 2}}, 0, 3},
      {"BS in the first column stays there", "\b\bA", {{0, 0}}, 0, 1},
      {"NUL is a blank that moves on", std::string("\0A", 2), {{0, 1}}, 0, 2},
      {"BEL draws nothing", "\aA", {{0, 0}}, 0, 1},
      {"the 51st character wraps", fiftyOne, wrapped, 1, 1},
      // A in row 0, B in row 1, 17 line feeds: the 17th moves the text up one row.
      {"LF on the last row scrolls",
       "A\r\nB" + std::string(17, '\n') + "\rC",
       {{0, 0}, {17, 0}},
       17,
       1},
  };
  for (const Case& c : cases) {
    ShowNavy();
    EXPECT_TRUE(window_.WriteFullDisplayText(c.text)) << c.what;
    const Shown shown = ReadBack(kWidth, kHeight);
    EXPECT_EQ(shown.inked, c.want)
        << c.what << ": have " << Describe(shown.inked) << ", want " << Describe(c.want);
    // Characters without a background: the picture and pure white, nothing else.
    std::set<QRgb> colours = {kNavy};
    if (!c.want.empty()) colours.insert(kWhite);
    EXPECT_EQ(shown.colours, colours) << c.what;
    EXPECT_EQ(window_.FullDisplayTextRow(), c.row) << c.what;
    EXPECT_EQ(window_.FullDisplayTextColumn(), c.column) << c.what;
    window_.FullDisplay().ShowText();
  }
}

TEST_F(FullDisplayText, OverwrittenCellShowsOnlyTheNewCharacter) {
  // "I" over "W": the cell looks as "I" written alone does, not as the two together.
  ShowNavy();
  ASSERT_TRUE(window_.WriteFullDisplayText("I"));
  QImage alone = FullDisplayWidget()->grab().toImage();
  window_.FullDisplay().ShowText();
  ShowNavy();
  ASSERT_TRUE(window_.WriteFullDisplayText("W\rI"));
  QImage over = FullDisplayWidget()->grab().toImage();
  EXPECT_EQ(alone, over);
  window_.FullDisplay().ShowText();
  ShowNavy();
  ASSERT_TRUE(window_.WriteFullDisplayText("W"));
  EXPECT_NE(FullDisplayWidget()->grab().toImage(), alone);  // W and I do differ
}

TEST_F(FullDisplayText, NothingIsWrittenWithoutTheFullDisplay) {
  EXPECT_FALSE(window_.WriteFullDisplayText("Press Enter"));
  EXPECT_EQ(window_.FullDisplayTextRow(), -1);
  ShowNavy();
  window_.FullDisplay().ShowText();
  EXPECT_EQ(FullDisplayWidget(), nullptr);
  EXPECT_FALSE(window_.WriteFullDisplayText("Press Enter"));
  // The console window's own cells were not written either.
  for (int column = 1; column <= 11; ++column) EXPECT_EQ(window_.CellAt(1, column).character, ' ');
}

TEST_F(FullDisplayText, ReopenedFullDisplayStartsEmptyAtTheTopLeft) {
  ShowNavy();
  ASSERT_TRUE(window_.WriteFullDisplayText("ABC\r\nDEF"));
  EXPECT_EQ(ReadBack(kWidth, kHeight).inked.size(), 6u);
  window_.FullDisplay().ShowText();
  ShowNavy();
  EXPECT_EQ(ReadBack(kWidth, kHeight).inked, Cells{});
  EXPECT_EQ(window_.FullDisplayTextRow(), 0);
  EXPECT_EQ(window_.FullDisplayTextColumn(), 0);
  ASSERT_TRUE(window_.WriteFullDisplayText("Z"));
  EXPECT_EQ(ReadBack(kWidth, kHeight).inked, (Cells{{0, 0}}));
}

TEST_F(FullDisplayText, TextStaysWhileThePictureChanges) {
  ShowNavy();
  ASSERT_TRUE(window_.WriteFullDisplayText("AB\r\nC"));
  // The same size in another colour, as a band drawn further.
  window_.FullDisplay().ShowPicture(Plain(kWidth, kHeight, 0x80, 0, 0));
  Shown shown = ReadBack(kWidth, kHeight);
  EXPECT_EQ(shown.inked, (Cells{{0, 0}, {0, 1}, {1, 0}}));
  EXPECT_EQ(shown.colours, (std::set<QRgb>{0xFF800000, kWhite}));
  // Another mode, 640 x 480: the text keeps its cells and the cursor its place.
  window_.FullDisplay().ShowPicture(Plain(640, 480, 0, 0x80, 0));
  shown = ReadBack(640, 480);
  EXPECT_EQ(shown.inked, (Cells{{0, 0}, {0, 1}, {1, 0}}));
  ASSERT_TRUE(window_.WriteFullDisplayText("D"));
  EXPECT_EQ(ReadBack(640, 480).inked, (Cells{{0, 0}, {0, 1}, {1, 0}, {1, 1}}));
  window_.FullDisplay().ShowText();
}

TEST_F(FullDisplayText, VideoBiosCursorPlacesTheText) {
  // The screen preview's step and window line at the cursor's home, then 17 blanks and CR
  // at the same place to take it away, through an adapter in mode 12h.
  platform::EmulatedAdapter adapter;
  adapter.SetPresenter(&window_.FullDisplay());
  adapter.SetMode(0x12);
  adapter.Present();
  ASSERT_NE(FullDisplayWidget(), nullptr);
  ASSERT_TRUE(window_.WriteFullDisplayText("\r\nPrinting"));
  adapter.SetCursor(0, 0);
  ASSERT_TRUE(window_.WriteFullDisplayText("f  /A0,0,640,480"));
  Cells line;
  for (int c : {0, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}) line.insert({0, c});
  for (int c = 0; c < 8; ++c) line.insert({1, c});  // "Printing" below
  EXPECT_EQ(ReadBack(640, 480).inked, line) << Describe(ReadBack(640, 480).inked);
  adapter.SetCursor(0, 0);
  ASSERT_TRUE(window_.WriteFullDisplayText(std::string(17, ' ') + "\r"));
  Cells printing;
  for (int c = 0; c < 8; ++c) printing.insert({1, c});
  EXPECT_EQ(ReadBack(640, 480).inked, printing);
  EXPECT_EQ(window_.FullDisplayTextColumn(), 0);
  // Somewhere in the middle.
  adapter.SetCursor(20, 40);
  ASSERT_TRUE(window_.WriteFullDisplayText("Q"));
  printing.insert({20, 40});
  EXPECT_EQ(ReadBack(640, 480).inked, printing);
  // Back in a text mode: the full display closes and takes no text.
  adapter.SetMode(3);
  adapter.Present();
  EXPECT_FALSE(window_.WriteFullDisplayText("x"));
}

// The menu's console output in the windowed edition: under a picture on the whole display
// the engine's text goes onto it, and only once the picture is gone into the menu's window.
TEST(FullDisplayMenu, EngineTextGoesOntoThePictureWhileItIsUp) {
  testing::WindowedMenuMachine windowed;
  ConsoleWindow& window = windowed.window;
  const platform::Platform& services = windowed.services;
  menu::ConfigurationBlock& block = windowed.block;
  // The file list's first mask is a plain name: "r" runs one job for it.
  menu::SetOptionText(block, menu::kFirstFileMaskItem,
                      menu::OptionText(block, menu::kFirstFileMaskItem).substr(0, 4) + "a.gif");

  auto windowText = [&window] {
    std::string text;
    for (int row = 1; row <= platform::kScreenRows; ++row) {
      for (int column = 1; column <= platform::kScreenColumns; ++column) {
        text += static_cast<char>(window.CellAt(row, column).character);
      }
    }
    return text;
  };
  int jobs = 0;
  int columnOnPicture = -1;
  std::string underPicture;
  std::string afterPicture;
  const menu::JobRunner engine = [&](const platform::Platform& m, std::string_view,
                                     uint16_t& result) {
    ++jobs;
    window.FullDisplay().ShowPicture(Plain(320, 200, 0, 0, 0x80));
    m.output->Write("Press Enter");
    columnOnPicture = window.FullDisplayTextColumn();
    underPicture = windowText();
    window.FullDisplay().ShowText();
    m.output->Write("Done here");
    afterPicture = windowText();
    return result = 0;
  };
  QTimer::singleShot(0, [&] {
    window.QueueKey('r');
    window.QueueKey('x');
  });
  EXPECT_EQ(menu::RunMenu(services, window, block, engine), 0);
  ASSERT_EQ(jobs, 1);
  EXPECT_EQ(columnOnPicture, 11);
  EXPECT_EQ(underPicture.find("Press Enter"), std::string::npos);
  EXPECT_EQ(afterPicture.find("Press Enter"), std::string::npos);
  EXPECT_NE(afterPicture.find("Done here"), std::string::npos);
}

}  // namespace
}  // namespace quillet::windowed
