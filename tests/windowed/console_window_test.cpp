// The console window on Qt's offscreen platform: click and key codes from real mouse and
// key events, the key queue's limit, the held button's repeat, the window menu and the
// close button, the cells' colours and arrows in the window's own picture of itself, and
// pictures drawn into the window.
#include "windowed/console_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QMenu>
#include <QScreen>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>
#include <cmath>
#include <map>
#include <memory>
#include <vector>

#include "tests/windowed/desktop_colours.h"
#include "tests/windowed/qt_test_application.h"

namespace quillet::windowed {
namespace {

using platform::Cell;

std::vector<uint16_t> Drain(ConsoleWindow& window) {
  std::vector<uint16_t> codes;
  while (window.KeyWaiting()) codes.push_back(window.ReadKey());
  return codes;
}

std::string Hex(const std::vector<uint16_t>& codes) {
  std::string text;
  for (uint16_t code : codes) text += QString::asprintf("%04X ", code).toStdString();
  return text;
}

class ConsoleWindowTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::TestApplication(); }

  std::unique_ptr<ConsoleWindow> Open(ConsoleMode mode) {
    auto window = std::make_unique<ConsoleWindow>(mode, QPoint(40, 30));
    window->Begin();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window->Widget()));
    Drain(*window);
    return window;
  }

  // The middle of the cell in window row `row` and column `column` (0-based).
  static QPoint CellCentre(const ConsoleWindow& window, int row, int column) {
    return QPoint(column * window.CellWidth() + window.CellWidth() / 2,
                  row * window.CellHeight() + window.CellHeight() / 2);
  }
};

TEST_F(ConsoleWindowTest, MenuModeClicksCarryTheScreenRowAndColumn) {
  auto window = Open(ConsoleMode::kMenu);
  struct Case {
    Qt::MouseButton button;
    int row, column;  // in the window, 0-based
    uint16_t want;
  };
  // Screen row = window row + 2 (row 1 is hidden), column + 1.
  const Case cases[] = {
      {Qt::LeftButton, 0, 0, 0x8201},    // the top-left cell is screen row 2, column 1
      {Qt::LeftButton, 23, 79, 0x9950},  // the bottom-right: row 25 (19h), column 80 (50h)
      {Qt::LeftButton, 7, 10, 0x890B},   // row 9, column 11
      {Qt::RightButton, 0, 0, 0xC201},  {Qt::RightButton, 8, 20, 0xCA15},  // row 10, column 21
  };
  EXPECT_TRUE(static_cast<platform::TextScreen&>(*window).DeliversClicks());
  for (const Case& c : cases) {
    QTest::mouseClick(window->Widget(), c.button, {}, CellCentre(*window, c.row, c.column));
    const std::vector<uint16_t> codes = Drain(*window);
    EXPECT_EQ(codes, std::vector<uint16_t>{c.want})
        << "row " << c.row << " column " << c.column << ": have " << Hex(codes);
  }
}

TEST_F(ConsoleWindowTest, PrintModeButtonRowAnswersOnlyOnTheNames) {
  auto window = Open(ConsoleMode::kPrint);
  // Row 12 from column 31: "Y N Enter Esc Ctrl-B".
  EXPECT_EQ(window->CellAt(12, 31), (Cell{'Y', 2}));
  EXPECT_EQ(window->CellAt(12, 32), (Cell{' ', 1}));
  EXPECT_EQ(window->CellAt(12, 41), (Cell{'E', 2}));
  EXPECT_EQ(window->CellAt(12, 50), (Cell{'B', 2}));
  EXPECT_EQ(window->CellAt(12, 51), (Cell{' ', 1}));
  struct Case {
    int row, column;  // 1-based, as on the screen
    std::vector<uint16_t> want;
  };
  const Case cases[] = {
      {12, 31, {'Y'}}, {12, 32, {}},   {12, 33, {'N'}}, {12, 35, {13}}, {12, 39, {13}},
      {12, 40, {}},  // the blank between "Enter" and "Esc"
      {12, 41, {27}},  {12, 43, {27}}, {12, 44, {}},    {12, 45, {2}},  {12, 50, {2}},
      {12, 51, {}},    {12, 30, {}},   {11, 41, {}},    {1, 31, {}},
  };
  for (const Case& c : cases) {
    QTest::mouseClick(window->Widget(), Qt::LeftButton, {},
                      CellCentre(*window, c.row - 1, c.column - 1));
    const std::vector<uint16_t> codes = Drain(*window);
    EXPECT_EQ(codes, c.want) << "row " << c.row << " column " << c.column << ": have "
                             << Hex(codes);
  }
}

TEST_F(ConsoleWindowTest, AnyClickWhileAPictureIsShownIsEnterInPrintMode) {
  auto window = Open(ConsoleMode::kPrint);
  window->BeginPicture(200, 100);
  for (QPoint at : {QPoint(0, 0), QPoint(150, 50), QPoint(5, 99)}) {
    QTest::mouseClick(window->Widget(), Qt::LeftButton, {}, at);
    EXPECT_EQ(Drain(*window), std::vector<uint16_t>{13}) << at.x() << "," << at.y();
  }
  window->EndPicture();
  // Text again: a click off the buttons is nothing.
  QTest::mouseClick(window->Widget(), Qt::LeftButton, {}, CellCentre(*window, 3, 3));
  EXPECT_TRUE(Drain(*window).empty());
}

