// Text and file-name utilities.
#include "job/text_utils.h"

#include <algorithm>

#include "platform/dos_files.h"
#include "platform/platform.h"

namespace quillet {

// The mode letter picks the ends to work on, and a letter other than a, l, t or b leaves the text
// as it is. Blanks are the one character removed, so tabs stay.
void TrimText(std::string& text, char mode) {
  if (mode == 'a') {
    std::erase(text, ' ');
    return;
  }
  if (mode == 'l' || mode == 'b') {
    // An empty or all-blank text makes the search return npos; the minimum turns that into the
    // text's length, so everything goes.
    text.erase(0, std::min(text.find_first_not_of(' '), text.size()));
  }
  if (mode == 't' || mode == 'b') {
    size_t last = text.find_last_not_of(' ');
    text.erase(last == std::string::npos ? 0 : last + 1);
  }
}

void UpperCaseText(std::string& text, int count) {
  bool upper = count >= 0;
  // The limit is clipped to the text, so a count beyond its end converts the whole text, and a
  // count of 0 changes nothing.
  size_t n = std::min(text.size(), static_cast<size_t>(upper ? count : -count));
  for (size_t i = 0; i < n; ++i) {
    char& c = text[i];
    if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
}

bool IsDeviceName(std::string_view name) {
  static constexpr std::string_view kDevices =
      " CON NUL AUX COM1 COM2 COM3 COM4 PRN LPT1 LPT2 LPT3 ";
  // A blank inside the name has to be refused here: "COM1 COM2" would otherwise match as a stretch
  // of the list.
  if (name.empty() || name.find(' ') != std::string_view::npos) return false;
  // With a blank on both sides only a whole entry matches: "COM" becomes " COM " and is not found
  // in " COM1 ".
  std::string padded = " ";
  padded.append(name);
  padded.push_back(' ');
  return kDevices.find(padded) != std::string_view::npos;
}

void StripPath(std::string& name) {
  size_t last = name.find_last_of(":\\");
  if (last != std::string::npos) name.erase(0, last + 1);
}

void KeepPath(std::string& name) {
  size_t last = name.find_last_of(":\\");
  // The separator itself stays: "C:\A\B.GIF" becomes "C:\A\", and "C:B.GIF" becomes "C:".
  name.erase(last == std::string::npos ? 0 : last + 1);
}

std::string ProgramDirectory(platform::ProgramFile& program) {
  std::string name = program.FullName();
  KeepPath(name);
  return name;
}

std::string ShownName(platform::DosFiles* files, std::string_view dosName) {
  return files != nullptr ? files->ShownName(dosName) : std::string(dosName);
}

bool IsPhantomDrive(std::string_view) {
  return false;
}

}  // namespace quillet
