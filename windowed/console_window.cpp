// The console window on Qt widgets: the cell grid painted with the system's fixed-pitch
// font, key and mouse events turned into BIOS key words and click codes in a queue of
// 64, the window menu's exit items, a picture retained inside the window, and the
// frameless full-screen window of the full display.
#include "windowed/console_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QIcon>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "platform/curses_screen.h"
#include "windowed/icons/quillet_16.xpm"
#include "windowed/icons/quillet_2.xpm"
#include "windowed/icons/quillet_256.xpm"

namespace quillet::windowed {

using platform::Cell;
using platform::kScreenColumns;
using platform::kScreenRows;

namespace {

constexpr int kButtonRow = 12;  // print mode: the row of buttons
constexpr uint16_t kEsc = platform::keys::kEsc;
constexpr uint16_t kCtrlB = platform::keys::kCtrlB;
constexpr uint16_t kEnter = platform::keys::kEnter;
constexpr uint16_t kWheelUp = platform::keys::kUp;
constexpr uint16_t kWheelDown = platform::keys::kDown;
// One notch of a mouse wheel, in Qt's eighths of a degree.
constexpr int kWheelNotch = 120;

// Print mode's button row from column 31: the keys it offers, each answered by a click on
// its name.
constexpr std::string_view kButtonText = "Y N Enter Esc Ctrl-B";
constexpr int kButtonColumn = 31;

struct ButtonSpan {
  int first;
  int last;
  uint16_t key;
};
constexpr std::array<ButtonSpan, 5> kButtons{{
    {31, 31, 'Y'},
    {33, 33, 'N'},
    {35, 39, kEnter},
    {41, 43, kEsc},
    {45, 50, kCtrlB},
}};

// Keys without a character: Qt's key and the BIOS scan code they are queued as (times
// 256). Shift-Tab is Tab as on the PC keyboard.
struct ScanKey {
  int qtKey;
  uint8_t scan;
};
constexpr std::array<ScanKey, 13> kScanKeys{{
    {Qt::Key_Tab, 15},
    {Qt::Key_Backtab, 15},
    {Qt::Key_F1, 59},
    {Qt::Key_Home, 71},
    {Qt::Key_Up, 72},
    {Qt::Key_PageUp, 73},
    {Qt::Key_Left, 75},
    {Qt::Key_Right, 77},
    {Qt::Key_End, 79},
    {Qt::Key_Down, 80},
    {Qt::Key_PageDown, 81},
    {Qt::Key_Insert, 82},
    {Qt::Key_Delete, 83},
}};
constexpr uint16_t kCtrlEnd = 0x7500;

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

// The line-drawing characters B3h..DAh as the arms they draw from the cell's centre; this
// window draws them as thin lines in the frame colour, single and double alike.
enum Arm : uint8_t { kUp = 1, kDown = 2, kLeft = 4, kRight = 8 };
constexpr uint8_t kUD = kUp | kDown, kLR = kLeft | kRight;
constexpr std::array<uint8_t, 0xDA - 0xB3 + 1> kLineArms{{
    kUD,
    kUD | kLeft,
    kUD | kLeft,
    kUD | kLeft,  // B3 B4 B5 B6
    kDown | kLeft,
    kDown | kLeft,
    kUD | kLeft,
    kUD,  // B7 B8 B9 BA
    kDown | kLeft,
    kUp | kLeft,
    kUp | kLeft,
    kUp | kLeft,  // BB BC BD BE
    kDown | kLeft,
    kUp | kRight,
    kUp | kLR,
    kDown | kLR,  // BF C0 C1 C2
    kUD | kRight,
    kLR,
    kUD | kLR,
    kUD | kRight,  // C3 C4 C5 C6
    kUD | kRight,
    kUp | kRight,
    kDown | kRight,
    kUp | kLR,  // C7 C8 C9 CA
    kDown | kLR,
    kUD | kRight,
    kLR,
    kUD | kLR,  // CB CC CD CE
    kUp | kLR,
    kUp | kLR,
    kDown | kLR,
    kDown | kLR,  // CF D0 D1 D2
    kUp | kRight,
    kUp | kRight,
    kDown | kRight,
    kDown | kRight,  // D3 D4 D5 D6
    kUD | kLR,
    kUD | kLR,
    kUp | kLeft,
    kDown | kRight,  // D7 D8 D9 DA
}};

bool IsLineCharacter(uint8_t c) {
  return c >= 0xB3 && c <= 0xDA;
}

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

int ClassOf(uint8_t attribute) {
  return attribute < kColourClasses ? attribute : 1;
}

QIcon WindowIcon() {
  QIcon icon;
  icon.addPixmap(QPixmap(kQuilletIcon256));
  icon.addPixmap(QPixmap(kQuilletIcon16));
  icon.addPixmap(QPixmap(kQuilletIcon2));
  return icon;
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

uint16_t ButtonRowKey(int column) {
  for (const ButtonSpan& button : kButtons) {
    if (column >= button.first && column <= button.last) return button.key;
  }
  return 0;
}

// The window itself: paints the grid (or the picture) and hands its events to the owner.
class ConsoleWindow::View : public QWidget {
 public:
  explicit View(ConsoleWindow& owner) : owner_(owner) {
    setWindowTitle(QStringLiteral("Korvath/W"));
    setWindowIcon(WindowIcon());
    setFocusPolicy(Qt::StrongFocus);
    setContextMenuPolicy(Qt::PreventContextMenu);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::ArrowCursor);
    font_ = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // Crisp cells as on a text screen, and exact class colours in every text pixel.
    font_.setStyleStrategy(QFont::NoAntialias);
    font_.setFixedPitch(true);
    repeat_.setSingleShot(true);
    QObject::connect(&repeat_, &QTimer::timeout, [this] { owner_.RepeatTimeout(); });
    menu_ = new QMenu(this);
    if (owner_.mode_ == ConsoleMode::kMenu) {
      QObject::connect(menu_->addAction(QStringLiteral("E&xit")), &QAction::triggered,
                       [this] { owner_.ExitItem(kEsc); });
    } else {
      QObject::connect(menu_->addAction(QStringLiteral("Graceful exit \tEsc")), &QAction::triggered,
                       [this] { owner_.QueueKey(kEsc); });
      QObject::connect(menu_->addAction(QStringLiteral("Immediate exit\tCtrl+B")),
                       &QAction::triggered, [this] { owner_.QueueKey(kCtrlB); });
    }
  }

  const QFont& Font() const { return font_; }
  QTimer& Repeat() { return repeat_; }
  QMenu* Menu() const { return menu_; }
  // Our own moves and resizes expose the window too; those are not the user's.
  bool ownGeometryChange = false;

  // Top of the screen row `row` in the window.
  int RowTop(int row) const {
    const int first = owner_.mode_ == ConsoleMode::kMenu ? 2 : 1;
    return (row - first) * owner_.cellHeight_;
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    QPainter painter(this);
    if (owner_.pictureShown_) {
      painter.fillRect(rect(), owner_.BackgroundColour(1));
      painter.drawImage(QRect(QPoint(0, 0), owner_.picture_.size() / owner_.pictureScale_),
                        owner_.picture_);
      return;
    }
    painter.setFont(font_);
    const int first = owner_.mode_ == ConsoleMode::kMenu ? 2 : 1;
    const int last = owner_.mode_ == ConsoleMode::kMenu ? kScreenRows : kButtonRow;
    for (int row = first; row <= last; ++row) {
      const int top = RowTop(row);
      if (top >= event->rect().bottom() + 1 || top + owner_.cellHeight_ <= event->rect().top()) {
        continue;
      }
      PaintRow(painter, row, top);
    }
  }

  void keyPressEvent(QKeyEvent* event) override {
    owner_.KeyPressed(event->key(), static_cast<int>(event->modifiers()), event->text());
  }
  void keyReleaseEvent(QKeyEvent* event) override { owner_.KeyReleased(event->key()); }
  // Tab is a key of the menu, not a move between widgets.
  bool focusNextPrevChild(bool) override { return false; }

  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton) owner_.LeftPressed(event->position().toPoint());
    if (event->button() == Qt::RightButton) {
      if (owner_.mode_ == ConsoleMode::kMenu) {
        owner_.RightPressed(event->position().toPoint());
      } else {
        owner_.PopUpWindowMenu(event->globalPosition().toPoint());
      }
    }
  }
  void mouseMoveEvent(QMouseEvent*) override { owner_.StopRepeat(); }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton) owner_.StopRepeat();
  }
  // The wheel scrolls as the arrow keys do, a line for each notch.
  void wheelEvent(QWheelEvent* event) override {
    if (owner_.mode_ != ConsoleMode::kMenu) return;
    wheelTurn_ += event->angleDelta().y();
    for (; wheelTurn_ >= kWheelNotch; wheelTurn_ -= kWheelNotch) owner_.QueueKey(kWheelUp);
    for (; wheelTurn_ <= -kWheelNotch; wheelTurn_ += kWheelNotch) owner_.QueueKey(kWheelDown);
  }

  // The close button asks as the exit item does; the window stays until the program
  // ends it.
  void closeEvent(QCloseEvent* event) override {
    event->ignore();
    owner_.ExitItem(kEsc);
  }
  void moveEvent(QMoveEvent*) override { owner_.position_ = pos(); }
  void changeEvent(QEvent* event) override {
    if (event->type() == QEvent::PaletteChange ||
        event->type() == QEvent::ApplicationPaletteChange) {
      owner_.ReadSystemColours();
      update();
    }
    QWidget::changeEvent(event);
  }

  // The window system shows the window again (restored, uncovered): a picture in it is
  // drawn again by the job, which is asked with "R". Our own drawing never comes here.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Expose && watched == windowHandle() && !ownGeometryChange &&
        owner_.pictureShown_ && windowHandle()->isExposed()) {
      owner_.Exposed();
    }
    return false;
  }

 private:
  void PaintRow(QPainter& painter, int row, int top) {
    const int cw = owner_.cellWidth_;
    const int ch = owner_.cellHeight_;
    const int ascent = QFontMetrics(font_).ascent();
    const Cell* cells = &owner_.grid_[static_cast<size_t>((row - 1) * kScreenColumns)];
    int column = 0;
    while (column < kScreenColumns) {
      const Cell cell = cells[column];
      const int colourClass = ClassOf(cell.attribute);
      const QColor text = owner_.TextColour(colourClass);
      const QColor background = owner_.BackgroundColour(colourClass);
      const int left = column * cw;
      if (cell.character < 32 || IsLineCharacter(cell.character)) {
        painter.fillRect(left, top, cw, ch, background);
        if (cell.character < 32) {
          PaintArrow(painter, cell.character, left, top, text);
        } else {
          PaintLines(painter, kLineArms[cell.character - 0xB3], left, top);
        }
        ++column;
        continue;
      }
      // A run of printable cells of one class on one background, each character at its
      // own cell: the font's advance may be a fraction wider or narrower than the cell,
      // and it must not add up along the row.
      int end = column;
      while (end < kScreenColumns && cells[end].character >= 32 &&
             !IsLineCharacter(cells[end].character) &&
             ClassOf(cells[end].attribute) == colourClass) {
        ++end;
      }
      painter.fillRect(left, top, (end - column) * cw, ch, background);
      painter.setPen(text);
      for (int c = column; c < end; ++c) {
        const QChar character(static_cast<char16_t>(platform::Cp437ToUnicode(cells[c].character)));
        if (character != QChar(' ')) painter.drawText(c * cw, top + ascent, QString(character));
      }
      column = end;
    }
  }

  // Characters 24..27 as arrows with a 2-pixel pen: a shaft through the cell's middle and
  // a head of two strokes, half-width 1 and 2, next to the end it points to.
  void PaintArrow(QPainter& painter, uint8_t character, int left, int top, const QColor& colour) {
    if (character < 24 || character > 27) return;
    const int right = left + owner_.cellWidth_;
    const int bottom = top + owner_.cellHeight_;
    const int cx = left + owner_.cellWidth_ / 2;
    const int cy = top + owner_.cellHeight_ / 2;
    painter.setPen(QPen(colour, 2));
    if (character == 24 || character == 25) {
      painter.drawLine(cx, bottom - 3, cx, top + 3);
      for (int i = 1; i <= 2; ++i) {
        const int y = character == 24 ? top + i + 3 : bottom - (i + 3);
        painter.drawLine(cx - i, y, cx + i, y);
      }
    } else {
      painter.drawLine(right - 1, cy, left + 1, cy);
      for (int i = 1; i <= 2; ++i) {
        const int x = character == 26 ? right - (i + 1) : left + i + 1;
        painter.drawLine(x, cy - i, x, cy + i);
      }
    }
  }

  void PaintLines(QPainter& painter, uint8_t arms, int left, int top) {
    const int cx = left + owner_.cellWidth_ / 2;
    const int cy = top + owner_.cellHeight_ / 2;
    const int right = left + owner_.cellWidth_ - 1;
    const int bottom = top + owner_.cellHeight_ - 1;
    painter.setPen(QPen(owner_.frameColour_, 1));
    if (arms & kUp) painter.drawLine(cx, top, cx, cy);
    if (arms & kDown) painter.drawLine(cx, cy, cx, bottom);
    if (arms & kLeft) painter.drawLine(left, cy, cx, cy);
    if (arms & kRight) painter.drawLine(cx, cy, right, cy);
  }

  ConsoleWindow& owner_;
  QFont font_;
  QTimer repeat_;
  int wheelTurn_ = 0;      // what the wheel turned short of a notch
  QMenu* menu_ = nullptr;  // a child: deleted with the window
};

