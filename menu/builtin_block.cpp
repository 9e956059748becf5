// The console edition's configuration block.
#include "menu/builtin_items.h"

namespace quillet::menu {
namespace {

// In the initialised data section, filled at compile time. Not declared const: for a const
// object the compiler also writes its value into the debug information, and a second marker
// in the program file could mislead the save. Nothing writes it; it is handed out read-only.
constinit ConfigurationBlock kBuiltInBlock = builtin::MakeBuiltInBlock(builtin::kBuiltInItems);

}  // namespace

const ConfigurationBlock& BuiltInConfigurationBlock() {
  return kBuiltInBlock;
}

}  // namespace quillet::menu
