// Replays a column printer's byte stream on a virtual page, from the printers' own command
// sets: Epson ESC "*", ESC "$", ESC "J", ESC "+", ESC "3" and nine-pin ESC "L"; IBM
// ESC "[g" and ESC "d"; NEC FS "3"; Toshiba ESC "H", ESC ";" with 6-bit columns, ESC "L"
// and ESC "~L"; Canon BJ130 spaces, FS "CB" and FS "CJ"; the PDP's skip and width forms
// of ESC "[g"; Quietwriter ESC "Z"; colour selection ESC "r" and ESC "m"/"c"/"y"/"b".
// The page counts how often every dot (plane, height, column) was fired.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <tuple>

namespace quillet::testing_support {

// Heights are kept in 1/4320 inch, a multiple of every unit the printers use (1/48,
// 1/60, 1/72, 1/120, 1/180, 1/216, 1/240, 1/360).
inline constexpr int kFine = 4320;

enum class CommandSet { kEpson9, kEpson24, kIbm24, kNec24, kToshiba, kBj130, kPdp, kQuietwriter };

// What the decoder knows of a printer besides its command set.
struct PrinterModel {
  CommandSet commands = CommandSet::kEpson24;
  int dotsPerInch = 180;  // columns across: graphics print one column per dot
  int feedUnit = 180;     // ESC "J" n moves the paper n/feedUnit inch
  int spacingUnit = 216;  // ESC "3" n sets the line spacing to n/spacingUnit inch
  int positionUnit = 60;  // ESC "$" n puts the head n/positionUnit inch from the left
  int lineSpacing = 0;    // LF before any spacing command, in 1/4320 inch
};

class ColumnStreamDecoder {
 public:
  using Dot = std::tuple<int, int, int>;  // plane (1 magenta .. 4 black), height, column

  explicit ColumnStreamDecoder(PrinterModel model) : model_(model), spacing_(model.lineSpacing) {}

  // Replays the stream; false with `error` set on a byte the printer would not take.
  bool Replay(std::string_view stream) {
    bytes_ = stream;
    at_ = 0;
    while (at_ < bytes_.size()) {
      if (!Command()) {
        error += " at byte " + std::to_string(at_);
        return false;
      }
    }
    return true;
  }

  const std::map<Dot, int>& page() const { return page_; }
  int height() const { return y_; }
  std::string error;
  std::string log;  // one word per command

 private:
  bool Need(size_t n) {
    if (at_ + n <= bytes_.size()) return true;
    error = "stream ends inside a command";
    return false;
  }
  int Byte() { return static_cast<uint8_t>(bytes_[at_++]); }
  int Word() {
    int low = Byte();
    return low | (Byte() << 8);
  }
  bool Digits(int count, int& value) {
    if (!Need(static_cast<size_t>(count))) return false;
    value = 0;
    for (int i = 0; i < count; ++i) {
      int c = Byte();
      if (c < '0' || c > '9') {
        error = "digit expected";
        return false;
      }
      value = value * 10 + c - '0';
    }
    return true;
  }
  // A horizontal distance in 1/unit inch as columns; it must fall on a column.
  bool Columns(int amount, int unit, int& columns) {
    if (amount * model_.dotsPerInch % unit != 0) {
      error = "position " + std::to_string(amount) + "/" + std::to_string(unit) +
              " inch falls between columns";
      return false;
    }
    columns = amount * model_.dotsPerInch / unit;
    return true;
  }
  // `columns` columns of `bytes` bytes (`bits` dots each, top dot in the high bit),
  // nozzles `pitch` apart.
  bool Graphics(int columns, int bytes, int bits, int pitch) {
    if (!Need(static_cast<size_t>(columns * bytes))) return false;
    for (int c = 0; c < columns; ++c) {
      for (int b = 0; b < bytes; ++b) {
        int value = Byte();
        if (value >> bits != 0) {
          error = "column byte out of range";
          return false;
        }
        for (int bit = 0; bit < bits; ++bit) {
          if ((value >> (bits - 1 - bit)) & 1) {
            ++page_[{plane_, y_ + (b * bits + bit) * pitch, x_}];
          }
        }
      }
      ++x_;
    }
    log += "G" + std::to_string(columns) + " ";
    return true;
  }
  bool SelectPlane(int plane) {
    plane_ = plane;
    log += "P" + std::to_string(plane) + " ";
    return true;
  }

