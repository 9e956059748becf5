// The windowed edition's configuration block, in a file of its own so that only the
// windowed program carries it (and the console program only its own).
#include "menu/builtin_items.h"

namespace quillet::menu {
namespace {

// Not const, for the reason given beside the console edition's block.
constinit ConfigurationBlock kWindowedBlock = builtin::MakeBuiltInBlock(builtin::WindowedItems());

}  // namespace

const ConfigurationBlock& WindowedConfigurationBlock() {
  return kWindowedBlock;
}

}  // namespace quillet::menu
