// "Save configurations": the run's ConfigurationBlock (the item table and the five
// configurations) is written back into the program's own file, where the next start
// loads it as part of the program's initialised data.
#pragma once

#include "menu/item_table.h"
#include "menu/screen.h"
#include "platform/platform.h"

namespace quillet::menu {

// Finds the block in the program file by its opening marker (which must occur exactly
// once in the file) and puts `block` in its place, the rest of the file unchanged. Shows
// help line 8, "saving to" and the upper-cased program name on row 10, then "complete"
// or "*** save failed" on row 12 with the cursor after it. Returns true when saved.
[[nodiscard]] bool SaveConfigurations(MenuScreen& screen, platform::ProgramFile& program,
                                      const ConfigurationBlock& block);

}  // namespace quillet::menu
