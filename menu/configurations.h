// The five numbered configurations: one current in the ItemTable, four packed in the
// ConfigurationStore, and the option string that the current one hands to a print job.
#pragma once

#include <string>

#include "menu/item_table.h"

namespace quillet::platform {
class DosFiles;
}

namespace quillet::menu {

// True when the store's first four bytes are zero: no configuration was ever saved.
bool StoreIsEmpty(const ConfigurationBlock& block);

// The current configuration's number: the first character of the title value (character 5
// of item 0's option text), or a blank when the title is empty.
char ConfigurationNumber(const ConfigurationBlock& block);

// Writes `digit` as the first character of the title value.
void SetConfigurationNumber(ConfigurationBlock& block, char digit);

// Rotates the configurations: the first stored one becomes current (unless its slot is
// empty, when the current one stays in the table), and the old current one goes packed to
// the end of the store. Five calls come back to the start.
void NextConfiguration(ConfigurationBlock& block);

// On the first start of a fresh program file (empty store) makes five configurations of
// the built-in values, numbered 1 (current) and 2, 3, 4, 5 in the store. Does nothing
// otherwise.
void NumberFirstStart(ConfigurationBlock& block);

// The option string of the current configuration: only what differs from the engine's
// defaults, in item order, without blanks, at most 255 characters.
// With a file layer, a destination written as a Linux path goes to the job as its alias;
// without one it stays as written. Either way it is the last option of the string, its
// blanks kept, so that the path runs to the end of the text.
std::string BuildOptionString(const ConfigurationBlock& block, platform::DosFiles* files = nullptr);

// The option that ends BuildOptionString's text when the destination is written as a
// Linux path ("/D/tmp/out dir/page.prn", "/D+~/out.prn"); empty for any other destination.
std::string LinuxDestinationOption(const ConfigurationBlock& block);

}  // namespace quillet::menu
