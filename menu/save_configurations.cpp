// Saving the configurations: the program file is read whole, the one stretch that starts
// with the block's marker is replaced by the run's block, and the file is put back whole,
// so that a save cut short never leaves a damaged program.
#include "menu/save_configurations.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "job/text_utils.h"

namespace quillet::menu {
namespace {

constexpr int kSaveHelpLine = 8;
constexpr int kNameRow = 10;
constexpr int kNameColumn = 11;
constexpr int kResultRow = 12;

// Where the block starts in the program file: the offset of its marker, when the marker
// occurs exactly once and a whole block fits from there; -1 otherwise. The marker is
// taken from the block itself, so that the program carries its text only once.
long FindBlock(const std::vector<uint8_t>& file, const ConfigurationBlock& block) {
  const auto* marker = reinterpret_cast<const uint8_t*>(block.marker);
  const auto first = std::search(file.begin(), file.end(), marker, marker + kMarkerLength);
  if (first == file.end()) return -1;
  if (std::search(first + 1, file.end(), marker, marker + kMarkerLength) != file.end()) return -1;
  const auto offset = static_cast<size_t>(first - file.begin());
  if (file.size() - offset < sizeof(ConfigurationBlock)) return -1;
  return static_cast<long>(offset);
}

bool WriteBlock(platform::ProgramFile& program, const std::string& name,
                const ConfigurationBlock& block) {
  if (name.empty() || IsPhantomDrive(name)) return false;
  std::vector<uint8_t> file;
  if (!program.ReadWhole(file)) return false;
  const long offset = FindBlock(file, block);
  if (offset < 0) return false;
  std::memcpy(file.data() + offset, &block, sizeof(ConfigurationBlock));
  return program.ReplaceWhole(file);
}

}  // namespace

bool SaveConfigurations(MenuScreen& screen, platform::ProgramFile& program,
                        const ConfigurationBlock& block) {
  screen.ShowHelpLine(kSaveHelpLine);
  std::string name = program.FullName();
  UpperCaseText(name, static_cast<int>(name.size()));
  // The user sees the path as the host names it, where there is one.
  const std::string host = program.HostName();
  const std::string& shown = host.empty() ? name : host;
  screen.WriteText(kNameRow, 1, "saving to");
  screen.WriteText(kNameRow, kNameColumn, shown);
  screen.SetCursor(kNameRow, std::min(kNameColumn + static_cast<int>(shown.size()), kColumns));
  screen.Terminal().Refresh();

  const bool saved = WriteBlock(program, name, block);
  const std::string_view result = saved ? "complete" : "*** save failed";
  screen.WriteText(kResultRow, 1, result);
  screen.SetCursor(kResultRow, 1 + static_cast<int>(result.size()));
  screen.Terminal().Refresh();
  return saved;
}

}  // namespace quillet::menu
