// The menu items of a ConfigurationBlock: their display and option texts, and the title
// line.
#include "menu/item_table.h"

#include <algorithm>

namespace quillet::menu {

// The column constant is 1-based, so the 14-character title goes in at index 33 and fills columns
// 34 to 47. It replaces as many blanks as it has characters, which keeps the line at 80.
std::string TitleLine(bool windowedEdition) {
  const std::string_view title = windowedEdition ? kWindowedProgramTitle : kProgramTitle;
  std::string line(80, ' ');
  line.replace(kTitleColumn - 1, title.size(), title);
  return line;
}

// The view points into the block and spans the whole array, padding included, so the block must
// outlive it.
std::string_view DisplayText(const ConfigurationBlock& block, int record) {
  if (record < kMenuItemCount) {
    return {block.items[record].display, sizeof(MenuItem::display)};
  }
  // Window records count from 141: record 143 is wideItems[2].
  return {block.wideItems[record - kFirstWindowItem].display, sizeof(WideMenuItem::display)};
}

std::string OptionText(const ConfigurationBlock& block, int record) {
  if (record < kMenuItemCount) {
    const MenuItem& item = block.items[record];
    // The cap keeps a length byte above 28 from reading past the option array.
    return {item.option, std::min<size_t>(item.optionLength, kOptionTextLength)};
  }
  const WideMenuItem& item = block.wideItems[record - kFirstWindowItem];
  return {item.option, std::min<size_t>(item.optionLength, kOptionTextLength)};
}

void SetOptionText(ConfigurationBlock& block, int record, std::string_view text) {
  // Cutting first keeps both the length byte and the copy below within the 28-character option
  // array.
  text = text.substr(0, kOptionTextLength);
  uint8_t* length;
  char* option;
  if (record < kMenuItemCount) {
    length = &block.items[record].optionLength;
    option = block.items[record].option;
  } else {
    length = &block.wideItems[record - kFirstWindowItem].optionLength;
    option = block.wideItems[record - kFirstWindowItem].option;
  }
  *length = static_cast<uint8_t>(text.size());
  std::copy(text.begin(), text.end(), option);
}

}  // namespace quillet::menu