// The full display: the emulated adapter's picture on the whole screen, scaled to fit,
// and the console text written over it (WriteFullDisplayText).
class ConsoleWindow::FullView : public QWidget {
 public:
  static constexpr int kTextCellWidth = 8;
  static constexpr int kTextCellHeight = 16;

  explicit FullView(ConsoleWindow& owner) : owner_(owner), font_(TextFont()) {
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setWindowTitle(QStringLiteral("Korvath/W"));
    setFocusPolicy(Qt::StrongFocus);
    setContextMenuPolicy(Qt::PreventContextMenu);
    setAttribute(Qt::WA_OpaquePaintEvent);
  }

  // A new picture (or the same one drawn further). The text grid follows its size; what
  // is written keeps its cells where they still fit.
  void SetPicture(QImage image) {
    picture_ = std::move(image);
    const int columns = std::max(1, picture_.width() / kTextCellWidth);
    const int rows = std::max(1, picture_.height() / kTextCellHeight);
    if (columns != columns_ || rows != rows_) {
      std::vector<uint8_t> text(static_cast<size_t>(columns * rows), 0);
      for (int r = 0; r < std::min(rows, rows_); ++r) {
        std::copy_n(text_.begin() + r * columns_, std::min(columns, columns_),
                    text.begin() + r * columns);
      }
      text_ = std::move(text);
      columns_ = columns;
      rows_ = rows;
      textRow_ = std::min(textRow_, rows_ - 1);
      textColumn_ = std::min(textColumn_, columns_ - 1);
    }
    textChanged_ = true;
    update();
  }

