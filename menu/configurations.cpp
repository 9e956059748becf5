// Rotating the five configurations through the store, and turning the current one into
// the short option string a print job reads.
#include "menu/configurations.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "engine/run_job.h"
#include "job/text_utils.h"
#include "job/value_list.h"
#include "menu/field_editor.h"
#include "platform/dos_files.h"

namespace quillet::menu {
namespace {

// Character `position` (1-based) of `text`, or a blank beyond its end.
char At(std::string_view text, size_t position) {
  return position <= text.size() ? text[position - 1] : ' ';
}

void RemoveBlanks(std::string& text) {
  std::erase(text, ' ');
}

bool SlotIsEmpty(const uint8_t* slot) {
  return slot[0] == 0 && slot[1] == 0 && slot[2] == 0 && slot[3] == 0;
}

// Settings whose text is what the engine assumes anyway; writing them would only lengthen
// the string.
constexpr std::array<std::string_view, 12> kEngineDefaults = {
    "/J",         "/K",   "/X",      "/N1",        "/C50", "/C50,50",
    "/C50,50,50", "/B50", "/B50,50", "/B50,50,50", "/Z",   "/I"};

// Devices that take a fourth (black) ink when asked for CMYK.
constexpr std::string_view kCmykDevices = "&589YBFNORTWX";

// The state of one walk over the items: the text so far, the chosen device, and the
// settings that span several items (area, quality, gray balance).
class OptionBuilder {
 public:
  OptionBuilder(const ConfigurationBlock& block, platform::DosFiles* files)
      : block_(block), files_(files) {}

  std::string Build();
  const std::string& LinuxDestination() const { return linuxDestination_; }

 private:
  void Item(int record, std::string t);
  void Area(std::string& t);
  void Destination(std::string& t);
  void Device(int record, std::string& t);
  void FormFeed(std::string& t);
  void Quality(std::string& t);
  void Colours(const std::string& t);
  void GrayBalance(std::string& t);
  void Plain(std::string& t);

