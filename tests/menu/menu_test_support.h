// What a user does to a configuration in the menu's lists, for the menu tests.
#pragma once

#include <string>

#include "menu/item_table.h"

namespace quillet::menu::testing_support {

// Enter on a line of a choice group moves its "/" there.
inline void Choose(ConfigurationBlock& block, int record) {
  const char group = OptionText(block, record)[1];
  for (int r = 0; r < kItemCount; ++r) {
    std::string option = OptionText(block, r);
    if (option.size() >= 2 && option[1] == group) {
      option[0] = r == record ? '/' : ' ';
      SetOptionText(block, r, option);
    }
  }
}

// Typing a value into a field: the first four option characters stay, the value follows.
inline void Type(ConfigurationBlock& block, int record, const std::string& value) {
  SetOptionText(block, record, OptionText(block, record).substr(0, 4) + value);
}

}  // namespace quillet::menu::testing_support