  void WriteText(std::string_view text) {
    int row = textRow_;
    int column = textColumn_;
    for (const char byte : text) {
      const auto c = static_cast<uint8_t>(byte);
      switch (c) {
        case '\r':
          column = 0;
          break;
        case '\n':
          row = NextRow(row);
          break;
        case '\b':
          if (column > 0) --column;
          break;
        case '\a':
          QApplication::beep();
          break;
        default:
          // NUL is kept as 0, which draws nothing: a blank cell.
          text_[static_cast<size_t>(row * columns_ + column)] = c;
          if (++column == columns_) {
            column = 0;
            row = NextRow(row);
          }
          break;
      }
    }
    textRow_ = row;
    textColumn_ = column;
    textChanged_ = true;
    update();
  }

  void MoveTextCursor(int row, int column) {
    textRow_ = std::clamp(row, 0, rows_ - 1);
    textColumn_ = std::clamp(column, 0, columns_ - 1);
  }
  int TextRow() const { return textRow_; }
  int TextColumn() const { return textColumn_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (picture_.isNull()) return;
    const QSize size = picture_.size().scaled(this->size(), Qt::KeepAspectRatio);
    const QRect target(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
    painter.drawImage(target, picture_);
    if (textChanged_) DrawText();
    // Scaled without smoothing, as the picture is: text pixels stay pure white.
    painter.drawImage(target, textImage_);
  }
  void keyPressEvent(QKeyEvent* event) override {
    owner_.KeyPressed(event->key(), static_cast<int>(event->modifiers()), event->text());
  }
  void keyReleaseEvent(QKeyEvent* event) override { owner_.KeyReleased(event->key()); }
  bool focusNextPrevChild(bool) override { return false; }
  // A click on the picture answers the job's wait as Enter does.
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton) owner_.QueueKey(kEnter);
  }
  void closeEvent(QCloseEvent* event) override { event->ignore(); }

 private:
  // The text's font: the desktop's fixed-pitch font at the largest pixel size whose
  // characters fit the 8 x 16 cell, without smoothing, so that every pixel of a
  // character is the pure text colour.
  static QFont TextFont() {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setStyleStrategy(QFont::NoAntialias);
    font.setFixedPitch(true);
    for (int pixels = kTextCellHeight; pixels > 6; --pixels) {
      font.setPixelSize(pixels);
      const QFontMetrics metrics(font);
      if (metrics.horizontalAdvance(QLatin1Char('M')) <= kTextCellWidth &&
          metrics.height() <= kTextCellHeight) {
        break;
      }
    }
    return font;
  }

  // The row below `row`; at the bottom the text moves up one row instead.
  int NextRow(int row) {
    if (row + 1 < rows_) return row + 1;
    std::copy(text_.begin() + columns_, text_.end(), text_.begin());
    std::fill(text_.end() - columns_, text_.end(), uint8_t{0});
    return row;
  }

  // The text layer at the picture's size: transparent but for the characters, each
  // clipped to its cell (a fallback font's glyph may be wider).
  void DrawText() {
    textChanged_ = false;
    textImage_ = QImage(picture_.size(), QImage::Format_ARGB32_Premultiplied);
    textImage_.fill(Qt::transparent);
    QPainter painter(&textImage_);
    painter.setFont(font_);
    painter.setPen(QColor(0xFF, 0xFF, 0xFF));  // colour 15
    const QFontMetrics metrics(font_);
    const int left =
        std::max(0, (kTextCellWidth - metrics.horizontalAdvance(QLatin1Char('M'))) / 2);
    const int baseline = std::max(0, (kTextCellHeight - metrics.height()) / 2) + metrics.ascent();
    for (int row = 0; row < rows_; ++row) {
      for (int column = 0; column < columns_; ++column) {
        const uint8_t c = text_[static_cast<size_t>(row * columns_ + column)];
        if (c == 0 || c == ' ') continue;
        const QRect cell(column * kTextCellWidth, row * kTextCellHeight, kTextCellWidth,
                         kTextCellHeight);
        painter.setClipRect(cell);
        painter.drawText(cell.left() + left, cell.top() + baseline,
                         QString(QChar(static_cast<char16_t>(platform::Cp437ToUnicode(c)))));
      }
    }
  }

  ConsoleWindow& owner_;
  QFont font_;
  QImage picture_;
  // The text: CP437 bytes, rows_ x columns_, 0 where nothing is written; the cursor.
  std::vector<uint8_t> text_;
  int columns_ = 0;
  int rows_ = 0;
  int textRow_ = 0;
  int textColumn_ = 0;
  QImage textImage_;
  bool textChanged_ = true;
};