  bool Command() {
    const int c = Byte();
    const CommandSet set = model_.commands;
    if (c == '\r') {
      x_ = 0;
      log += "CR ";
      return true;
    }
    if (c == '\n') {
      y_ += spacing_;
      log += "LF ";
      return true;
    }
    if (c == ' ' && set == CommandSet::kBj130) {
      x_ += model_.dotsPerInch / 10;  // a space at 10 characters an inch
      return true;
    }
    if (c == 0x1C) return FsCommand();
    if (c != 0x1B || !Need(1)) {
      error = "unexpected byte " + std::to_string(c);
      return false;
    }
    const int letter = Byte();
    switch (letter) {
      case 'J':
        if (!Need(1)) return false;
        y_ += Byte() * kFine / model_.feedUnit;
        log += "J ";
        return true;
      case '+':  // line spacing n/360
        if (!Need(1)) return false;
        spacing_ = Byte() * kFine / 360;
        return true;
      case '3':
        if (!Need(1)) return false;
        spacing_ = Byte() * kFine / model_.spacingUnit;
        return true;
      case '$': {
        if (!Need(2)) return false;
        return Columns(Word(), model_.positionUnit, x_);
      }
      case '*': {
        if (!Need(3)) return false;
        const int mode = Byte();
        const int columns = Word();
        if (mode == 39 || mode == 40) return Graphics(columns, 3, 8, kFine / 180);
        if (mode == 73) return Graphics(columns, 6, 8, kFine / 360);
        error = "unknown ESC * mode";
        return false;
      }
      case 'L':
        if (set == CommandSet::kToshiba) {  // line spacing nn/48
          int value = 0;
          if (!Digits(2, value)) return false;
          spacing_ = value * kFine / 48;
          return true;
        }
        if (set != CommandSet::kEpson9 || !Need(2)) break;
        return Graphics(Word(), 1, 8, kFine / 72);
      case 'Z':
        if (set != CommandSet::kQuietwriter || !Need(2)) break;
        return Graphics(Word(), 1, 8, kFine / 240);
      case 'd': {  // move right n/120 inch
        if (!Need(2)) return false;
        int columns = 0;
        if (!Columns(Word(), 120, columns)) return false;
        x_ += columns;
        return true;
      }
      case '[': {
        if (!Need(4) || Byte() != 'g') break;
        const int count = Word();
        const int mode = Byte();
        const int data = count - 1;
        switch (mode) {
          case 0x0B:  // 24 pins, 1/180 inch apart
            return data % 3 == 0 && Graphics(data / 3, 3, 8, kFine / 180);
          case 0x0C:  // the top 24 nozzles of a 1/360-inch head
            return data % 3 == 0 && Graphics(data / 3, 3, 8, kFine / 360);
          case 0x10:  // 48 nozzles
            return data % 6 == 0 && Graphics(data / 6, 6, 8, kFine / 360);
          case 0x11:  // 64 nozzles
            return data % 8 == 0 && Graphics(data / 8, 8, 8, kFine / 360);
          case '2':  // PDP: skip columns (8 per column of its graphics)
            if (set != CommandSet::kPdp || data % 8 != 0) break;
            x_ += data / 8;
            return true;
          case '3':  // PDP: line width
            if (set != CommandSet::kPdp) break;
            return true;
          default:
            break;
        }
        error = "unknown ESC [g mode " + std::to_string(mode);
        return false;
      }
      case 'H': {  // Toshiba: move right by three characters of 16 steps, 1/120 inch
        if (set != CommandSet::kToshiba || !Need(3)) break;
        const int a = Byte() - 64;
        const int b = Byte() - 64;
        const int d = Byte() - 64;
        if (a < 0 || a > 15 || b < 0 || b > 15 || d < 0 || d > 15) {
          error = "ESC H digit out of range";
          return false;
        }
        int columns = 0;
        if (!Columns(a * 256 + b * 16 + d, 120, columns)) return false;
        x_ += columns;
        return true;
      }
      case ';': {  // Toshiba graphics: four digits, four 6-bit bytes a column
        if (set != CommandSet::kToshiba) break;
        int columns = 0;
        if (!Digits(4, columns)) return false;
        return Graphics(columns, 4, 6, kFine / 180);
      }
      case '~': {  // Toshiba: line spacing in 1/360 inch, "L", digit count, digits
        if (set != CommandSet::kToshiba || !Need(3) || Byte() != 'L') break;
        int digits = 0;
        int value = 0;
        if (!Digits(2, digits) || !Digits(digits, value)) return false;
        spacing_ = value * kFine / 360;
        return true;
      }
      case 'r': {
        if (!Need(1)) return false;
        switch (Byte()) {
          case 0:
            return SelectPlane(4);
          case 1:
            return SelectPlane(1);
          case 2:
            return SelectPlane(2);
          case 4:
            return SelectPlane(3);
          default:
            error = "unknown colour";
            return false;
        }
      }
      case 'm':
        return SelectPlane(1);
      case 'c':
        return SelectPlane(2);
      case 'y':
        return SelectPlane(3);
      case 'b':
        return SelectPlane(4);
      default:
        break;
    }
    error = "unknown command ESC " + std::to_string(letter);
    return false;
  }

  bool FsCommand() {
    if (!Need(1)) return false;
    const int letter = Byte();
    if (letter == '3' && model_.commands == CommandSet::kNec24 && Need(1)) {
      spacing_ = Byte() * kFine / 360;
      return true;
    }
    if (letter == 'C' && Need(1)) {
      const int what = Byte();
      if (what == 'J' && Need(2)) {  // paper feed n/360
        if (Byte() != 4) {
          error = "FS C J without 4";
          return false;
        }
        y_ += Byte() * kFine / 360;
        log += "J ";
        return true;
      }
      if (what == 'B' && model_.commands == CommandSet::kBj130 && Need(4)) {
        const int resolution = Byte();
        Byte();
        const int columns = Word();
        if (resolution == 4) return Graphics(columns, 6, 8, kFine / 360);
        if (resolution == 0) return Graphics(columns, 3, 8, kFine / 180);
      }
    }
    error = "unknown command FS " + std::to_string(letter);
    return false;
  }

  PrinterModel model_;
  std::string_view bytes_;
  size_t at_ = 0;
  int plane_ = 1;
  int x_ = 0;
  int y_ = 0;
  int spacing_ = 0;
  std::map<Dot, int> page_;
};

}  // namespace quillet::testing_support
