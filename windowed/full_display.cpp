// The console window's full display: the emulated adapter's picture on a frameless
// full-screen window, scaled to fit, with the engine's console text written over it as the
// video BIOS's teletype writes it in a graphics mode.
#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QImage>
#include <algorithm>
#include <string_view>
#include <vector>

#include "platform/curses_screen.h"
#include "windowed/console_window_parts.h"

namespace quillet::windowed {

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

ConsoleWindow::FullDisplayPresenter::FullDisplayPresenter(ConsoleWindow& owner) : owner_(owner) {}

ConsoleWindow::FullDisplayPresenter::~FullDisplayPresenter() = default;

void ConsoleWindow::FullDisplayPresenter::ShowPicture(const platform::ScreenPicture& picture) {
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

void ConsoleWindow::FullDisplayPresenter::ShowText() {
  view_.reset();
}

void ConsoleWindow::FullDisplayPresenter::MoveCursor(int row, int column) {
  if (view_) view_->MoveTextCursor(row, column);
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

}  // namespace quillet::windowed