class ConsoleWindow::KeyboardAdapter : public platform::Keyboard {
 public:
  explicit KeyboardAdapter(ConsoleWindow& owner) : owner_(owner) {}
  bool KeyWaiting() override { return owner_.KeyWaiting(); }
  uint16_t ReadKey() override { return owner_.ReadKey(); }

 private:
  ConsoleWindow& owner_;
};

class ConsoleWindow::FullDisplayPresenter : public platform::Presenter {
 public:
  explicit FullDisplayPresenter(ConsoleWindow& owner) : owner_(owner) {}
  void ShowPicture(const platform::ScreenPicture& picture) override {
    if (picture.width <= 0 || picture.height <= 0 ||
        picture.rgb.size() < static_cast<size_t>(picture.width) * picture.height * 3) {
      return;
    }
    if (!view_) {
      owner_.StopRepeat();
      view_ = std::make_unique<FullView>(owner_);
      view_->showFullScreen();
      view_->activateWindow();
    }
    view_->SetPicture(QImage(picture.rgb.data(), picture.width, picture.height, picture.width * 3,
                             QImage::Format_RGB888)
                          .copy());
  }
  void ShowText() override { view_.reset(); }
  // The video BIOS's cursor (0-based) places the next text on the picture.
  void MoveCursor(int row, int column) override {
    if (view_) view_->MoveTextCursor(row, column);
  }
  FullView* View() const { return view_.get(); }

