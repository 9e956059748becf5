// The console window's cell view: the window widget, which paints the grid of cells in
// the class colours with the desktop's fixed-pitch font (each character at its own cell,
// arrows and line characters drawn) or the picture shown in it, and hands its events to
// the window.
#include <QAction>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QIcon>
#include <QPixmap>
#include <array>

#include "platform/curses_screen.h"
#include "windowed/console_window_parts.h"
#include "windowed/icons/quillet_16.xpm"
#include "windowed/icons/quillet_2.xpm"
#include "windowed/icons/quillet_256.xpm"

namespace quillet::windowed {

using platform::Cell;
using platform::kScreenColumns;
using platform::kScreenRows;

namespace {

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

QIcon WindowIcon() {
  QIcon icon;
  icon.addPixmap(QPixmap(kQuilletIcon256));
  icon.addPixmap(QPixmap(kQuilletIcon16));
  icon.addPixmap(QPixmap(kQuilletIcon2));
  return icon;
}

}  // namespace

ConsoleWindow::View::View(ConsoleWindow& owner) : owner_(owner) {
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

void ConsoleWindow::View::paintEvent(QPaintEvent* event) {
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
void ConsoleWindow::View::PaintRow(QPainter& painter, int row, int top) {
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
           !IsLineCharacter(cells[end].character) && ClassOf(cells[end].attribute) == colourClass) {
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

void ConsoleWindow::View::PaintArrow(QPainter& painter, uint8_t character, int left, int top,
                                     const QColor& colour) {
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

void ConsoleWindow::View::PaintLines(QPainter& painter, uint8_t arms, int left, int top) {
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

}  // namespace quillet::windowed