TEST_F(ConsoleWindowTest, AHeldPrintWindowEndsOnAnyClickOrKey) {
  // A click off the buttons, then a key: each ends a hold, and is taken by it.
  auto window = Open(ConsoleMode::kPrint);
  for (bool click : {true, false}) {
    bool shown = false;
    QTimer::singleShot(20, [&] {
      shown = window->Widget() != nullptr && window->Widget()->isVisible();
      if (click) {
        QTest::mouseClick(window->Widget(), Qt::LeftButton, {}, CellCentre(*window, 3, 3));
      } else {
        QTest::keyClick(window->Widget(), 'q');
      }
    });
    QElapsedTimer took;
    took.start();
    window->HoldUntilKeyOrClick();
    EXPECT_TRUE(shown) << click;
    EXPECT_LT(took.elapsed(), 5000) << click;
    EXPECT_TRUE(Drain(*window).empty()) << click;
  }
  // Not held: a click off the buttons is nothing, as before.
  QTest::mouseClick(window->Widget(), Qt::LeftButton, {}, CellCentre(*window, 3, 3));
  EXPECT_TRUE(Drain(*window).empty());
}

TEST_F(ConsoleWindowTest, ACtrlBWaitingIsSeenAndLeftForTheJob) {
  auto window = Open(ConsoleMode::kPrint);
  EXPECT_FALSE(window->StopQueued());
  QTest::keyClick(window->Widget(), 'y');
  QTest::keyClick(window->Widget(), Qt::Key_B, Qt::ControlModifier);
  EXPECT_TRUE(window->StopQueued());
  EXPECT_EQ(Drain(*window), (std::vector<uint16_t>{'y', 2}));
  EXPECT_FALSE(window->StopQueued());
}

