// The console window of the windowed edition: one top-level window that behaves like an
// 80-column text screen. It keeps a grid of cells drawn in the desktop's colours, turns
// keystrokes and clicks into the BIOS key words and click codes the menu and the engine
// read, shows a picture inside itself, and shows the full display of the other screens.
#pragma once

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QSize>
#include <QString>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "platform/desktop.h"
#include "platform/platform.h"
#include "platform/text_screen.h"
#include "platform/video_bios.h"

class QAction;
class QEventLoop;
class QMenu;
class QWidget;

namespace quillet::windowed {

// Menu mode: the menu's 24 rows (screen rows 2 to 25; row 1 is not shown). Print mode:
// a command-line job's 12 rows, the last one a row of buttons.
enum class ConsoleMode { kMenu, kPrint };

// The six colour classes; the menu's attribute byte is the class number (anything
// above 5 reads as class 1).
inline constexpr int kColourClasses = 6;

// A colour number of the windowed edition's colour items (0..31) as RGB: bits 4, 2 and 1
// give red, green and blue the value 128, or 255 with bit 8 as well; 8 alone is grey
// 808080h; bit 16 lowers every non-zero component by 63.
QColor ColourNumberToRgb(int number);

// The key a click on column 1..80 of the print mode's button row stands for; 0 for none.
uint16_t ButtonRowKey(int column);

// The held left button's repeat in time: Start asks for the window's RepeatDue after
// `milliseconds`, Stop takes that back. The window has one on the toolkit's timers; a test
// may give it one of its own clock.
class RepeatTimer {
 public:
  virtual ~RepeatTimer() = default;
  virtual void Start(int milliseconds) = 0;
  virtual void Stop() = 0;
};

class ConsoleWindow : public platform::TextScreen, public platform::WindowDisplay {
 public:
  static constexpr int kKeyQueueSize = 64;
  static constexpr int kRepeatFirstMs = 500;  // the held left button's first repeat
  static constexpr int kRepeatNextMs = 50;    // and every one after it
  static constexpr uint16_t kRedrawKey = 'R';

  // `position`: where the window's outer top-left corner goes at Begin; none lets the
  // desktop choose. A QApplication must exist before Begin.
  explicit ConsoleWindow(ConsoleMode mode, std::optional<QPoint> position = std::nullopt);
  ~ConsoleWindow() override;
  ConsoleWindow(const ConsoleWindow&) = delete;
  ConsoleWindow& operator=(const ConsoleWindow&) = delete;

  // platform::TextScreen. Begin creates and shows the window (nothing when it exists);
  // End destroys it. Show keeps cells of rows 1..25 in the grid and draws the rows this
  // mode shows; the print mode's row 12 belongs to the buttons and is not written.
  bool Usable() override { return true; }
  int Rows() override { return platform::kScreenRows; }
  int Columns() override { return platform::kScreenColumns; }
  void Begin() override;
  void End() override;
  void Show(int row, int column, std::span<const platform::Cell> cells) override;
  // Remembered only: the window has no caret. Print mode takes the row one up.
  void MoveCursor(int row, int column) override;
  void SetCursorVisible(bool visible) override { cursorVisible_ = visible; }
  void Refresh() override {}
  void HandOver() override {}
  void TakeBack() override {}
  // Let the window system run, then look at the key queue. ReadKey waits when the queue
  // is empty; with no window it returns Esc.
  bool KeyWaiting() override;
  uint16_t ReadKey() override;
  // Clicks arrive in the key queue as click codes; there is no mouse driver.
  bool MousePresent() override { return false; }
  void ShowPointer(bool) override {}
  platform::ButtonPresses TakePresses(int) override { return {}; }
  platform::PointerState Pointer() override { return {}; }
  // Runs the window system until a key code is queued or `milliseconds` have passed
  // (-1: no limit).
  void WaitForInput(int milliseconds) override;
  // The key queue holds click codes; the cells carry colour classes; a colour number
  // (ColourNumberToRgb) of the menu configuration replaces a class's desktop colour.
  bool DeliversClicks() const override { return true; }
  bool UsesColourClasses() const override { return true; }
  void SetClassColours(int colourClass, std::optional<int> textNumber,
                       std::optional<int> backgroundNumber) override;
  // PlaceWindow is SetPosition; WindowPosition tells where the window stands with its
  // text (while a picture has moved it, where it goes back to); false before it has been
  // placed or shown.
  // In the desktop's own pixels (the toolkit's units times the screen's scale), so that a
  // position saved under one scale lands in the same place under another.
  void PlaceWindow(int x, int y) override;
  bool WindowPosition(int& x, int& y) override;

  // The engine's console text while the full display shows a picture: written onto it.
  bool TextOnPicture(std::string_view text) override { return WriteFullDisplayText(text); }

  // platform::WindowDisplay.
  bool Minimised() override;
  void BeginPicture(int width, int height) override;
  void DrawBitmapRow(int row, int width, int bitsPerPixel,
                     std::span<const uint8_t> pixels) override;
  void EndPicture() override;

  // The engine's keyboard in a command-line run: the same key queue.
  platform::Keyboard& Keyboard();
  // The full display of the screens that are not drawn into this window: a frameless
  // full-screen window showing the emulated adapter's picture; keys typed into it join
  // this window's key queue.
  platform::Presenter& FullDisplay();
  // Console text written over the full display's picture as the video BIOS's teletype
  // writes it in a graphics mode: white characters without a background in a grid of
  // 8 x 16 cells of the picture (scaled with it), the cursor at the top-left corner when
  // the full display opens. CR goes to the line's start, LF one row down (the text
  // scrolls up at the bottom), BS one column back, BEL only beeps; a character at the
  // right edge wraps to the next row; NUL is a blank. The text stays while pictures
  // change and goes with the full display. False (nothing written) when it is not up.
  bool WriteFullDisplayText(std::string_view text);
  // The full display's text cursor (0-based; -1 when the full display is not up).
  int FullDisplayTextRow() const;
  int FullDisplayTextColumn() const;