 private:
  ConsoleWindow& owner_;
  std::unique_ptr<FullView> view_;
};

ConsoleWindow::ConsoleWindow(ConsoleMode mode, std::optional<QPoint> position)
    : mode_(mode),
      position_(position),
      keyboard_(std::make_unique<KeyboardAdapter>(*this)),
      fullDisplay_(std::make_unique<FullDisplayPresenter>(*this)) {}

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

platform::Presenter& ConsoleWindow::FullDisplay() {
  return *fullDisplay_;
}

bool ConsoleWindow::WriteFullDisplayText(std::string_view text) {
  FullView* view = fullDisplay_->View();
  if (view == nullptr) return false;
  view->WriteText(text);
  return true;
}

int ConsoleWindow::FullDisplayTextRow() const {
  const FullView* view = fullDisplay_->View();
  return view != nullptr ? view->TextRow() : -1;
}

int ConsoleWindow::FullDisplayTextColumn() const {
  const FullView* view = fullDisplay_->View();
  return view != nullptr ? view->TextColumn() : -1;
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
  view_->Repeat().stop();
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

void ConsoleWindow::QueueKey(uint16_t code) {
  if (keyCount_ == kKeyQueueSize) return;
  keys_[static_cast<size_t>((keyFirst_ + keyCount_) % kKeyQueueSize)] = code;
  ++keyCount_;
  if (waiting_ != nullptr) waiting_->quit();
}

uint16_t ConsoleWindow::TakeKey() {
  const uint16_t code = keys_[static_cast<size_t>(keyFirst_)];
  keyFirst_ = (keyFirst_ + 1) % kKeyQueueSize;
  --keyCount_;
  return code;
}

bool ConsoleWindow::KeyWaiting() {
  if (QCoreApplication::instance() != nullptr) QCoreApplication::processEvents();
  return keyCount_ > 0;
}

uint16_t ConsoleWindow::ReadKey() {
  while (keyCount_ == 0) {
    // Nothing can ever come without a window: the reader is told Esc.
    if (!view_ && fullDisplay_->View() == nullptr) return kEsc;
    WaitForInput(-1);
  }
  return TakeKey();
}

void ConsoleWindow::WaitForInput(int milliseconds) {
  if (QCoreApplication::instance() == nullptr) return;
  QCoreApplication::processEvents();
  if (keyCount_ > 0 || milliseconds == 0) return;
  if (milliseconds < 0 && !view_ && fullDisplay_->View() == nullptr) return;
  QEventLoop loop;
  QTimer limit;
  if (milliseconds > 0) {
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    limit.start(milliseconds);
  }
  QEventLoop* outer = waiting_;
  waiting_ = &loop;
  loop.exec();
  waiting_ = outer;
}

void ConsoleWindow::KeyPressed(int key, int modifiers, const QString& text) {
  if (key == Qt::Key_Control) {
    ctrlDown_ = true;
    return;
  }
  const bool ctrl = ctrlDown_ || (modifiers & Qt::ControlModifier) != 0;
  const bool shift = (modifiers & Qt::ShiftModifier) != 0;
  const bool alt = (modifiers & Qt::AltModifier) != 0;
  // The window menu from the keyboard, as a desktop offers it.
  if (key == Qt::Key_Menu || (alt && key == Qt::Key_Space) || (shift && key == Qt::Key_F10)) {
    if (view_) PopUpWindowMenu(view_->mapToGlobal(QPoint(0, 0)));
    return;
  }
  // The keypad's digits (and its decimal key) are characters, never cursor keys.
  if ((modifiers & Qt::KeypadModifier) != 0 &&
      ((key >= Qt::Key_0 && key <= Qt::Key_9) || key == Qt::Key_Period || key == Qt::Key_Comma)) {
    const char16_t c = text.isEmpty() ? static_cast<char16_t>(key) : text[0].unicode();
    if (c > 0 && c < 128) QueueKey(c);
    return;
  }
  for (const ScanKey& entry : kScanKeys) {
    if (entry.qtKey != key) continue;
    if (!ctrl) {
      QueueKey(static_cast<uint16_t>(entry.scan << 8));
    } else if (key == Qt::Key_End) {
      QueueKey(kCtrlEnd);
    }
    return;
  }
  switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      QueueKey(kEnter);
      return;
    case Qt::Key_Escape:
      QueueKey(kEsc);
      return;
    case Qt::Key_Backspace:
      QueueKey(platform::keys::kBackspace);
      return;
    default:
      break;
  }
  // Ctrl with a letter is the control character (Ctrl-B is 2), as a PC keyboard gives it.
  if (ctrl && key >= Qt::Key_A && key <= Qt::Key_Z) {
    QueueKey(static_cast<uint16_t>(key - Qt::Key_A + 1));
    return;
  }
  if (!text.isEmpty()) {
    const char16_t c = text[0].unicode();
    if (c > 0 && c < 128) QueueKey(c);
  }
}