TEST_F(ConsoleWindowTest, TheWheelScrollsAsTheArrowKeys) {
  // Two notches away from the user, one towards; half a notch waits for its other half.
  auto window = Open(ConsoleMode::kMenu);
  auto turn = [&](int delta) {
    const QPointF at = CellCentre(*window, 5, 5);
    QWheelEvent wheel(at, window->Widget()->mapToGlobal(at), QPoint(), QPoint(0, delta),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(window->Widget(), &wheel);
  };
  turn(240);
  turn(-120);
  turn(-60);
  EXPECT_EQ(Drain(*window), (std::vector<uint16_t>{0x4800, 0x4800, 0x5000}));
  turn(-60);
  EXPECT_EQ(Drain(*window), std::vector<uint16_t>{0x5000});
}

TEST_F(ConsoleWindowTest, The65thWaitingKeyIsDropped) {
  auto window = Open(ConsoleMode::kMenu);
  for (uint16_t i = 1; i <= 63; ++i) window->QueueKey(i);
  QTest::keyClick(window->Widget(), 'x');  // the 64th, typed
  QTest::keyClick(window->Widget(), 'y');  // the 65th: no room
  window->QueueKey(0x4800);                // nor for this
  std::vector<uint16_t> want;
  for (uint16_t i = 1; i <= 63; ++i) want.push_back(i);
  want.push_back('x');
  EXPECT_EQ(Drain(*window), want);
  // Room again once read.
  QTest::keyClick(window->Widget(), 'z');
  EXPECT_EQ(Drain(*window), std::vector<uint16_t>{'z'});
}

TEST_F(ConsoleWindowTest, KeysBecomeBiosKeyWords) {
  auto window = Open(ConsoleMode::kMenu);
  struct Case {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    std::vector<uint16_t> want;
    const char* name;
  };
  const Case cases[] = {
      {Qt::Key_F1, {}, {0x3B00}, "F1"},
      {Qt::Key_End, Qt::ControlModifier, {0x7500}, "Ctrl-End"},
      {Qt::Key_End, {}, {0x4F00}, "End"},
      {Qt::Key_Tab, {}, {0x0F00}, "Tab"},
      {Qt::Key_Home, {}, {0x4700}, "Home"},
      {Qt::Key_Up, {}, {0x4800}, "Up"},
      {Qt::Key_PageUp, {}, {0x4900}, "PgUp"},
      {Qt::Key_Left, {}, {0x4B00}, "Left"},
      {Qt::Key_Right, {}, {0x4D00}, "Right"},
      {Qt::Key_Down, {}, {0x5000}, "Down"},
      {Qt::Key_PageDown, {}, {0x5100}, "PgDn"},
      {Qt::Key_Insert, {}, {0x5200}, "Ins"},
      {Qt::Key_Delete, {}, {0x5300}, "Del"},
      {Qt::Key_Home, Qt::ControlModifier, {}, "Ctrl-Home: nothing"},
      {Qt::Key_Return, {}, {13}, "Enter"},
      {Qt::Key_Enter, Qt::KeypadModifier, {13}, "keypad Enter"},
      {Qt::Key_Escape, {}, {27}, "Esc"},
      {Qt::Key_Backspace, {}, {8}, "Backspace"},
      {Qt::Key_B, Qt::ControlModifier, {2}, "Ctrl-B"},
      {Qt::Key_A, {}, {'a'}, "a"},
      // The keypad's digits with NumLock on are digits, never cursor keys.
      {Qt::Key_7, Qt::KeypadModifier, {'7'}, "keypad 7"},
      {Qt::Key_1, Qt::KeypadModifier, {'1'}, "keypad 1"},
      {Qt::Key_0, Qt::KeypadModifier, {'0'}, "keypad 0"},
      {Qt::Key_Shift, {}, {}, "Shift alone"},
  };
  for (const Case& c : cases) {
    QTest::keyClick(window->Widget(), c.key, c.modifiers);
    const std::vector<uint16_t> codes = Drain(*window);
    EXPECT_EQ(codes, c.want) << c.name << ": have " << Hex(codes);
  }
  QTest::keyClick(window->Widget(), 'Q', Qt::ShiftModifier);
  EXPECT_EQ(Drain(*window), std::vector<uint16_t>{'Q'});
}

// The repeat's timer on the test's own clock: what the window asked for, and time moved
// on by hand.
class TestRepeatTimer : public RepeatTimer {
 public:
  void Start(int milliseconds) override { due = milliseconds; }
  void Stop() override { due = -1; }
  // Lets `milliseconds` pass: the window's RepeatDue at each time that comes in them.
  void Pass(ConsoleWindow& window, int milliseconds) {
    while (due >= 0 && due <= milliseconds) {
      milliseconds -= due;
      due = -1;
      window.RepeatDue();
    }
    if (due >= 0) due -= milliseconds;
  }
  int due = -1;  // milliseconds until the next RepeatDue; -1 none asked
};

TEST_F(ConsoleWindowTest, HeldLeftButtonRepeatsUntilMovedOrReleased) {
  TestRepeatTimer clock;  // outlives the windows that use it
  auto window = Open(ConsoleMode::kMenu);
  window->UseRepeatTimer(&clock);
  QWidget* widget = window->Widget();
  const QPoint at = CellCentre(*window, 3, 5);
  const uint16_t code = 0x8000 + 256 * 5 + 6;
  auto clicks = [&](size_t count) { return std::vector<uint16_t>(count, code); };

  // Held: the press, nothing more for 499 ms, the first repeat at 500 ms, then one every
  // 50 ms (four more by 700 ms).
  QTest::mousePress(widget, Qt::LeftButton, {}, at);
  EXPECT_EQ(Drain(*window), clicks(1));
  clock.Pass(*window, 499);
  EXPECT_TRUE(Drain(*window).empty());
  clock.Pass(*window, 1);
  EXPECT_EQ(Drain(*window), clicks(1));
  clock.Pass(*window, 49);
  EXPECT_TRUE(Drain(*window).empty());
  clock.Pass(*window, 151);
  EXPECT_EQ(Drain(*window), clicks(4));
  // Let go: no more.
  QTest::mouseRelease(widget, Qt::LeftButton, {}, at);
  clock.Pass(*window, 1000);
  EXPECT_TRUE(Drain(*window).empty());

  // Moved while held: the repeat ends before it began.
  QTest::mousePress(widget, Qt::LeftButton, {}, at);
  clock.Pass(*window, 300);
  EXPECT_EQ(Drain(*window), clicks(1));
  QTest::mouseMove(widget, at + QPoint(1, 0));
  clock.Pass(*window, 1000);
  EXPECT_TRUE(Drain(*window).empty());
  QTest::mouseRelease(widget, Qt::LeftButton, {}, at + QPoint(1, 0));

  // The full display coming up over the window ends the repeat.
  QTest::mousePress(widget, Qt::LeftButton, {}, at);
  EXPECT_EQ(Drain(*window), clicks(1));
  platform::ScreenPicture picture;
  picture.width = 2;
  picture.height = 2;
  picture.rgb.assign(2 * 2 * 3, 0);
  window->FullDisplay().ShowPicture(picture);
  clock.Pass(*window, 1000);
  EXPECT_TRUE(Drain(*window).empty());
  window->FullDisplay().ShowText();
  QTest::mouseRelease(widget, Qt::LeftButton, {}, at);

  // A right click and a print-mode click are never repeated.
  QTest::mousePress(widget, Qt::RightButton, {}, at);
  clock.Pass(*window, 1000);
  EXPECT_EQ(Drain(*window), std::vector<uint16_t>{static_cast<uint16_t>(0xC000 + 256 * 5 + 6)});
  QTest::mouseRelease(widget, Qt::RightButton, {}, at);
  auto print = Open(ConsoleMode::kPrint);
  print->UseRepeatTimer(&clock);
  QTest::mousePress(print->Widget(), Qt::LeftButton, {}, CellCentre(*print, 11, 41));
  clock.Pass(*print, 1000);
  EXPECT_EQ(Drain(*print), std::vector<uint16_t>{27});
  QTest::mouseRelease(print->Widget(), Qt::LeftButton, {}, CellCentre(*print, 11, 41));
}

TEST_F(ConsoleWindowTest, WaitForInputEndsOnAKeyOrWhenTimeIsUp) {
  auto window = Open(ConsoleMode::kMenu);
  QElapsedTimer clock;
  clock.start();
  window->WaitForInput(80);
  EXPECT_GE(clock.elapsed(), 70);
  EXPECT_FALSE(window->KeyWaiting());

  QTimer::singleShot(30, [&] { QTest::keyClick(window->Widget(), Qt::Key_F1); });
  clock.restart();
  EXPECT_EQ(window->ReadKey(), 0x3B00);  // waits for it
  EXPECT_LT(clock.elapsed(), 2000);

  // The engine's keyboard reads the same queue.
  window->QueueKey('Y');
  EXPECT_TRUE(window->Keyboard().KeyWaiting());
  EXPECT_EQ(window->Keyboard().ReadKey(), 'Y');
  EXPECT_FALSE(window->Keyboard().KeyWaiting());

  // Without a window nothing can come: a read is told Esc at once.
  window->End();
  EXPECT_EQ(window->ReadKey(), 27);
}

using testing::Contrast;

// The colours of the window's own picture of itself.
class ConsoleWindowPaintTest : public ConsoleWindowTest {
 protected:
  static constexpr QRgb kRed = 0xFFFF0000, kBlue = 0xFF0000FF, kYellow = 0xFFFFFF00,
                        kGreen = 0xFF008000;

  // How many pixels of each colour cell (row, column) (window, 0-based) holds.
  static std::map<QRgb, int> CellColours(const QImage& image, const ConsoleWindow& window, int row,
                                         int column) {
    std::map<QRgb, int> count;
    for (int y = 0; y < window.CellHeight(); ++y) {
      for (int x = 0; x < window.CellWidth(); ++x) {
        ++count[image.pixel(column * window.CellWidth() + x, row * window.CellHeight() + y)];
      }
    }
    return count;
  }
};

TEST_F(ConsoleWindowPaintTest, CellsShowInTheirClassColours) {
  auto window = Open(ConsoleMode::kMenu);
  // Class 2 as the menu gives it, by colour number: 12 bright red on 9 bright blue.
  platform::TextScreen& screen = *window;
  EXPECT_TRUE(screen.UsesColourClasses());
  screen.SetClassColours(2, 12, 9);
  window->SetClassColours(1, QColor(kYellow), QColor(kGreen));
  // Screen row 2 is the window's first row. 'H' in class 2, 'H' in class 1, a blank of
  // class 2, then an attribute above 5, which reads as class 1.
  const Cell cells[] = {{'H', 2}, {'H', 1}, {' ', 2}, {'H', 0x1F}};
  window->Show(2, 1, cells);
  const QImage image = window->Widget()->grab().toImage().convertToFormat(QImage::Format_RGB32);

  auto first = CellColours(image, *window, 0, 0);
  EXPECT_EQ(first.size(), 2u);
  EXPECT_GT(first[kRed], 0);
  EXPECT_GT(first[kBlue], first[kRed]);
  auto second = CellColours(image, *window, 0, 1);
  EXPECT_EQ(second.size(), 2u);
  EXPECT_GT(second[kYellow], 0);
  EXPECT_GT(second[kGreen], second[kYellow]);
  EXPECT_EQ(CellColours(image, *window, 0, 2),
            (std::map<QRgb, int>{{kBlue, window->CellWidth() * window->CellHeight()}}));
  EXPECT_EQ(CellColours(image, *window, 0, 3), second);
  // The rest of the row is class 1 blank, as at creation.
  EXPECT_EQ(CellColours(image, *window, 0, 40).size(), 1u);
  EXPECT_EQ(CellColours(image, *window, 0, 40).begin()->first, kGreen);

  // Row 1 is not shown: writing it changes nothing on the window.
  const Cell top[] = {{'H', 2}, {'H', 2}};
  window->Show(1, 40, top);
  EXPECT_EQ(window->CellAt(1, 40), (Cell{'H', 2}));
  const QImage after = window->Widget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  EXPECT_EQ(after, image);
}

TEST_F(ConsoleWindowPaintTest, EveryCharacterIsDrawnAtItsOwnCell) {
  // A whole row of one class: each cell of "m" and "W" looks exactly like the first of its
  // letter, however the font's advance differs from the cell width, and the last cells
  // still hold their letters.
  auto window = Open(ConsoleMode::kMenu);
  window->SetClassColours(1, QColor(kYellow), QColor(kGreen));
  std::vector<Cell> row;
  for (int column = 1; column <= 80; ++column)
    row.push_back({static_cast<uint8_t>(column % 2 ? 'm' : 'W'), 1});
  window->Show(2, 1, row);
  const QImage image = window->Widget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  const int cw = window->CellWidth();
  const int ch = window->CellHeight();
  for (int column = 0; column < 80; ++column) {
    const QImage cell = image.copy(column * cw, 0, cw, ch);
    EXPECT_EQ(cell, image.copy((column % 2) * cw, 0, cw, ch)) << "column " << column + 1;
    EXPECT_GT(CellColours(image, *window, 0, column)[kYellow], 0) << "column " << column + 1;
  }
}

TEST_F(ConsoleWindowPaintTest, ArrowsAreDrawnInTheTextColour) {
  auto window = Open(ConsoleMode::kMenu);
  window->SetClassColours(2, QColor(kRed), QColor(kBlue));
  const Cell cells[] = {{24, 2}, {25, 2}, {26, 2}, {27, 2}, {1, 2}};
  window->Show(5, 1, cells);  // window row 3
  const QImage image = window->Widget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  const int cw = window->CellWidth();
  const int ch = window->CellHeight();
  const int top = 3 * ch;
  const int cx = cw / 2;
  const int cy = top + ch / 2;
  struct Probe {
    int x, y;
    QRgb want;
    const char* what;
  };
  const Probe probes[] = {
      // Up: the shaft down the middle, the head's wide stroke 5 below the top.
      {cx, cy, kRed, "up: shaft"},
      {cx - 2, top + 5, kRed, "up: head"},
      {cx - 2, cy, kBlue, "up: beside the shaft"},
      {cx - 2, top + ch - 5, kBlue, "up: no head at the bottom"},
      // Down: the head's wide stroke 5 above the bottom.
      {cw + cx, cy, kRed, "down: shaft"},
      {cw + cx - 2, top + ch - 5, kRed, "down: head"},
      {cw + cx - 2, top + 5, kBlue, "down: no head at the top"},
      // Right: the shaft across, the head's tall stroke 3 left of the right edge.
      {2 * cw + cx, cy, kRed, "right: shaft"},
      {3 * cw - 3, cy - 2, kRed, "right: head"},
      {2 * cw + 1, cy - 2, kBlue, "right: no head on the left"},
      // Left: the head 3 right of the left edge.
      {3 * cw + cx, cy, kRed, "left: shaft"},
      {3 * cw + 3, cy - 2, kRed, "left: head"},
      {4 * cw - 2, cy - 2, kBlue, "left: no head on the right"},
      // Another control character: a blank.
      {4 * cw + cx, cy, kBlue, "character 1"},
  };
  for (const Probe& p : probes) {
    EXPECT_EQ(image.pixel(p.x, p.y), p.want)
        << p.what << " at " << p.x << "," << p.y << ": have " << std::hex << image.pixel(p.x, p.y);
  }
}

TEST_F(ConsoleWindowPaintTest, LineCharactersAndTheMenusRuleAreThinLinesInTheFrameColour) {
  auto window = Open(ConsoleMode::kMenu);
  window->SetClassColours(1, QColor(kYellow), QColor(kGreen));
  const QRgb frame = window->FrameColour().rgb();
  ASSERT_NE(frame, kGreen);
  const int cw = window->CellWidth();
  const int ch = window->CellHeight();
  // A horizontal line (C4h) and a vertical one (B3h) on screen row 4 (window row 2).
  const Cell cells[] = {{0xC4, 1}, {0xB3, 1}};
  window->Show(4, 1, cells);
  QImage image = window->Widget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  const int top = 2 * ch;
  EXPECT_EQ(image.pixel(0, top + ch / 2), frame);
  EXPECT_EQ(image.pixel(cw - 1, top + ch / 2), frame);
  EXPECT_EQ(image.pixel(cw / 2, top), kGreen);
  EXPECT_EQ(image.pixel(cw + cw / 2, top), frame);
  EXPECT_EQ(image.pixel(cw + cw / 2, top + ch - 1), frame);
  EXPECT_EQ(image.pixel(cw, top + ch / 2), kGreen);

  // The menu's rule under the grid: screen row 9 (window row 7) of double lines (CDh), one
  // unbroken thin line across the window through the middle of the row, the rest of the
  // row the cells' background.
  const std::vector<Cell> rule(80, Cell{0xCD, 1});
  window->Show(9, 1, rule);
  image = window->Widget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  const int ruleTop = 7 * ch;
  int broken = 0;
  for (int x = 0; x < 80 * cw; ++x) broken += image.pixel(x, ruleTop + ch / 2) != frame;
  EXPECT_EQ(broken, 0);
  for (int x : {0, 37 * cw + cw / 2, 80 * cw - 1}) {
    EXPECT_EQ(image.pixel(x, ruleTop), kGreen) << x;
    EXPECT_EQ(image.pixel(x, ruleTop + ch - 1), kGreen) << x;
  }
}

TEST_F(ConsoleWindowPaintTest, ClassColoursFollowTheDesktopUnlessTheMenuGivesThem) {
  QApplication& application = testing::TestApplication();
  const QPalette saved = QApplication::palette();
  auto window = Open(ConsoleMode::kMenu);
  window->SetClassColours(2, QColor(kRed), std::nullopt);

  // A new desktop scheme: window white on a dark grey page, a highlighted text the colour
  // of that page, a cyan highlight, and a button colour.
  QPalette palette = saved;
  palette.setColor(QPalette::Base, QColor(0x30, 0x30, 0x30));
  palette.setColor(QPalette::Text, QColor(0xFF, 0xFF, 0xFF));
  palette.setColor(QPalette::HighlightedText, QColor(0x40, 0x38, 0x30));
  palette.setColor(QPalette::Highlight, QColor(0x00, 0xC0, 0xC0));
  palette.setColor(QPalette::Button, QColor(0x11, 0x22, 0x33));
  application.setPalette(palette);
  QCoreApplication::processEvents();

  EXPECT_EQ(window->BackgroundColour(1), QColor(0x30, 0x30, 0x30));
  EXPECT_EQ(window->TextColour(1), QColor(0xFF, 0xFF, 0xFF));
  // Highlighted text (nearly) on its own colour: the highlight goes behind it.
  EXPECT_EQ(window->BackgroundColour(4), QColor(0x00, 0xC0, 0xC0));
  EXPECT_EQ(window->TextColour(4), QColor(0x40, 0x38, 0x30));
  // The menu's colour stays; the class's other colour is the desktop's, but a button colour
  // that would not stand out from the page is replaced.
  EXPECT_EQ(window->TextColour(2), QColor(kRed));
  EXPECT_GE(Contrast(window->BackgroundColour(2), window->BackgroundColour(1)), 3.0);
  // And the window shows the new page colour.
  const QImage image = window->Widget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  EXPECT_EQ(image.pixel(40 * window->CellWidth() + 1, 10 * window->CellHeight() + 1),
            QColor(0x30, 0x30, 0x30).rgb());

  // A highlighted text that shows on the page is not enough: the line stands out by its
  // background as well.
  palette.setColor(QPalette::HighlightedText, QColor(0xFF, 0xFF, 0x00));
  application.setPalette(palette);
  QCoreApplication::processEvents();
  EXPECT_GE(Contrast(window->BackgroundColour(4), window->BackgroundColour(1)), 3.0);

  application.setPalette(saved);
  QCoreApplication::processEvents();
}

TEST_F(ConsoleWindowPaintTest, MarksStandOutOnALightAndADarkDesktop) {
  // The selected grid cell and the field cursor (class 2) among the grid's and the list's
  // cells (classes 0 and 1), the opened entry (3) in the grid, the current line of a list
  // (4) among its lines: at least 3:1 against their neighbours, as the window shows them.
  QApplication& application = testing::TestApplication();
  const QPalette saved = QApplication::palette();
  const std::pair<const char*, QPalette> desktops[] = {{"light", testing::LightPalette()},
                                                       {"dark", testing::DarkPalette()}};
  for (const auto& [name, palette] : desktops) {
    SCOPED_TRACE(name);
    application.setPalette(palette);
    QCoreApplication::processEvents();
    auto window = Open(ConsoleMode::kMenu);
    const Cell cells[] = {{' ', 0}, {' ', 1}, {' ', 2}, {' ', 3}, {' ', 4}};
    window->Show(2, 1, cells);
    const QImage image = window->Widget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    auto shown = [&](int colourClass) {
      return QColor(image.pixel(colourClass * window->CellWidth() + 1, 1));
    };
    EXPECT_GE(Contrast(shown(2), shown(0)), 3.0);
    EXPECT_GE(Contrast(shown(2), shown(1)), 3.0);
    EXPECT_GE(Contrast(shown(3), shown(0)), 3.0);
    EXPECT_GE(Contrast(shown(4), shown(1)), 3.0);
    // Their text still reads on them.
    for (int colourClass : {2, 3, 4}) {
      EXPECT_GE(Contrast(window->TextColour(colourClass), window->BackgroundColour(colourClass)),
                3.0)
          << colourClass;
    }
  }
  application.setPalette(saved);
  QCoreApplication::processEvents();
}

TEST(ColourNumberToRgb, ColourNumbersOfTheMenusColourItems) {
  struct Case {
    int number;
    QRgb want;
  };
  const Case cases[] = {
      {0, 0x000000},  {1, 0x000080},  {2, 0x008000},  {4, 0x800000},  {6, 0x808000},
      {7, 0x808080},  {8, 0x808080},  {9, 0x0000FF},  {12, 0xFF0000}, {14, 0xFFFF00},
      {15, 0xFFFFFF}, {16, 0x000000}, {17, 0x000041}, {20, 0x410000}, {23, 0x414141},
      {24, 0x414141}, {25, 0x0000C0}, {30, 0xC0C000}, {31, 0xC0C0C0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ColourNumberToRgb(c.number).rgb() & 0xFFFFFF, c.want)
        << c.number << ": have " << std::hex << (ColourNumberToRgb(c.number).rgb() & 0xFFFFFF);
  }
}

TEST_F(ConsoleWindowTest, WindowSizeFollowsTheFontAndIsFixed) {
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setStyleStrategy(QFont::NoAntialias);
  const QFontMetrics metrics(font);
  // Every character of a fixed-pitch font advances as far as "M".
  const int width = metrics.horizontalAdvance(QChar('M'));
  const int height = metrics.height() + metrics.leading();
  for (ConsoleMode mode : {ConsoleMode::kMenu, ConsoleMode::kPrint}) {
    auto window = Open(mode);
    const int rows = mode == ConsoleMode::kMenu ? 24 : 12;
    QWidget* widget = window->Widget();
    EXPECT_EQ(widget->size(), QSize(80 * width, rows * height));
    EXPECT_EQ(widget->minimumSize(), widget->maximumSize());
    EXPECT_EQ(widget->windowTitle(), QStringLiteral("Korvath/W"));
    EXPECT_TRUE(widget->windowIcon().availableSizes().contains(QSize(32, 32)));
    EXPECT_EQ(widget->pos(), QPoint(40, 30));
  }
}

TEST_F(ConsoleWindowTest, WindowMenuItemsQueueTheirKeys) {
  auto menu = Open(ConsoleMode::kMenu);
  ASSERT_NE(menu->WindowMenu(), nullptr);
  QList<QAction*> actions = menu->WindowMenu()->actions();
  ASSERT_EQ(actions.size(), 1);
  EXPECT_EQ(actions[0]->text(), QStringLiteral("E&xit"));
  actions[0]->trigger();
  EXPECT_EQ(Drain(*menu), std::vector<uint16_t>{27});
  EXPECT_TRUE(menu->ExitRequested());
  // While the menu runs its jobs, a picture shown or not, the request is only noted: no
  // key reaches the job, which runs to its end.
  for (bool picture : {false, true}) {
    menu->ClearExitRequest();
    menu->JobsRunning(true);
    if (picture) menu->BeginPicture(50, 40);
    actions[0]->trigger();
    EXPECT_FALSE(menu->Widget()->close());
    EXPECT_TRUE(Drain(*menu).empty()) << picture;
    EXPECT_TRUE(menu->TakeExitRequest()) << picture;
    if (picture) menu->EndPicture();
    menu->JobsRunning(false);
  }

  auto print = Open(ConsoleMode::kPrint);
  actions = print->WindowMenu()->actions();
  ASSERT_EQ(actions.size(), 2);
  EXPECT_EQ(actions[0]->text(), QStringLiteral("Graceful exit \tEsc"));
  EXPECT_EQ(actions[1]->text(), QStringLiteral("Immediate exit\tCtrl+B"));
  actions[1]->trigger();
  actions[0]->trigger();
  EXPECT_EQ(Drain(*print), (std::vector<uint16_t>{2, 27}));
  EXPECT_FALSE(print->ExitRequested());
}

TEST_F(ConsoleWindowTest, CloseButtonAsksButLeavesTheWindowOpen) {
  auto menu = Open(ConsoleMode::kMenu);
  EXPECT_FALSE(menu->Widget()->close());
  QCoreApplication::processEvents();
  EXPECT_TRUE(menu->Widget()->isVisible());
  EXPECT_EQ(Drain(*menu), std::vector<uint16_t>{27});
  EXPECT_TRUE(menu->TakeExitRequest());
  EXPECT_FALSE(menu->TakeExitRequest());  // told once

  auto print = Open(ConsoleMode::kPrint);
  EXPECT_FALSE(print->Widget()->close());
  EXPECT_TRUE(print->Widget()->isVisible());
  EXPECT_EQ(Drain(*print), std::vector<uint16_t>{27});
}

TEST_F(ConsoleWindowTest, TheWindowStaysOnAScreenAndNeverOutgrowsIt) {
  // A position saved where no screen is now: the window opens on one.
  ConsoleWindow window(ConsoleMode::kMenu);
  window.PlaceWindow(30000, 20000);
  window.Begin();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.Widget()));
  const QScreen* screen = QGuiApplication::screenAt(window.Widget()->pos());
  ASSERT_NE(screen, nullptr);
  const QRect area = screen->availableGeometry();
  EXPECT_TRUE(area.contains(window.Widget()->geometry()))
      << window.Widget()->geometry().x() << "," << window.Widget()->geometry().y() << " "
      << window.Widget()->width() << "x" << window.Widget()->height();

  // A picture far larger than the screen is shown smaller, inside it; its rows still land.
  window.BeginPicture(area.width() * 3, area.height() * 2);
  QCoreApplication::processEvents();
  EXPECT_TRUE(area.contains(window.Widget()->geometry()));
  EXPECT_LE(window.Widget()->width(), area.width());
  const std::vector<uint8_t> white(static_cast<size_t>(area.width() * 3 * 3), 0xFF);
  for (int row = 0; row < 64; ++row) window.DrawBitmapRow(row, area.width() * 3, 24, white);
  const QImage image = window.Widget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  EXPECT_EQ(image.pixel(5, 5), 0xFFFFFFFFu);
  window.EndPicture();
  window.End();
}

