// The main menu loop and printing from the menu.
#include "menu/menu_loop.h"

#include <algorithm>
#include <cctype>

#include "job/text_utils.h"
#include "menu/bat_file.h"
#include "menu/command_line.h"
#include "menu/configurations.h"
#include "menu/document_viewer.h"
#include "menu/field_editor.h"
#include "menu/memory_blocks.h"
#include "menu/menu_layout.h"
#include "menu/menu_lists.h"
#include "menu/save_configurations.h"
#include "menu/screen.h"
#include "platform/desktop.h"
#include "platform/handle_registry.h"

namespace quillet::menu {
namespace {

// Ctrl-C as the keyboard gives it.
constexpr uint16_t kCtrlC = 3;

// The grid cell under a click on rows 3 to 8, if the click is inside a column's range.
bool CellAt(uint16_t click, int& column, int& row) {
  const int clickRow = ClickRow(click);
  const int clickColumn = ClickColumn(click);
  if (clickRow < kGridTop || clickRow >= kGridTop + kGridRows) return false;
  for (int c = 0; c < kGridColumns; ++c) {
    if (clickColumn >= kGridColumnStart[c] &&
        clickColumn < kGridColumnStart[c] + kGridColumnWidth[c]) {
      column = c;
      row = clickRow - kGridTop;
      return true;
    }
  }
  return false;
}

// Adds `pages` to the three-digit number that ends the destination, digit by digit,
// 999 going round to 000.
void AddToNumberedName(std::string& options, size_t lastDigit, int pages) {
  int number = (options[lastDigit - 2] - '0') * 100 + (options[lastDigit - 1] - '0') * 10 +
               (options[lastDigit] - '0');
  number = (number + pages) % 1000;
  options[lastDigit - 2] = static_cast<char>('0' + number / 100);
  options[lastDigit - 1] = static_cast<char>('0' + number / 10 % 10);
  options[lastDigit] = static_cast<char>('0' + number % 10);
}

}  // namespace

Menu::Menu(MenuScreen& screen, MenuLists& lists, ConfigurationBlock& block, ProgramMemory& memory,
           const platform::Platform& machine, JobRunner runJob)
    : screen_(screen),
      lists_(lists),
      block_(block),
      memory_(memory),
      machine_(machine),
      runJob_(std::move(runJob)) {
  optionString_ = BuildOptionString(block_);
}

void Menu::ShowCellList(int column, int row) {
  const char group = CellGroup(column, row);
  if (group == 'p') {
    lists_.EditFileList(0);
  } else if (group == '0' || group == '1') {
    screen_.ClearLowerArea();
  } else {
    lists_.EditGroup(group, 0);
  }
}

bool Menu::Act(int column, int row, bool& fullRedraw) {
  const char group = CellGroup(column, row);
  if (group == '0') return true;
  MarkCell(screen_, column, row, screen_.colours.topHighlight);
  DrawTitleRule(screen_, true);
  screen_.WriteText(9, 1, std::string(kColumns, glyph::kDoubleLine));
  screen_.SetAttributes(9, 1, kColumns, screen_.colours.bottomText);

  switch (CellAction(column, row)) {
    case 'A':
      NextConfiguration(block_);
      screen_.ApplyColours(block_);
      fullRedraw = true;
      break;
    case 'B':
      screen_.ClearLowerArea();
      optionString_ = BuildOptionString(block_);
      if (writeBatFile) writeBatFile(optionString_);
      break;
    case 'F':
      lists_.EditFileList(1);
      break;
    case 'M':
      lists_.EditGroup('y', 1);
      screen_.ApplyColours(block_);
      fullRedraw = true;
      break;
    case 'R':
      screen_.ClearLowerArea();
      optionString_ = BuildOptionString(block_);
      RunFromMenu();
      if (ended_) return false;
      if (runFailed_) KeepRunMessages();
      fullRedraw = true;
      break;
    case 'S':
      screen_.ClearLowerArea();
      if (saveConfigurations) saveConfigurations();
      break;
    case 'X':
      return false;
    default:
      lists_.EditGroup(group, 1);
      break;
  }
  if (!fullRedraw) {
    DrawTitleRule(screen_, false);
    screen_.ShowHelpLine(kMainHelpLine);
    screen_.ClearRows(screen_.colours.bottomText, kRows, kRows);
    screen_.WriteText(kRows, 1, std::string(kColumns, glyph::kSingleLine));
  }
  optionString_ = BuildOptionString(block_);
  return true;
}

void Menu::KeepRunMessages() {
  screen_.ShowHelpLine(kRunFailedHelpLine);
  for (;;) {
    const uint16_t code = screen_.ReadKey(read_key::kTranslated);
    if (code != key::kF1) break;
    screen_.ShowHelp();
  }
}

void Menu::MenuLoop() {
  screen_.SetClickWindow(1, 1, kRows, kColumns);
  bool fullRedraw = true;
  int shownColumn = -1;
  int shownRow = -1;
  for (;;) {
    if (fullRedraw) {
      DrawMenuScreen(screen_);
      fullRedraw = false;
      shownColumn = -1;
    }
    // The grid in its colours, the selected cell in the cursor's, the cursor hidden on it.
    screen_.SetAttributes(kGridTop, 1, kGridRows * kColumns, screen_.colours.topText);
    screen_.SetCursorShape(0x2000);
    screen_.SetCursor(kGridTop + row_, kGridColumnStart[column_]);
    MarkCell(screen_, column_, row_, screen_.colours.cursor);
    if (column_ != shownColumn || row_ != shownRow) {
      ShowCellList(column_, row_);
      shownColumn = column_;
      shownRow = row_;
    }

    // The console window's own exit item (or its close button) is "eXit", wherever the
    // key it queued was read.
    if (screen_.Terminal().TakeExitRequest()) return;
    uint16_t code = screen_.ReadKey(read_key::kTranslated);
    if (screen_.Terminal().TakeExitRequest()) return;
    if (code < 256) code = static_cast<uint16_t>(std::tolower(code));
    int actColumn = column_;
    int actRow = row_;
    bool enter = code == key::kEnter;
    // R, A and X act on their cells from anywhere, without moving the selection.
    if (code == 'r' || code == 'a' || code == 'x') {
      actColumn = 0;
      actRow = code == 'r' ? 0 : code == 'a' ? 1 : 2;
      enter = true;
    }
    if (IsLeftClick(code)) {
      int column = 0;
      int row = 0;
      if (CellAt(code, column, row)) {
        if (column == column_ && row == row_) {
          enter = true;
        } else {
          column_ = column;
          row_ = row;
        }
      }
    }
    if (code == key::kF1) screen_.ShowHelp();
    if (enter) {
      // What an action left in the lower area (a message, the list as edited) stays
      // until the selection moves on.
      if (!Act(actColumn, actRow, fullRedraw)) return;
    }
    switch (code) {
      case key::kLeft:
        column_ = std::max(0, column_ - 1);
        break;
      case key::kRight:
        column_ = std::min(kGridColumns - 1, column_ + 1);
        break;
      case key::kUp:
        row_ = std::max(0, row_ - 1);
        break;
      case key::kDown:
        row_ = std::min(kGridRows - 1, row_ + 1);
        break;
      default:
        break;
    }
  }
}

void EndSpoolRun(const platform::Platform& machine) {
  if (machine.desktop != nullptr && machine.desktop->printManager != nullptr) {
    machine.desktop->printManager->CloseJob();
  }
}

bool Menu::ReportPrintManagerFailure() {
  if (machine_.desktop == nullptr || machine_.desktop->printManager == nullptr) return false;
  const std::string failure = machine_.desktop->printManager->TakeFailure();
  if (failure.empty()) return false;
  screen_.WriteWindowText("\r\n" + failure + "\r\n");
  return true;
}

namespace {

// The destination of a run's option string: where its text starts and ends, whether it
// already appends, and whether it ends in a three-digit number counted on page by page.
struct RunDestination {
  size_t start = std::string::npos;
  size_t end = std::string::npos;
  bool numbered = false;
  bool appending = false;
  bool Present() const { return end != std::string::npos; }
};

RunDestination FindDestination(const std::string& options) {
  RunDestination d;
  d.start = options.find("/D");
  if (d.start == std::string::npos) return d;
  d.start += 2;
  d.end = std::min(options.find('/', d.start), options.size());
  if (d.end - d.start > 3) {
    const auto digit = [&](size_t i) {
      return std::isdigit(static_cast<unsigned char>(options[i]));
    };
    d.numbered =
        options[d.end - 4] == '.' && digit(d.end - 3) && digit(d.end - 2) && digit(d.end - 1);
  }
  d.appending = d.start < options.size() && options[d.start] == '+';
  return d;
}

// The highest file list entry in use; 0 when none is.
int LastUsedEntry(const ListRecords& list) {
  for (int entry = kFileListEntries - 2; entry >= 1 && list.bytes != nullptr; --entry) {
    if (list.Option(entry) != " p  ") return entry;
  }
  return 0;
}

// The separator before each job: a line of hyphens with the job's number.
std::string JobSeparator(int job) {
  std::string number = std::to_string(job);
  number.insert(0, 4 - std::min<size_t>(4, number.size()), ' ');
  return "\r\n" + std::string(75, '-') + number + "\r\n";
}

}  // namespace

std::string Menu::JobOptions(platform::FarAddress& keyAddress, platform::FarAddress& textAddress) {
  // The engine reads its keys and writes its text through the menu.
  platform::HandleRegistry& handles = *machine_.handles;
  // Ctrl-C stops the job as Ctrl-B does: in the menu it is a key, not a signal.
  keyAddress = handles.RegisterKeyRoutine([this](uint16_t code) {
    const uint16_t read = screen_.ReadKey(code);
    return code == read_key::kRaw && read == kCtrlC ? key::kCtrlB : read;
  });
  // The windowed edition hands over only the key routine: the engine's own text routine
  // writes into the same console window.
  const bool windowed = machine_.desktop != nullptr;
  if (!windowed) {
    textAddress = handles.RegisterTextRoutine(
        [this](std::string_view text) { screen_.WriteWindowText(text); });
  }
  // Names written as Linux paths go to the job as the file layer's aliases.
  std::string options = BuildOptionString(block_, machine_.files);
  if (const size_t x = options.find("/X"); x != std::string::npos) options.insert(x + 2, "CRT");
  std::string routines =
      std::to_string(keyAddress.segment) + "," + std::to_string(keyAddress.offset);
  if (!windowed) {
    routines +=
        "," + std::to_string(textAddress.segment) + "," + std::to_string(textAddress.offset);
  }
  options.insert(0, "/X" + routines + "CRT");
  if (!windowed) options.insert(0, "/@D");
  return options;
}

std::string Menu::TakePictureName(const ListRecords& list, int entry) {
  std::string option = list.Option(entry);
  if (option.size() > 4 && option[4] == glyph::kFailureMark) {
    option.erase(4, 1);
    list.SetOption(entry, option);
  }
  std::string name = option.size() > 4 ? option.substr(4) : std::string();
  if (IsLinuxName(name)) {
    if (IsMaskName(name) || machine_.files == nullptr) return {};
    return machine_.files->AliasOfLinuxPath(name);
  }
  return CheckFileName(name) == kPlainFileName ? name : std::string();
}

void Menu::RunFromMenu() {
  screen_.ShowHelpLine(kRunHelpLine);
  runFailed_ = false;
  screen_.Terminal().JobsRunning(true);
  screen_.SetTextWindow(kListTop, 1, kListBottom, kColumns);
  screen_.SetCursor(kListTop, 1);
  platform::FarAddress keyAddress{};
  platform::FarAddress textAddress{};
  std::string options = JobOptions(keyAddress, textAddress);

  // The list's block shrinks to the entries in use while the engine has the rest of memory.
  const ListRecords list = lists_.FileList();
  const int last = LastUsedEntry(list);
  memory_.MemoryBlocks('d');
  memory_.MemoryBlocks('n', static_cast<uint32_t>((last + 2) * kFileListRecord));
  memory_.MemoryBlocks('r');

  const RunDestination destination = FindDestination(options);
  uint16_t result = 0;
  int jobs = 0;
  for (int entry = 1; entry <= last; ++entry) {
    const std::string name = TakePictureName(list, entry);
    if (name.empty()) continue;
    if (result != 2) {
      screen_.pageCounter = 0;
      screen_.WriteWindowText(JobSeparator(++jobs));
      // Later pictures of the run go into the output the first one opened, unless each has
      // a numbered one; the first opens it as the destination says.
      const bool addPlus =
          jobs > 1 && !destination.appending && !destination.numbered && destination.Present();
      if (addPlus) options.insert(destination.start, "+");
      screen_.Terminal().ShowPointer(true);
      runJob_(machine_, name + options, result);
      screen_.Terminal().ShowPointer(false);
      // The print queue's own reason, which the engine does not know.
      if (ReportPrintManagerFailure() && result == 0) result = 1;
      if (addPlus) options.erase(destination.start, 1);
      if (destination.numbered) {
        AddToNumberedName(options, destination.end - 1, screen_.pageCounter);
      }
      // SIGTERM or SIGHUP stopped the job: the rest of the list is left and the menu ends.
      if (machine_.breakHandlers != nullptr && machine_.breakHandlers->EndRequested()) {
        ended_ = true;
        result = 2;
      }
    }
    if (result != 0) {
      runFailed_ = true;
      std::string option = list.Option(entry);
      option.insert(4, 1, glyph::kFailureMark);
      list.SetOption(entry, option);
    }
  }

  machine_.handles->Unregister(keyAddress);
  if (machine_.desktop == nullptr) machine_.handles->Unregister(textAddress);
  EndSpoolRun(machine_);
  if (ReportPrintManagerFailure()) runFailed_ = true;
  screen_.Terminal().JobsRunning(false);
  screen_.SetTextWindow(1, 1, kRows, kColumns);
  memory_.MemoryBlocks('t');
  memory_.MemoryBlocks('d');
  memory_.MemoryBlocks('n', kFileListBytes);
  lists_.ResetFileList(last + 1);
}

}  // namespace quillet::menu

