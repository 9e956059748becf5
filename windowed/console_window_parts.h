// The console window's parts as its source files share them: the constants of its rows
// and keys, the window itself (the cell view), the keyboard the engine reads and the full
// display's presenter. Only the console window's own files include this.
#pragma once

#include <QCloseEvent>
#include <QEvent>
#include <QFont>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>
#include <cstdint>
#include <memory>

#include "windowed/console_window.h"

namespace quillet::windowed {

inline constexpr int kButtonRow = 12;  // print mode: the row of buttons
inline constexpr uint16_t kEsc = platform::keys::kEsc;
inline constexpr uint16_t kCtrlB = platform::keys::kCtrlB;
inline constexpr uint16_t kEnter = platform::keys::kEnter;
inline constexpr uint16_t kWheelUp = platform::keys::kUp;
inline constexpr uint16_t kWheelDown = platform::keys::kDown;
// One notch of a mouse wheel, in Qt's eighths of a degree.
inline constexpr int kWheelNotch = 120;

// A cell's colour class: its attribute, anything above 5 reading as class 1.
inline int ClassOf(uint8_t attribute) {
  return attribute < kColourClasses ? attribute : 1;
}

// The held button's repeat on the toolkit's own timer.
std::unique_ptr<RepeatTimer> MakeToolkitRepeatTimer(ConsoleWindow& window);

// The window itself: paints the grid (or the picture) and hands its events to the owner.
class ConsoleWindow::View : public QWidget {
 public:
  explicit View(ConsoleWindow& owner);

  const QFont& Font() const { return font_; }
  QMenu* Menu() const { return menu_; }
  // Our own moves and resizes expose the window too; those are not the user's.
  bool ownGeometryChange = false;

  // Top of the screen row `row` in the window.
  int RowTop(int row) const {
    const int first = owner_.mode_ == ConsoleMode::kMenu ? 2 : 1;
    return (row - first) * owner_.cellHeight_;
  }

 protected:
  void paintEvent(QPaintEvent* event) override;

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
  // One screen row: runs of printable cells in their class colours, each character at
  // its own cell; arrows and line characters drawn.
  void PaintRow(QPainter& painter, int row, int top);
  // Characters 24..27 as arrows with a 2-pixel pen: a shaft through the cell's middle and
  // a head of two strokes, half-width 1 and 2, next to the end it points to.
  void PaintArrow(QPainter& painter, uint8_t character, int left, int top, const QColor& colour);
  // A line-drawing character as thin lines from the cell's centre in the frame colour.
  void PaintLines(QPainter& painter, uint8_t arms, int left, int top);

  ConsoleWindow& owner_;
  QFont font_;
  int wheelTurn_ = 0;      // what the wheel turned short of a notch
  QMenu* menu_ = nullptr;  // a child: deleted with the window
};

class ConsoleWindow::KeyboardAdapter : public platform::Keyboard {
 public:
  explicit KeyboardAdapter(ConsoleWindow& owner) : owner_(owner) {}
  bool KeyWaiting() override { return owner_.KeyWaiting(); }
  uint16_t ReadKey() override { return owner_.ReadKey(); }

 private:
  ConsoleWindow& owner_;
};

// Shows the full display (FullView, the full display's own part) while the emulated
// adapter's picture is up.
class ConsoleWindow::FullDisplayPresenter : public platform::Presenter {
 public:
  explicit FullDisplayPresenter(ConsoleWindow& owner);
  ~FullDisplayPresenter() override;
  void ShowPicture(const platform::ScreenPicture& picture) override;
  void ShowText() override;
  // The video BIOS's cursor (0-based) places the next text on the picture.
  void MoveCursor(int row, int column) override;
  FullView* View() const { return view_.get(); }

 private:
  ConsoleWindow& owner_;
  std::unique_ptr<FullView> view_;
};

}  // namespace quillet::windowed