TEST_F(ConsoleWindowTest, PrintModeCursorCountsFromScreenRowTwo) {
  auto window = Open(ConsoleMode::kPrint);
  window->MoveCursor(2, 7);
  EXPECT_EQ(window->CursorRow(), 1);
  EXPECT_EQ(window->CursorColumn(), 7);
  // The button row is the window's own.
  const Cell cells[] = {{'Z', 1}, {'Z', 1}};
  window->Show(12, 31, cells);
  EXPECT_EQ(window->CellAt(12, 31), (Cell{'Y', 2}));
  auto menu = Open(ConsoleMode::kMenu);
  menu->MoveCursor(2, 7);
  EXPECT_EQ(menu->CursorRow(), 2);
}

// Pictures drawn into the window.
class ConsoleWindowPictureTest : public ConsoleWindowPaintTest {};

TEST_F(ConsoleWindowPictureTest, RowsLandInTheWindowWithTheirColours) {
  auto window = Open(ConsoleMode::kMenu);
  const QSize textSize = window->Widget()->size();
  window->BeginPicture(6, 4);
  EXPECT_TRUE(window->PictureShown());
  EXPECT_EQ(window->Widget()->size(), QSize(8, 5));  // width + 2 by height + 1

  // 24 bits: blue, green, red.
  const uint8_t bgr[] = {0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0x00, 0x10, 0x20, 0x30};
  window->DrawBitmapRow(0, 4, 24, bgr);
  // 4 bits, left pixel in the high nibble: 1 dark blue, 15 white, 9 blue, 12 red, 7 grey,
  // 8 black.
  const uint8_t nibbles[] = {0x1F, 0x9C, 0x78};
  window->DrawBitmapRow(2, 6, 4, nibbles);
  const QImage image = window->Widget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  struct Probe {
    int x, y;
    QRgb want;
  };
  const Probe probes[] = {
      {0, 0, 0xFFFF0000}, {1, 0, 0xFF00FF00}, {2, 0, 0xFF0000FF}, {3, 0, 0xFF302010},
      {0, 2, 0xFF000077}, {1, 2, 0xFFFFFFFF}, {2, 2, 0xFF0000FF}, {3, 2, 0xFFFF0000},
      {4, 2, 0xFF777777}, {5, 2, 0xFF000000},
  };
  for (const Probe& p : probes) {
    EXPECT_EQ(image.pixel(p.x, p.y), p.want)
        << p.x << "," << p.y << ": have " << std::hex << image.pixel(p.x, p.y);
  }
  // Rows not drawn show the window's page colour.
  EXPECT_EQ(image.pixel(0, 1), window->BackgroundColour(1).rgb());

  // Our own drawing does not ask the job to draw again.
  QCoreApplication::processEvents();
  EXPECT_TRUE(Drain(*window).empty());

  window->EndPicture();
  EXPECT_FALSE(window->PictureShown());
  EXPECT_EQ(window->Widget()->size(), textSize);
  EXPECT_EQ(window->Widget()->pos(), QPoint(40, 30));
  QCoreApplication::processEvents();
  EXPECT_TRUE(Drain(*window).empty());
}

