// The main menu: the grid of entries with its hot keys and clicks, the lists each entry
// opens, and "Run", which prints every picture of the file list with the current
// configuration, the engine's messages scrolling in the lower window.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "menu/command_line.h"
#include "menu/item_table.h"
#include "platform/handle_registry.h"
#include "platform/platform.h"
#include "platform/text_screen.h"

namespace quillet::menu {

class MenuScreen;
class MenuLists;
class ProgramMemory;
struct ListRecords;

class Menu {
 public:
  // None is owned. `runJob` runs one print job as RunJob does.
  Menu(MenuScreen& screen, MenuLists& lists, ConfigurationBlock& block, ProgramMemory& memory,
       const platform::Platform& machine, JobRunner runJob = RunJob);

  // The actions of "save configurations" and of writing the BAT file.
  std::function<void()> saveConfigurations;
  std::function<void(const std::string& optionString)> writeBatFile;

  // Runs the main menu until "eXit", or until a signal ends the program during a job.
  void MenuLoop();
  // Prints every picture of the file list with the current option string.
  void RunFromMenu();

  const std::string& OptionString() const { return optionString_; }
  int SelectedColumn() const { return column_; }
  int SelectedRow() const { return row_; }
  // A signal asked the program to end while a job ran.
  bool Ended() const { return ended_; }
  // A picture of the last run failed or was stopped.
  bool RunFailed() const { return runFailed_; }

 private:
  void ShowCellList(int column, int row);
  // The run's messages stay on screen under a help line that says a picture failed, until
  // a key or a click.
  void KeepRunMessages();
  // The run's option string: the configuration's options with the menu's key routine (and,
  // in the console edition, its text routine and "/@D") handed to the engine; the routines'
  // addresses are given back for their release.
  std::string JobOptions(platform::FarAddress& keyAddress, platform::FarAddress& textAddress);
  // The picture of file list entry `entry` as the job names it, its failure mark taken off;
  // empty for an entry that names no single picture (blank, a mask, a device, a bad name).
  std::string TakePictureName(const ListRecords& list, int entry);
  // Writes what the print manager says failed, if anything; true when it did.
  bool ReportPrintManagerFailure();
  // Acts on Enter for a cell; false when the menu is to end.
  bool Act(int column, int row, bool& fullRedraw);

  MenuScreen& screen_;
  MenuLists& lists_;
  ConfigurationBlock& block_;
  ProgramMemory& memory_;
  platform::Platform machine_;  // a bundle of pointers, kept by value
  JobRunner runJob_;
  std::string optionString_;
  int column_ = 1;  // the "gif file" cell
  int row_ = 0;
  bool ended_ = false;
  bool runFailed_ = false;
};

// Menu mode of the program: the startup checks, the file list, the menu until "eXit",
// and the screen given back. `saveConfigurations` and `writeBatFile` are the menu's two
// file actions. Returns the exit code: 0, 1 for a terminal the menu cannot use that said
// what it lacks, or 2 when a signal ended the program during a job.
int RunMenu(const platform::Platform& machine, platform::TextScreen& terminal,
            ConfigurationBlock& block, const JobRunner& runJob = RunJob);

}  // namespace quillet::menu
