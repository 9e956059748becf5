// A text screen for tests: the shown cells in a grid, the cursor, and input from a
// script of steps. One step arrives each time the caller waits for input, so a test
// lays out what the user does between waits; an `Idle` step is a wait in which nothing
// happens. Time passes only while the caller waits: each wait moves `clock` (when set)
// on by `ticksPerWait`. Once the script has run out, Esc is always waiting, as with a closed input.
#pragma once

#include <array>
#include <deque>
#include <string>

#include "platform/scripted.h"
#include "platform/text_screen.h"

namespace quillet::platform {

class ScriptedTextScreen : public TextScreen {
 public:
  struct Step {
    enum class Kind { kKey, kPress, kRelease, kMove, kIdle } kind = Kind::kIdle;
    uint16_t key = 0;
    int button = kLeftButton;
    int row = 0;
    int column = 0;
  };
  static Step Key(uint16_t key) { return {Step::Kind::kKey, key}; }
  static Step Press(int button, int row, int column) {
    return {Step::Kind::kPress, 0, button, row, column};
  }
  static Step Release() { return {Step::Kind::kRelease}; }
  static Step Move(int row, int column) { return {Step::Kind::kMove, 0, kLeftButton, row, column}; }
  static Step Idle() { return {}; }
  // A click: press and release of a button on one cell.
  void Click(int button, int row, int column) {
    script.push_back(Press(button, row, column));
    script.push_back(Release());
  }
  void Type(uint16_t key) { script.push_back(Key(key)); }
  void Type(std::string_view text) {
    for (unsigned char c : text) script.push_back(Key(c));
  }

  bool Usable() override { return usable; }
  int Rows() override { return rows; }
  int Columns() override { return columns; }
  void Begin() override { ++begun; }
  void End() override { ++ended; }

  void Show(int row, int column, std::span<const Cell> cells) override {
    for (const Cell& cell : cells) {
      if (row >= 1 && row <= kScreenRows && column >= 1 && column <= kScreenColumns) {
        Cell& shown = grid[row - 1][column - 1];
        if (!(shown == cell)) ++cellsDrawn;
        shown = cell;
      }
      ++column;
    }
  }
  void MoveCursor(int row, int column) override {
    cursorRow = row;
    cursorColumn = column;
  }
  void SetCursorVisible(bool visible) override { cursorVisible = visible; }
  void Refresh() override { ++refreshes; }
  void HandOver() override {
    ++handOvers;
    handedOver = true;
  }
  void TakeBack() override { handedOver = false; }

  // A key typed ahead is waiting even for a caller that only peeks.
  bool KeyWaiting() override {
    if (keys.empty() && !script.empty() && script.front().kind == Step::Kind::kKey) {
      keys.push_back(script.front().key);
      script.pop_front();
    }
    return !keys.empty() || Exhausted();
  }
  uint16_t ReadKey() override {
    if (keys.empty()) return 27;  // Esc once the script has run out
    uint16_t key = keys.front();
    keys.pop_front();
    return key;
  }

  bool MousePresent() override { return mouse; }
  void ShowPointer(bool shown) override { pointerShown = shown; }
  ButtonPresses TakePresses(int button) override {
    ButtonPresses presses = presses_[button == kRightButton ? 1 : 0];
    presses_[button == kRightButton ? 1 : 0] = {};
    return presses;
  }
  PointerState Pointer() override { return pointer; }

  void WaitForInput(int /*milliseconds*/) override {
    ++waits;
    if (clock != nullptr) clock->now = (clock->now + ticksPerWait) % kTicksPerDay;
    if (script.empty()) return;
    Step step = script.front();
    script.pop_front();
    switch (step.kind) {
      case Step::Kind::kKey:
        keys.push_back(step.key);
        break;
      case Step::Kind::kPress: {
        ButtonPresses& presses = presses_[step.button == kRightButton ? 1 : 0];
        ++presses.count;
        presses.row = step.row;
        presses.column = step.column;
        pointer.row = step.row;
        pointer.column = step.column;
        if (step.button == kLeftButton) pointer.leftDown = true;
        break;
      }
      case Step::Kind::kRelease:
        pointer.leftDown = false;
        break;
      case Step::Kind::kMove:
        pointer.row = step.row;
        pointer.column = step.column;
        break;
      case Step::Kind::kIdle:
        break;
    }
  }

  // The characters of a shown row (1-based), and the cell at a position.
  std::string RowText(int row) const {
    std::string text;
    for (const Cell& cell : grid[row - 1]) text += static_cast<char>(cell.character);
    return text;
  }
  const Cell& At(int row, int column) const { return grid[row - 1][column - 1]; }

  ScriptedClock* clock = nullptr;
  uint32_t ticksPerWait = 1;
  bool usable = true;
  int rows = kScreenRows;
  int columns = kScreenColumns;
  bool mouse = true;
  std::deque<Step> script;
  std::deque<uint16_t> keys;  // arrived, not yet read
  std::array<std::array<Cell, kScreenColumns>, kScreenRows> grid{};
  PointerState pointer;
  int cursorRow = 0;
  int cursorColumn = 0;
  bool cursorVisible = true;
  bool pointerShown = false;
  bool handedOver = false;
  int begun = 0;
  int ended = 0;
  int refreshes = 0;
  int handOvers = 0;
  int waits = 0;
  long cellsDrawn = 0;  // cells that changed on screen

 private:
  bool Exhausted() const {
    return script.empty() && presses_[0].count == 0 && presses_[1].count == 0 && !pointer.leftDown;
  }
  ButtonPresses presses_[2];
};

}  // namespace quillet::platform
