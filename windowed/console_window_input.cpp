// The console window's keys and clicks: key presses turned into BIOS key words, left and
// right clicks into click codes (the held left button repeating), print mode's button row,
// the window menu's exit items, all into a queue of 64 codes that the menu and the engine
// read.
#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QTimer>
#include <array>
#include <string_view>

#include "windowed/console_window_parts.h"

namespace quillet::windowed {

using platform::kScreenColumns;

namespace {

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

// The repeat on a single-shot timer of the toolkit's, made when first started (the window
// may be made before the application).
class ToolkitRepeatTimer : public RepeatTimer {
 public:
  explicit ToolkitRepeatTimer(ConsoleWindow& window) : window_(window) {}
  void Start(int milliseconds) override {
    if (!timer_) {
      timer_ = std::make_unique<QTimer>();
      timer_->setSingleShot(true);
      QObject::connect(timer_.get(), &QTimer::timeout, [this] { window_.RepeatDue(); });
    }
    timer_->start(milliseconds);
  }
  void Stop() override {
    if (timer_) timer_->stop();
  }

 private:
  ConsoleWindow& window_;
  std::unique_ptr<QTimer> timer_;
};

}  // namespace

std::unique_ptr<RepeatTimer> MakeToolkitRepeatTimer(ConsoleWindow& window) {
  return std::make_unique<ToolkitRepeatTimer>(window);
}

uint16_t ButtonRowKey(int column) {
  for (const ButtonSpan& button : kButtons) {
    if (column >= button.first && column <= button.last) return button.key;
  }
  return 0;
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
  if (view_) repeat_->Start(kRepeatFirstMs);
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
  repeat_->Stop();
}

void ConsoleWindow::UseRepeatTimer(RepeatTimer* timer) {
  repeat_->Stop();
  repeat_ = timer != nullptr ? timer : ownRepeat_.get();
}

void ConsoleWindow::RepeatDue() {
  if (mode_ != ConsoleMode::kMenu || !view_) return;
  QueueKey(lastClick_);
  repeat_->Start(kRepeatNextMs);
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

}  // namespace quillet::windowed
