// The console window on a desktop scaled by 2 (QT_SCALE_FACTOR=2, a 2560 x 1600 screen of
// Qt's offscreen platform): a saved position is the desktop's own pixels and comes back to
// the same place, the window is kept on the screen, and a picture pixel is a pixel of the
// screen, a picture never making the window larger than the screen. The scale is fixed
// when the toolkit starts, so these tests are a program of their own.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "windowed/console_window.h"

namespace quillet::windowed {
namespace {

constexpr int kScreenWidth = 2560;  // the screen's own pixels
constexpr int kScreenHeight = 1600;

QApplication& ScaledApplication() {
  static QApplication* application = [] {
    const std::string config = std::string(::testing::TempDir()) + "/quillet_scaled_screen.json";
    std::ofstream(config) << "{\"screens\": [{\"name\": \"scaled\", \"x\": 0, \"y\": 0, "
                          << "\"width\": " << kScreenWidth << ", \"height\": " << kScreenHeight
                          << ", \"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1}]}";
    qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).c_str());
    qputenv("QT_SCALE_FACTOR", "2");
    static int argc = 1;
    static char name[] = "windowed_scaled_tests";
    static char* argv[] = {name, nullptr};
    return new QApplication(argc, argv);
  }();
  return *application;
}

class ScaledDesktop : public ::testing::Test {
 protected:
  void SetUp() override {
    ScaledApplication();
    screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    ASSERT_EQ(screen->devicePixelRatio(), 2.0);
    ASSERT_EQ(screen->geometry().size(), QSize(kScreenWidth / 2, kScreenHeight / 2));
  }
  QScreen* screen = nullptr;
};

TEST_F(ScaledDesktop, SavedPositionsComeBackInTheDesktopsPixelsAndOnTheScreen) {
  struct Case {
    const char* name;
    QPoint saved;          // desktop pixels, as the configuration keeps them
    QPoint wantCorner;     // the toolkit's units; (-1, -1): anywhere on the screen
    QPoint wantSavedBack;  // desktop pixels; (-1, -1): not checked
  };
  const Case cases[] = {
      {"inside the screen", {800, 600}, {400, 300}, {800, 600}},
      {"an odd pixel", {1001, 333}, {501, 167}, {-1, -1}},
      {"beyond the screen's right and bottom edges", {5000, 3000}, {-1, -1}, {-1, -1}},
      {"right of the screen, below its top", {kScreenWidth - 20, 100}, {-1, 50}, {-1, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ConsoleWindow window(ConsoleMode::kMenu);
    window.PlaceWindow(c.saved.x(), c.saved.y());
    window.Begin();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.Widget()));
    const QRect outer = window.Widget()->frameGeometry();
    EXPECT_TRUE(screen->availableGeometry().contains(outer))
        << outer.x() << "," << outer.y() << " " << outer.width() << "x" << outer.height();
    if (c.wantCorner.x() >= 0) {
      EXPECT_EQ(window.Widget()->pos().x(), c.wantCorner.x());
    }
    if (c.wantCorner.y() >= 0) {
      EXPECT_EQ(window.Widget()->pos().y(), c.wantCorner.y());
    }
    int x = -1;
    int y = -1;
    ASSERT_TRUE(window.WindowPosition(x, y));
    if (c.wantSavedBack.x() >= 0) {
      EXPECT_EQ(QPoint(x, y), c.wantSavedBack);
    }
    // Whatever was saved, what is saved now brings the window back where it stands.
    ConsoleWindow again(ConsoleMode::kMenu);
    again.PlaceWindow(x, y);
    again.Begin();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(again.Widget()));
    EXPECT_EQ(again.Widget()->pos(), window.Widget()->pos());
    again.End();
    window.End();
  }

  // Moved by the user to (150, 80) in the toolkit's units: saved as (300, 160).
  ConsoleWindow window(ConsoleMode::kMenu, QPoint(40, 30));
  window.Begin();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.Widget()));
  window.Widget()->move(150, 80);
  QCoreApplication::processEvents();
  int x = -1;
  int y = -1;
  ASSERT_TRUE(window.WindowPosition(x, y));
  EXPECT_EQ(QPoint(x, y), QPoint(300, 160));
  window.End();
}

TEST_F(ScaledDesktop, APicturePixelIsAScreenPixelAndThePictureWindowStaysOnTheScreen) {
  const QRect area = screen->availableGeometry();
  struct Case {
    const char* name;
    int width, height;  // the picture model's pixels
    bool pixelForPixel;
  };
  const Case cases[] = {
      {"1280 x 1024", 1280, 1024, true},
      {"640 x 480", 640, 480, true},
      {"taller than the screen", 1600, 2400, false},
      {"wider than the screen", 4000, 600, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ConsoleWindow window(ConsoleMode::kMenu, QPoint(600, 400));
    window.Begin();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.Widget()));
    window.BeginPicture(c.width, c.height);
    QCoreApplication::processEvents();
    const QRect outer = window.Widget()->frameGeometry();
    EXPECT_TRUE(area.contains(outer))
        << outer.x() << "," << outer.y() << " " << outer.width() << "x" << outer.height();
    if (c.pixelForPixel) {
      // The client area holds the picture (and the border of 2 x 1 pixels) in screen
      // pixels: half as many of the toolkit's units.
      EXPECT_EQ(window.Widget()->size(), QSize((c.width + 3) / 2, (c.height + 2) / 2));
      // Stripes of one pixel each: red, green, red, green... in row 10; a screen pixel
      // of the window's own picture shows each of them.
      std::vector<uint8_t> row(static_cast<size_t>(c.width) * 3, 0);
      for (int x = 0; x < c.width; ++x)
        row[static_cast<size_t>(x) * 3 + (x % 2 == 0 ? 2 : 1)] = 0xFF;
      window.DrawBitmapRow(10, c.width, 24, row);
      const QImage image = window.Widget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
      ASSERT_EQ(image.width(), window.Widget()->width() * 2);
      for (int x : {0, 1, 2, 101, 700 % c.width}) {
        EXPECT_EQ(image.pixel(x, 10), x % 2 == 0 ? 0xFFFF0000u : 0xFF00FF00u) << x;
      }
    }
    window.EndPicture();
    window.End();
  }
}

}  // namespace
}  // namespace quillet::windowed