namespace quillet::menu {

namespace {

// Console output into the menu's scrolling text window.
class ScreenOutput : public platform::StandardOutput {
 public:
  explicit ScreenOutput(MenuScreen& screen) : screen_(screen) {}
  // Under a picture on the whole display the text goes onto the picture, as the
  // console edition's does; the hidden window is left as it was.
  void Write(std::string_view bytes) override {
    if (screen_.Terminal().TextOnPicture(bytes)) return;
    screen_.WriteWindowText(bytes);
  }

 private:
  MenuScreen& screen_;
};

}  // namespace

int RunMenu(const platform::Platform& machine, platform::TextScreen& terminal,
            ConfigurationBlock& block, const JobRunner& runJob) {
  MenuScreen screen(terminal, *machine.ticks);
  screen.files = machine.files;
  ProgramMemory memory(*machine.dosMemory, machine.desktop != nullptr
                                               ? ProgramMemory::Model::kHeap
                                               : ProgramMemory::Model::kDosBlock);
  if (!CheckStartup(screen, machine, memory, block)) return screen.startupExitCode;
  screen.pictureOnScreen = false;
  MenuLists lists(screen, block, memory, *machine.files);
  lists.ResetFileList(0);
  DocumentViewer viewer(screen, *machine.files, *machine.program);
  screen.help = [&viewer] { viewer.ViewDocument(); };
  // In the windowed edition the engine has no text routine from the menu: its own console
  // output is the same window, the menu's text window.
  ScreenOutput windowText(screen);
  platform::Platform services = machine;
  if (machine.desktop != nullptr) services.output = &windowText;
  Menu menu(screen, lists, block, memory, services, runJob);
  menu.saveConfigurations = [&] {
    KeepWindowPosition(terminal, block);
    if (machine.program != nullptr) (void)SaveConfigurations(screen, *machine.program, block);
  };
  menu.writeBatFile = [&](const std::string& optionString) {
    WriteBatFile(screen, *machine.files, block, optionString);
  };
  menu.MenuLoop();
  screen.RestoreScreen();
  return menu.Ended() ? 2 : 0;
}

}  // namespace quillet::menu