TEST_F(ConsoleWindowPictureTest, ShownAgainTheWindowAsksForTheRedraw) {
  auto window = Open(ConsoleMode::kMenu);
  window->BeginPicture(100, 80);
  const uint8_t row[300] = {};
  for (int y = 0; y < 80; ++y) window->DrawBitmapRow(y, 100, 24, row);
  QCoreApplication::processEvents();
  EXPECT_TRUE(Drain(*window).empty());
  // Hidden and shown again, as when the user minimises and restores it.
  window->Widget()->hide();
  QCoreApplication::processEvents();
  window->Widget()->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window->Widget()));
  EXPECT_EQ(Drain(*window), std::vector<uint16_t>{'R'});
  // Not while text is shown.
  window->EndPicture();
  window->Widget()->hide();
  QCoreApplication::processEvents();
  window->Widget()->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window->Widget()));
  EXPECT_TRUE(Drain(*window).empty());
}

TEST_F(ConsoleWindowPictureTest, MinimisedWhileTheUserKeepsItSo) {
  auto window = Open(ConsoleMode::kMenu);
  EXPECT_FALSE(window->Minimised());
  window->Widget()->showMinimized();
  EXPECT_TRUE(window->Minimised());
  window->Widget()->showNormal();
  EXPECT_FALSE(window->Minimised());
}

