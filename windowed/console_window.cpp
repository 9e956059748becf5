// The console window on Qt widgets: the window made and taken down, the cell grid it keeps,
// the desktop's colours by class, its place on the screen, and a picture retained inside
// it. Its other parts: the cell view (console_window_view.cpp), keys and clicks
// (console_window_input.cpp) and the full display (full_display.cpp).
#include "windowed/console_window.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <string_view>

#include "windowed/console_window_parts.h"

namespace quillet::windowed {

using platform::Cell;
using platform::kScreenColumns;
using platform::kScreenRows;

namespace {

// Print mode's button row from column 31: the keys it offers, each answered by a click on
// its name.
constexpr std::string_view kButtonText = "Y N Enter Esc Ctrl-B";
constexpr int kButtonColumn = 31;

// The 16 colours of a 4-bit picture row: dark colours with components 77h, bright ones
// with FFh; 0 and 8 are black.
constexpr std::array<QRgb, 16> kFourBitColours{{
    0xFF000000,
    0xFF000077,
    0xFF007700,
    0xFF007777,
    0xFF770000,
    0xFF770077,
    0xFF777700,
    0xFF777777,
    0xFF000000,
    0xFF0000FF,
    0xFF00FF00,
    0xFF00FFFF,
    0xFFFF0000,
    0xFFFF00FF,
    0xFFFFFF00,
    0xFFFFFFFF,
}};

// Colours whose components differ by less than 48 in all are hard to tell apart.
bool CloseColours(const QColor& a, const QColor& b) {
  return std::abs(a.red() - b.red()) < 48 && std::abs(a.green() - b.green()) < 48 &&
         std::abs(a.blue() - b.blue()) < 48;
}

// Contrast of two colours as the accessibility guidelines measure it: relative luminances
// of the linear RGB components, (lighter + 0.05) / (darker + 0.05), from 1 to 21.
double Luminance(const QColor& colour) {
  auto linear = [](double c) {
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) +
         0.0722 * linear(colour.blueF());
}

double Contrast(const QColor& a, const QColor& b) {
  const double la = Luminance(a);
  const double lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// What a marked cell (the selection, the current line, the field cursor) needs against the
// cells around it to be seen at a glance.
constexpr double kMarkContrast = 3.0;

// Of black and white, the one that reads better on `background`.
QColor ReadableOn(const QColor& background) {
  return Contrast(background, Qt::black) >= Contrast(background, Qt::white) ? QColor(Qt::black)
                                                                            : QColor(Qt::white);
}

}  // namespace

QColor ColourNumberToRgb(int number) {
  const int full = (number & 8) != 0 ? 255 : 128;
  int red = (number & 4) != 0 ? full : 0;
  int green = (number & 2) != 0 ? full : 0;
  int blue = (number & 1) != 0 ? full : 0;
  if ((number & 7) == 0 && (number & 8) != 0) red = green = blue = 0x80;
  if ((number & 16) != 0) {
    for (int* component : {&red, &green, &blue}) {
      if (*component != 0) *component -= 63;
    }
  }
  return QColor(red, green, blue);
}

ConsoleWindow::ConsoleWindow(ConsoleMode mode, std::optional<QPoint> position)
    : mode_(mode),
      position_(position),
      keyboard_(std::make_unique<KeyboardAdapter>(*this)),
      fullDisplay_(std::make_unique<FullDisplayPresenter>(*this)),
      ownRepeat_(MakeToolkitRepeatTimer(*this)),
      repeat_(ownRepeat_.get()) {}

ConsoleWindow::~ConsoleWindow() {
  End();
}

QWidget* ConsoleWindow::Widget() const {
  return view_.get();
}

QMenu* ConsoleWindow::WindowMenu() const {
  return view_ ? view_->Menu() : nullptr;
}

platform::Keyboard& ConsoleWindow::Keyboard() {
  return *keyboard_;
}

namespace {

// The desktop's pixels to one of the toolkit's units.
double DesktopScale() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen != nullptr ? std::max(screen->devicePixelRatio(), 1.0) : 1.0;
}

// Where a window of `size` goes so that it lies on a screen: on the screen that holds its
// corner (the primary one when none does), moved in as far as needed.
QPoint KeptOnScreen(QPoint corner, QSize size) {
  const QScreen* screen = QGuiApplication::screenAt(corner);
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return corner;
  const QRect area = screen->availableGeometry();
  corner.setX(std::max(area.left(), std::min(corner.x(), area.right() + 1 - size.width())));
  corner.setY(std::max(area.top(), std::min(corner.y(), area.bottom() + 1 - size.height())));
  return corner;
}

}  // namespace

void ConsoleWindow::PlaceWindow(int x, int y) {
  const double scale = DesktopScale();
  SetPosition(
      QPoint(static_cast<int>(std::lround(x / scale)), static_cast<int>(std::lround(y / scale))));
}

void ConsoleWindow::SetPosition(std::optional<QPoint> position) {
  position_ = position;
  if (view_ && position) view_->move(*position);
}

void ConsoleWindow::Begin() {
  if (view_) return;
  // A fresh window: blank cells of class 1, the buttons in print mode, no rules, the
  // cursor home, no keys, no repeat.
  grid_.fill(Cell{' ', 1});
  if (mode_ == ConsoleMode::kPrint) {
    for (size_t i = 0; i < kButtonText.size(); ++i) {
      const auto c = static_cast<uint8_t>(kButtonText[i]);
      grid_[(kButtonRow - 1) * kScreenColumns + kButtonColumn - 1 + i] =
          Cell{c, static_cast<uint8_t>(c == ' ' ? 1 : 2)};
    }
  }
  cursorRow_ = 1;
  cursorColumn_ = 1;
  keyFirst_ = 0;
  keyCount_ = 0;
  ctrlDown_ = false;
  pictureShown_ = false;
  picture_ = QImage();
  textPosition_.reset();
  ReadSystemColours();

  view_ = std::make_unique<View>(*this);
  MeasureFont();
  view_->setFixedSize(TextSize());
  if (position_) view_->move(KeptOnScreen(*position_, TextSize()));
  view_->show();
  // Shown, the window has its frame: the whole of it goes on the screen.
  if (position_) view_->move(KeptOnScreen(view_->pos(), view_->frameGeometry().size()));
  view_->windowHandle()->installEventFilter(view_.get());
  view_->activateWindow();
  view_->setFocus();
}

void ConsoleWindow::End() {
  fullDisplay_->ShowText();
  if (!view_) return;
  repeat_->Stop();
  view_.reset();
  pictureShown_ = false;
  picture_ = QImage();
}

void ConsoleWindow::MeasureFont() {
  // The cell is as wide as the widest character the window draws as text (the font's
  // own maximum counts glyphs from far outside the PC's set, several times as wide) and
  // as high as the font's line.
  const QFontMetrics metrics(view_->Font());
  int width = 1;
  for (char16_t c = 32; c < 127; ++c) width = std::max(width, metrics.horizontalAdvance(QChar(c)));
  cellWidth_ = width;
  cellHeight_ = std::max(1, metrics.height() + metrics.leading());
}

QSize ConsoleWindow::TextSize() const {
  return QSize(kScreenColumns * cellWidth_, ShownRows() * cellHeight_);
}

// The desktop's colours by class. The roles standing in for the desktop's system colours:
//   menu text / menu         the menu palette's WindowText / Window
//   window text / window     Text / Base (the colours of a document's page)
//   button text / button     ButtonText / Button
//   highlighted text         HighlightedText; highlight: Highlight
//   application workspace    Dark (what a multi-document area is filled with)
//   window frame             Text
void ConsoleWindow::ReadSystemColours() {
  const QPalette palette = QApplication::palette();
  const QPalette menu = QApplication::palette("QMenu");
  const QColor menuText = menu.color(QPalette::Active, QPalette::WindowText);
  const QColor menuBackground = menu.color(QPalette::Active, QPalette::Window);
  const QColor windowText = palette.color(QPalette::Active, QPalette::Text);
  const QColor window = palette.color(QPalette::Active, QPalette::Base);
  const QColor highlightedText = palette.color(QPalette::Active, QPalette::HighlightedText);
  const QColor highlight = palette.color(QPalette::Active, QPalette::Highlight);
  systemText_ = {
      menuText,        windowText,      palette.color(QPalette::Active, QPalette::ButtonText),
      highlightedText, highlightedText, windowText};
  systemBackground_ = {menuBackground, window, palette.color(QPalette::Active, QPalette::Button),
                       menuBackground, window, palette.color(QPalette::Active, QPalette::Dark)};
  // A highlight that would not show on its background gets the highlight colour behind it.
  // Desktop schemes rarely make the two exactly equal (white on a near-white menu), so
  // colours a few steps apart count as equal too.
  for (int c : {3, 4}) {
    if (CloseColours(systemText_[c], systemBackground_[c])) systemBackground_[c] = highlight;
  }
  // The marks must stand out from their neighbours whatever the scheme: the cursor class
  // among the top and bottom text, the top highlight in the grid, the bottom highlight in
  // a list. A background too close to its neighbours' becomes the highlight colour, or,
  // where that is too close as well, the neighbours' text colour (reverse video); its
  // text is then whichever reads on it.
  const auto standOut = [&](int mark, std::initializer_list<int> neighbours) {
    const auto apart = [&](const QColor& background) {
      for (int n : neighbours) {
        if (Contrast(background, systemBackground_[n]) < kMarkContrast) return false;
      }
      return true;
    };
    if (apart(systemBackground_[mark])) return;
    const QColor reverse = systemText_[*neighbours.begin()];
    systemBackground_[mark] = apart(highlight) ? highlight : reverse;
    systemText_[mark] = Contrast(highlightedText, systemBackground_[mark]) >= kMarkContrast
                            ? highlightedText
                            : ReadableOn(systemBackground_[mark]);
  };
  standOut(2, {1, 0});
  standOut(3, {0});
  standOut(4, {1});
  frameColour_ = windowText;
}

void ConsoleWindow::SetClassColours(int colourClass, std::optional<QColor> text,
                                    std::optional<QColor> background) {
  if (colourClass < 0 || colourClass >= kColourClasses) return;
  text_[colourClass] = text;
  background_[colourClass] = background;
  if (view_) view_->update();
}

void ConsoleWindow::SetClassColours(int colourClass, std::optional<int> textNumber,
                                    std::optional<int> backgroundNumber) {
  std::optional<QColor> text;
  std::optional<QColor> background;
  if (textNumber) text = ColourNumberToRgb(*textNumber);
  if (backgroundNumber) background = ColourNumberToRgb(*backgroundNumber);
  SetClassColours(colourClass, text, background);
}

bool ConsoleWindow::WindowPosition(int& x, int& y) {
  const std::optional<QPoint> where = textPosition_ ? textPosition_ : position_;
  if (!where) return false;
  const double scale = DesktopScale();
  x = static_cast<int>(std::lround(where->x() * scale));
  y = static_cast<int>(std::lround(where->y() * scale));
  return true;
}

QColor ConsoleWindow::TextColour(int colourClass) const {
  colourClass = std::clamp(colourClass, 0, kColourClasses - 1);
  return text_[colourClass] ? *text_[colourClass] : systemText_[colourClass];
}

QColor ConsoleWindow::BackgroundColour(int colourClass) const {
  colourClass = std::clamp(colourClass, 0, kColourClasses - 1);
  return background_[colourClass] ? *background_[colourClass] : systemBackground_[colourClass];
}

void ConsoleWindow::Show(int row, int column, std::span<const Cell> cells) {
  if (row < 1 || row > kScreenRows || column < 1 || column > kScreenColumns) return;
  if (mode_ == ConsoleMode::kPrint && row == kButtonRow) return;
  const int count = std::min(static_cast<int>(cells.size()), kScreenColumns - column + 1);
  std::copy_n(cells.begin(), count, grid_.begin() + (row - 1) * kScreenColumns + (column - 1));
  UpdateCells(row, column, count);
}

void ConsoleWindow::UpdateCells(int row, int column, int count) {
  if (!view_ || pictureShown_ || count <= 0) return;
  const int first = mode_ == ConsoleMode::kMenu ? 2 : 1;
  if (row < first || row - first >= ShownRows()) return;
  view_->update((column - 1) * cellWidth_, view_->RowTop(row), count * cellWidth_, cellHeight_);
}

void ConsoleWindow::MoveCursor(int row, int column) {
  // A job's lines count from the first row the menu shows, screen row 2.
  cursorRow_ = mode_ == ConsoleMode::kPrint ? row - 1 : row;
  cursorColumn_ = column;
}

bool ConsoleWindow::Minimised() {
  if (QCoreApplication::instance() != nullptr) QCoreApplication::processEvents();
  return view_ && view_->isMinimized();
}

void ConsoleWindow::BeginPicture(int width, int height) {
  if (!view_ || width <= 0 || height <= 0) return;
  const QSize pixels(width + 2, height + 1);
  pictureShown_ = true;
  if (picture_.size() == pixels) return;  // the same picture drawn again
  if (!textPosition_) textPosition_ = view_->pos();
  picture_ = QImage(pixels, QImage::Format_RGB32);
  picture_.fill(BackgroundColour(1));

  // A picture pixel is a pixel of the desktop; a picture larger than the screen is shown
  // smaller, so that the window never outgrows the screen. The frame around the client
  // area keeps its size; the whole window stays on the screen.
  const QSize frame = view_->frameGeometry().size() - view_->size();
  pictureScale_ = DesktopScale();
  if (const QScreen* screen = view_->screen()) {
    const QSize room = screen->availableGeometry().size() - frame;
    if (room.width() > 0 && room.height() > 0) {
      pictureScale_ = std::max({pictureScale_, static_cast<double>(pixels.width()) / room.width(),
                                static_cast<double>(pixels.height()) / room.height()});
    }
  }
  const QSize client(static_cast<int>(std::ceil(pixels.width() / pictureScale_)),
                     static_cast<int>(std::ceil(pixels.height() / pictureScale_)));
  const QPoint corner = KeptOnScreen(view_->pos(), client + frame);
  view_->ownGeometryChange = true;
  view_->setFixedSize(client);
  view_->move(corner);
  view_->update();
  QCoreApplication::processEvents();
  view_->ownGeometryChange = false;
}

void ConsoleWindow::DrawBitmapRow(int row, int width, int bitsPerPixel,
                                  std::span<const uint8_t> pixels) {
  if (!view_) return;
  pictureShown_ = true;
  if (picture_.isNull() || row < 0 || row >= picture_.height()) return;
  int count = std::min(width, picture_.width());
  auto* line = reinterpret_cast<QRgb*>(picture_.scanLine(row));
  if (bitsPerPixel == 24) {
    count = std::min(count, static_cast<int>(pixels.size() / 3));
    const uint8_t* p = pixels.data();
    for (int x = 0; x < count; ++x, p += 3) line[x] = qRgb(p[2], p[1], p[0]);
  } else if (bitsPerPixel == 4) {
    count = std::min(count, static_cast<int>(pixels.size() * 2));
    for (int x = 0; x < count; ++x) {
      const uint8_t byte = pixels[static_cast<size_t>(x / 2)];
      line[x] = kFourBitColours[(x & 1) != 0 ? byte & 15 : byte >> 4];
    }
  } else {
    return;
  }
  const int top = static_cast<int>(row / pictureScale_);
  view_->update(0, top, static_cast<int>(std::ceil(count / pictureScale_)) + 1, 2);
}

void ConsoleWindow::EndPicture() {
  if (!view_) return;
  pictureShown_ = false;
  picture_ = QImage();
  view_->ownGeometryChange = true;
  view_->setFixedSize(TextSize());
  if (textPosition_) view_->move(*textPosition_);
  textPosition_.reset();
  view_->update();
  QCoreApplication::processEvents();
  view_->ownGeometryChange = false;
}

}  // namespace quillet::windowed