  const ConfigurationBlock& block_;
  platform::DosFiles* files_;
  std::string out_;
  std::string linuxDestination_;  // "/D" and a Linux path, or its alias: the last option
  char deviceLetter_ = ' ';
  bool areaStarted_ = false;
  std::string area_;
  std::string quality_;
  bool grayPending_ = false;
  std::string grayNumbers_;
};

std::string OptionBuilder::Build() {
  for (int record = 0; record < kMenuItemCount; ++record) {
    std::string t = OptionText(block_, record);
    if (At(t, 2) == ' ') break;
    Item(record, std::move(t));
  }
  RemoveBlanks(out_);
  const size_t room = kMaxOptionString - std::min(linuxDestination_.size(), kMaxOptionString);
  if (out_.size() > room) out_.resize(room);
  return out_ + linuxDestination_;
}

void OptionBuilder::Item(int record, std::string t) {
  // A group item always counts: it reads "/" + option letter + " " + value. Pause and form
  // feed turn their Y/N answer into the engine's flag.
  if (t[1] == 'a' || t[1] == 'b' || t[1] == 'q') {
    t[0] = '/';
    t.erase(1, 1);
    const std::string value = t.substr(std::min<size_t>(3, t.size()));
    if (At(t, 2) == 'X') {
      if (value == "Y") t.replace(3, std::string::npos, "P");
      if (value == "N") t[0] = ' ';
    } else if (At(t, 2) == 'L' && value == "Y") {
      t.replace(3, std::string::npos, " ");
    }
  }
  if (t[0] != '/') return;

  const char letter = At(t, 2);
  if (letter < 'A' || letter > 'Z') return;  // menu settings, window sizes, separators
  switch (letter) {
    case 'A':
      Area(t);
      break;
    case 'D':
      Destination(t);
      break;
    case 'E':
      if (At(t, 3) == 'E') out_ += "/E";  // the image-format interpreter
      break;
    case 'F':
      Device(record, t);
      break;
    case 'L':
      FormFeed(t);
      break;
    case 'Q':
      Quality(t);
      break;
    case 'V':
      Colours(t);
      break;
    case 'W':
      // Primera heat goes straight after the device letter, as its /F number.
      if (deviceLetter_ == '8') {
        std::string heat = t.substr(std::min<size_t>(3, t.size()));
        if (heat != "20") out_ += heat;
      }
      break;
    case 'Y':
      GrayBalance(t);
      break;
    default:
      Plain(t);
      break;
  }
}

// The picture area, then landscape, mirror and stretch: one /A option with the flags L, M
// and S, left out when it is the whole picture without flags.
void OptionBuilder::Area(std::string& t) {
  RemoveBlanks(t);
  if (!areaStarted_) {
    area_ = (t == "/A50,50,100" || t == "/A50,50,100,100") ? "/A" : t;
    areaStarted_ = true;
  } else {
    area_ += t.back();
  }
  const size_t n = area_.size();
  auto yesNo = [](char c) { return c == 'Y' || c == 'N'; };
  if (n < 3 || !yesNo(area_[n - 3]) || !yesNo(area_[n - 2]) || !yesNo(area_[n - 1])) return;
  area_[n - 3] = area_[n - 3] == 'Y' ? 'L' : ' ';
  area_[n - 2] = area_[n - 2] == 'Y' ? 'M' : ' ';
  area_[n - 1] = area_[n - 1] == 'Y' ? 'S' : ' ';
  RemoveBlanks(area_);
  if (area_ != "/A") out_ += area_;
  areaStarted_ = false;
  area_.clear();
}

// The COM and LPT lines carry only "om" and "pt"; BIOS printer 1 is the engine's default.
void OptionBuilder::Destination(std::string& t) {
  if (At(t, 3) == 'o') t.insert(2, "c");
  if (At(t, 3) == 'p') t.insert(2, "l");
  // A Linux path keeps its blanks and ends the string, where it runs to the end.
  const bool append = At(t, 3) == '+';
  std::string value = t.substr(append ? 3 : 2);
  TrimText(value, 'b');
  if (IsLinuxName(value)) {
    std::string name = files_ != nullptr ? files_->AliasOfLinuxPath(value) : std::string();
    linuxDestination_ = std::string(append ? "/D+" : "/D") + (name.empty() ? value : name);
    return;
  }
  RemoveBlanks(t);
  if (t != "/D1") out_ += t;
}

// The chosen device: "/F", the device letter, its variants and its number. The "clr"
// answer N asks for grey ("~"); one byte of the table packs two variant characters.
void OptionBuilder::Device(int record, std::string& t) {
  if (t.size() >= 5) {
    if (t[4] == 'N') t[4] = '~';
    if (t[4] == 'Y') t[4] = ' ';
  }
  if (t.size() >= 4) {
    switch (static_cast<uint8_t>(t[3])) {
      case 0xF3:
        t[3] = '-';
        t += '!';
        break;
      case 0xF1:
        t[3] = '+';
        t += '!';
        break;
      case 0xF2:
        t[3] = '*';
        t += '!';
        break;
      case 0xAE:
        t[3] = '-';
        t += '~';
        break;
      default:
        break;
    }
  }
  deviceLetter_ = At(t, 3);
  if ((deviceLetter_ == 'U' || deviceLetter_ == 'V') && DisplayText(block_, record)[0] == 'W') {
    t += '%';
  }
  RemoveBlanks(t);
  out_ += t;
}

// Form feed and the chosen page size together make the /L option.
void OptionBuilder::FormFeed(std::string& t) {
  for (int record = kFirstWindowItem; record < kFirstWindowItem + 5; ++record) {
    std::string size = OptionText(block_, record);
    if (At(size, 1) == '/') t += size.substr(std::min<size_t>(2, size.size()));
  }
  RemoveBlanks(t);
  if (t != "/L") out_ += t;
}

// Dither pattern, error diffusion, edge smoothing and blur: one /Q option once all four
// items (four characters each) have been seen.
void OptionBuilder::Quality(std::string& t) {
  if (t.size() == 3) t += ' ';
  quality_ += t;
  if (quality_.size() != 16) return;
  const char dither = quality_[3];
  const char diffusion = quality_[7];
  const char smoothing = quality_[11];
  const char blur = quality_[15];
  std::string q = "/Q";
  q += dither == '1' ? ' ' : dither;
  q += diffusion == 'R' ? ' ' : diffusion;
  q += smoothing != 'N' ? 'C' : ' ';
  q += blur == '1' ? 'B' : blur == '2' ? 'D' : ' ';
  RemoveBlanks(q);
  if (q != "/Q") out_ += q;
  quality_.clear();
}

// CMYK is asked for with a grave accent after the device variants, on devices with a black
// ink and not in grey. The DeskJet 550C prints through the 500C's device row.
void OptionBuilder::Colours(const std::string& t) {
  std::string_view value = std::string_view(t).substr(std::min<size_t>(3, t.size()));
  if (value == "4" && kCmykDevices.find(deviceLetter_) != std::string_view::npos &&
      !out_.ends_with('~')) {
    out_ += '`';
  }
  if (deviceLetter_ == 'Y') {
    size_t at = out_.find("/F");
    if (at != std::string::npos && at + 2 < out_.size()) out_[at + 2] = 'A';
  }
}

// The balance numbers, then the type: "/Y", the type unless it is R, and the numbers unless
// there are none or just 1.
void OptionBuilder::GrayBalance(std::string& t) {
  std::string value = t.substr(std::min<size_t>(3, t.size()));
  if (!grayPending_) {
    grayNumbers_ = value;
    grayPending_ = true;
    return;
  }
  grayPending_ = false;
  if (value == "R") t.replace(3, std::string::npos, " ");
  std::string numbers = grayNumbers_;
  std::string scratch = numbers;
  std::array<double, 4> slots{};
  int count = ParseValueList(scratch, slots, "r");
  if (count == 0 || (count == 1 && slots[0] == 1.0)) numbers.clear();
  std::string y = t + numbers;
  RemoveBlanks(y);
  if (y != "/Y") out_ += y;
}

// Brightness, contrast, gamma, page number, pause, prefix and suffix codes, intermediate
// file: the option as it stands. A second prefix (or suffix) item continues the first list
// after a comma.
void OptionBuilder::Plain(std::string& t) {
  if (At(t, 3) == '=') return;
  RemoveBlanks(t);
  if ((t[1] == 'J' || t[1] == 'K') && t.size() > 2 &&
      out_.find(t[1] == 'J' ? "/J" : "/K") != std::string::npos) {
    t.replace(0, 2, ",");
  }
  if (std::find(kEngineDefaults.begin(), kEngineDefaults.end(), t) == kEngineDefaults.end()) {
    out_ += t;
  }
}

}  // namespace

bool StoreIsEmpty(const ConfigurationBlock& block) {
  return SlotIsEmpty(block.store.slots[0]);
}

char ConfigurationNumber(const ConfigurationBlock& block) {
  const std::string title = OptionText(block, kTitleItem);
  return At(title, 5);
}

void SetConfigurationNumber(ConfigurationBlock& block, char digit) {
  std::string title = OptionText(block, kTitleItem);
  if (title.size() < 5) title.resize(5, ' ');
  title[4] = digit;
  SetOptionText(block, kTitleItem, title);
}

void NextConfiguration(ConfigurationBlock& block) {
  // Pack the current one: length byte and characters of each item, back to back. The
  // field widths keep a configuration to 1421 bytes; a text that would run past the slot
  // (never with values the menu accepts) is left off with all after it.
  std::array<uint8_t, kSlotSize> packed{};
  size_t at = 0;
  for (int record = 0; record < kItemCount; ++record) {
    std::string text = OptionText(block, record);
    if (at + 1 + text.size() > kSlotSize) break;
    packed[at++] = static_cast<uint8_t>(text.size());
    std::memcpy(&packed[at], text.data(), text.size());
    at += text.size();
  }

  ConfigurationStore& store = block.store;
  if (!SlotIsEmpty(store.slots[0])) {
    const uint8_t* slot = store.slots[0];
    size_t from = 0;
    for (int record = 0; record < kItemCount && from < kSlotSize; ++record) {
      size_t length = std::min<size_t>(slot[from], kSlotSize - from - 1);
      ++from;
      SetOptionText(block, record,
                    std::string_view(reinterpret_cast<const char*>(slot + from), length));
      from += length;
    }
  }
  std::memmove(store.slots[0], store.slots[1], kSlotSize * (kSlotCount - 1));
  std::memcpy(store.slots[kSlotCount - 1], packed.data(), kSlotSize);
}

void NumberFirstStart(ConfigurationBlock& block) {
  if (!StoreIsEmpty(block)) return;
  // The built-in values carry number 2; after four turns 1 is current and 2, 3, 4, 5 wait.
  for (char digit : {'3', '4', '5', '1'}) {
    NextConfiguration(block);
    SetConfigurationNumber(block, digit);
  }
}

std::string BuildOptionString(const ConfigurationBlock& block, platform::DosFiles* files) {
  return OptionBuilder(block, files).Build();
}

std::string LinuxDestinationOption(const ConfigurationBlock& block) {
  OptionBuilder builder(block, nullptr);
  builder.Build();
  return builder.LinuxDestination();
}

}  // namespace quillet::menu