TEST_F(ConsoleWindowPictureTest, PictureWindowStaysOnTheScreen) {
  auto window = Open(ConsoleMode::kMenu);
  const QRect area = window->Widget()->screen()->availableGeometry();
  window->SetPosition(QPoint(area.right() - 100, area.bottom() - 100));
  QCoreApplication::processEvents();
  const QPoint textCorner = window->Widget()->pos();
  window->BeginPicture(300, 200);
  QCoreApplication::processEvents();
  int x = 0, y = 0;
  ASSERT_TRUE(window->WindowPosition(x, y));  // where the text goes back to
  EXPECT_EQ(QPoint(x, y), textCorner);
  const QRect outer = window->Widget()->frameGeometry();
  EXPECT_LE(outer.right(), area.right());
  EXPECT_LE(outer.bottom(), area.bottom());
  EXPECT_EQ(outer.width(),
            302 + (window->Widget()->frameGeometry().width() - window->Widget()->width()));
  window->EndPicture();
  EXPECT_EQ(window->Widget()->pos(), textCorner);
  EXPECT_EQ(window->Position(), textCorner);

  // Larger than the screen: the top-left corner stays on it.
  window->BeginPicture(area.width() + 500, area.height() + 500);
  QCoreApplication::processEvents();
  EXPECT_EQ(window->Widget()->frameGeometry().topLeft(), area.topLeft());
  window->EndPicture();
}