  // A colour of the menu configuration in place of the desktop's for one class; an empty
  // optional gives the desktop's colour back.
  void SetClassColours(int colourClass, std::optional<QColor> text,
                       std::optional<QColor> background);
  QColor TextColour(int colourClass) const;
  QColor BackgroundColour(int colourClass) const;
  QColor FrameColour() const { return frameColour_; }

  // A key code as if typed; beyond 64 waiting codes it is dropped.
  void QueueKey(uint16_t code);
  // Print mode: waits until a key is typed or the window is clicked anywhere (or closed),
  // so that the text stays readable; the key is taken.
  void HoldUntilKeyOrClick();
  // The held left button's repeat runs on `timer` (null: the window's own); when its time
  // has come, RepeatDue queues the held click again and asks for the next one.
  void UseRepeatTimer(RepeatTimer* timer);
  void RepeatDue();
  // Whether a window can be seen (and so answered) on the desktop the toolkit runs on.
  static bool WindowsCanBeSeen();
  int QueuedKeys() const { return keyCount_; }
  // Whether Ctrl-B waits in the key queue (it stays there for the job to read).
  bool StopQueued() const;

  ConsoleMode Mode() const { return mode_; }
  int ShownRows() const { return mode_ == ConsoleMode::kMenu ? 24 : 12; }
  int CellWidth() const { return cellWidth_; }
  int CellHeight() const { return cellHeight_; }
  // The window's outer top-left corner: where it was put, or moved to by the user.
  std::optional<QPoint> Position() const { return position_; }
  void SetPosition(std::optional<QPoint> position);
  // The window menu's exit item (or the close button) was used in menu mode;
  // TakeExitRequest tells it once and forgets it.
  bool ExitRequested() const { return exitRequested_; }
  bool TakeExitRequest() override { return std::exchange(exitRequested_, false); }
  void JobsRunning(bool running) override { jobsRunning_ = running; }
  void ClearExitRequest() { exitRequested_ = false; }
  bool PictureShown() const { return pictureShown_; }
  int CursorRow() const { return cursorRow_; }
  int CursorColumn() const { return cursorColumn_; }
  bool CursorVisible() const { return cursorVisible_; }
  const platform::Cell& CellAt(int row, int column) const {
    return grid_[static_cast<size_t>((row - 1) * platform::kScreenColumns + (column - 1))];
  }

  // The window and its window menu while the window exists (else null); the menu opens
  // with a right click in print mode, and in both modes with the Menu key, Alt+Space or
  // Shift+F10 (a right click in menu mode is a click code).
  QWidget* Widget() const;
  QMenu* WindowMenu() const;

 private:
  class View;
  class FullView;
  class KeyboardAdapter;
  class FullDisplayPresenter;
  friend class View;
  friend class FullView;
  friend class FullDisplayPresenter;

  // What the window's and the full display's events come to.
  void KeyPressed(int key, int modifiers, const QString& text);
  void KeyReleased(int key);
  void LeftPressed(QPoint position);
  void RightPressed(QPoint position);
  void StopRepeat();
  void ExitItem(uint16_t printKey);
  void Exposed();
  void ReadSystemColours();
  void MeasureFont();
  QSize TextSize() const;
  void UpdateCells(int row, int column, int count);
  void PopUpWindowMenu(QPoint globalPosition);
  uint16_t TakeKey();

  ConsoleMode mode_;
  std::optional<QPoint> position_;
  std::unique_ptr<View> view_;
  std::unique_ptr<KeyboardAdapter> keyboard_;
  std::unique_ptr<FullDisplayPresenter> fullDisplay_;
  std::unique_ptr<RepeatTimer> ownRepeat_;
  RepeatTimer* repeat_;  // ownRepeat_ or the one UseRepeatTimer gave

  std::array<platform::Cell, platform::kScreenRows * platform::kScreenColumns> grid_{};
  int cursorRow_ = 1;
  int cursorColumn_ = 1;
  bool cursorVisible_ = true;

  // The key queue, a ring of 64 codes.
  std::array<uint16_t, kKeyQueueSize> keys_{};
  int keyFirst_ = 0;
  int keyCount_ = 0;
  QEventLoop* waiting_ = nullptr;  // the loop of WaitForInput, quit when a key comes

  bool ctrlDown_ = false;
  uint16_t lastClick_ = 0;
  bool exitRequested_ = false;
  bool holding_ = false;      // any click answers HoldUntilKeyOrClick
  bool jobsRunning_ = false;  // the menu's run: a close is only noted

  // Colours: the desktop's per class, and the menu configuration's in their place.
  std::array<QColor, kColourClasses> systemText_{};
  std::array<QColor, kColourClasses> systemBackground_{};
  std::array<std::optional<QColor>, kColourClasses> text_{};
  std::array<std::optional<QColor>, kColourClasses> background_{};
  QColor frameColour_;

  int cellWidth_ = 8;
  int cellHeight_ = 16;

  // The picture inside the window, and the window's text geometry kept meanwhile.
  bool pictureShown_ = false;
  QImage picture_;
  std::optional<QPoint> textPosition_;
  double pictureScale_ = 1.0;  // picture pixels to a window unit
};

}  // namespace quillet::windowed
