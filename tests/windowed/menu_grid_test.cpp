// The menu's grid in the console window as a user meets it: a blank cell, clicked, shows
// the selection as plainly as any other cell, Enter there leaves everything as it was, and
// the menu goes on answering keys, under a light and a dark desktop.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "menu/menu_loop.h"
#include "tests/windowed/desktop_colours.h"
#include "tests/windowed/windowed_machine.h"
#include "windowed/console_window.h"

namespace quillet::windowed {
namespace {

// The colour classes the menu gives the grid and the selected cell.
constexpr uint8_t kGridClass = 0;
constexpr uint8_t kSelectedClass = 2;

// Steps taken in order while the menu waits for keys, each once its condition holds
// (a timer looks every 20 ms); past the time limit the menu is left with eXit.
class Steps {
 public:
  struct Step {
    std::function<bool()> ready;
    std::function<void()> act;
  };
  explicit Steps(ConsoleWindow& window, std::vector<Step> steps)
      : window_(window), steps_(std::move(steps)) {
    timer_.setInterval(20);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
    timer_.start();
  }
  size_t done() const { return next_; }

 private:
  void Tick() {
    if (++ticks_ > 250 || next_ == steps_.size()) {
      timer_.stop();
      window_.QueueKey('x');
      return;
    }
    if (window_.Widget() == nullptr || !steps_[next_].ready()) return;
    steps_[next_++].act();
  }
  ConsoleWindow& window_;
  std::vector<Step> steps_;
  size_t next_ = 0;
  int ticks_ = 0;
  QTimer timer_;
};

TEST(MenuGrid, ABlankCellShowsItsSelectionAndTheMenuGoesOn) {
  QApplication& application = testing::TestApplication();
  const QPalette saved = QApplication::palette();
  const std::pair<const char*, QPalette> desktops[] = {{"light", testing::LightPalette()},
                                                       {"dark", testing::DarkPalette()}};
  for (const auto& [name, palette] : desktops) {
    SCOPED_TRACE(name);
    application.setPalette(palette);
    QCoreApplication::processEvents();
    testing::WindowedMenuMachine windowed;
    ConsoleWindow& window = windowed.window;
    // A screen cell's middle in the window (whose first row is screen row 2).
    auto centre = [&](int row, int column) {
      return QPoint((column - 1) * window.CellWidth() + window.CellWidth() / 2,
                    (row - 2) * window.CellHeight() + window.CellHeight() / 2);
    };
    auto cellsOf = [&](int row, int first, int count, uint8_t colourClass) {
      for (int column = first; column < first + count; ++column) {
        if (window.CellAt(row, column).attribute != colourClass) return false;
      }
      return true;
    };
    auto lowerArea = [&] {
      std::string text;
      for (int row = 10; row <= 24; ++row) {
        for (int column = 1; column <= 80; ++column) {
          text += static_cast<char>(window.CellAt(row, column).character);
        }
      }
      return text;
    };
    const std::string blankLowerArea(15 * 80, ' ');

    // The blank cell under "menu configuration" (screen row 8, columns 1 to 19).
    double barAgainstGrid = 0;
    double barAgainstOldCell = 0;
    bool oldCellLetGo = false;
    std::string afterClick;
    std::string afterEnter;
    bool selectionKept = false;
    std::string afterUp;
    Steps steps(
        window,
        {{[] { return true; },
          [&] { QTest::mouseClick(window.Widget(), Qt::LeftButton, {}, centre(8, 5)); }},
         {[&] { return cellsOf(8, 1, 19, kSelectedClass); },
          [&] {
            const QImage image =
                window.Widget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
            auto shown = [&](int row, int column) {
              const QPoint at = centre(row, column);
              return QColor(image.pixel(at.x(), at.y()));
            };
            barAgainstGrid = testing::Contrast(shown(8, 10), shown(8, 22));
            // "gif file", selected before, is a grid cell again.
            oldCellLetGo = cellsOf(3, 27, 13, kGridClass);
            barAgainstOldCell = testing::Contrast(shown(8, 10), shown(3, 38));
            afterClick = lowerArea();
            QTest::keyClick(window.Widget(), Qt::Key_Return);
          }},
         // Once Enter has been read: nothing opened, the selection where it was.
         {[&] { return window.QueuedKeys() == 0; },
          [&] {
            afterEnter = lowerArea();
            selectionKept = cellsOf(8, 1, 19, kSelectedClass);
            QTest::keyClick(window.Widget(), Qt::Key_Up);
          }},
         // Up: "menu configuration", whose list the lower area shows.
         {[&] { return cellsOf(7, 1, 19, kSelectedClass) && cellsOf(8, 1, 19, kGridClass); },
          [&] { afterUp = lowerArea(); }}});
    const menu::JobRunner noJob = [](const platform::Platform&, std::string_view,
                                     uint16_t& result) { return result = 0; };
    EXPECT_EQ(menu::RunMenu(windowed.services, window, windowed.block, noJob), 0);
    EXPECT_EQ(steps.done(), 4u);
    EXPECT_GE(barAgainstGrid, 3.0);
    EXPECT_GE(barAgainstOldCell, 3.0);
    EXPECT_TRUE(oldCellLetGo);
    EXPECT_EQ(afterClick, blankLowerArea);
    EXPECT_EQ(afterEnter, blankLowerArea);
    EXPECT_TRUE(selectionKept);
    EXPECT_NE(afterUp.find("title:"), std::string::npos) << afterUp;
  }
  application.setPalette(saved);
  QCoreApplication::processEvents();
}

}  // namespace
}  // namespace quillet::windowed