TEST_F(ConsoleWindowTest, FullDisplayShowsThePictureAndTakesKeys) {
  auto window = Open(ConsoleMode::kPrint);
  platform::ScreenPicture picture;
  picture.width = 4;
  picture.height = 3;
  picture.rgb.assign(4 * 3 * 3, 0);
  for (size_t i = 0; i < picture.rgb.size(); i += 3) picture.rgb[i] = 0xFF;  // all red
  const QWidgetList before = QApplication::topLevelWidgets();
  window->FullDisplay().ShowPicture(picture);
  QWidget* full = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (!before.contains(w) && w->isVisible()) full = w;
  }
  ASSERT_NE(full, nullptr);
  EXPECT_TRUE(full->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_TRUE(full->isFullScreen() || full->windowState() & Qt::WindowFullScreen);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(full));
  // The picture fills the screen's middle, scaled.
  const QImage image = full->grab().toImage().convertToFormat(QImage::Format_RGB32);
  EXPECT_EQ(image.pixel(image.width() / 2, image.height() / 2), 0xFFFF0000);

  QTest::keyClick(full, Qt::Key_Escape);
  QTest::mouseClick(full, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(Drain(*window), (std::vector<uint16_t>{27, 13}));

  window->FullDisplay().ShowText();
  QCoreApplication::processEvents();
  for (QWidget* w : QApplication::topLevelWidgets()) {
    EXPECT_FALSE(!before.contains(w) && w->isVisible() && w != window->Widget());
  }
}

}  // namespace
}  // namespace quillet::windowed