void ConsoleWindow::KeyReleased(int key) {
  if (key == Qt::Key_Control) ctrlDown_ = false;
}

void ConsoleWindow::LeftPressed(QPoint position) {
  const int r = position.y() / cellHeight_;
  const int c = position.x() / cellWidth_;
  if (r < 0 || c < 0 || r >= ShownRows() || c >= kScreenColumns) return;
  if (mode_ == ConsoleMode::kPrint) {
    if (pictureShown_ || holding_) {
      QueueKey(kEnter);
    } else if (r + 1 == kButtonRow) {
      const uint16_t key = ButtonRowKey(c + 1);
      if (key != 0) QueueKey(key);
    }
    return;
  }
  // Rows count from screen row 2, the first one shown.
  lastClick_ = static_cast<uint16_t>(0x8000 + 256 * (r + 2) + (c + 1));
  QueueKey(lastClick_);
  if (view_) view_->Repeat().start(kRepeatFirstMs);
}

void ConsoleWindow::RightPressed(QPoint position) {
  const int r = position.y() / cellHeight_;
  const int c = position.x() / cellWidth_;
  if (mode_ != ConsoleMode::kMenu || r < 0 || c < 0 || r >= ShownRows() || c >= kScreenColumns) {
    return;
  }
  QueueKey(static_cast<uint16_t>(0xC000 + 256 * (r + 2) + (c + 1)));
}

bool ConsoleWindow::StopQueued() const {
  for (int i = 0; i < keyCount_; ++i) {
    if (keys_[static_cast<size_t>((keyFirst_ + i) % kKeyQueueSize)] == kCtrlB) return true;
  }
  return false;
}

void ConsoleWindow::HoldUntilKeyOrClick() {
  holding_ = true;
  while (!KeyWaiting()) WaitForInput(-1);
  TakeKey();
  holding_ = false;
}

bool ConsoleWindow::WindowsCanBeSeen() {
  const QString platform = QGuiApplication::platformName();
  return platform != "offscreen" && platform != "minimal";
}

void ConsoleWindow::StopRepeat() {
  if (view_) view_->Repeat().stop();
}

void ConsoleWindow::RepeatTimeout() {
  if (mode_ != ConsoleMode::kMenu) return;
  QueueKey(lastClick_);
  if (view_) view_->Repeat().start(kRepeatNextMs);
}

void ConsoleWindow::ExitItem(uint16_t printKey) {
  if (mode_ == ConsoleMode::kPrint) {
    QueueKey(printKey);
    return;
  }
  // While the menu runs its jobs the request waits for them: no job is cut off. Otherwise
  // the menu is left as with Esc.
  exitRequested_ = true;
  if (!jobsRunning_) QueueKey(kEsc);
}

void ConsoleWindow::PopUpWindowMenu(QPoint globalPosition) {
  if (view_) view_->Menu()->popup(globalPosition);
}

void ConsoleWindow::Exposed() {
  QueueKey(kRedrawKey);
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
