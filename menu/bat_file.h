// The batch file that prints pictures later with the current configuration's options: a
// DOS BAT file, or, for a name ending in ".SH", a shell script that runs the installed
// program the same way.
#pragma once

#include <string>
#include <string_view>

#include "menu/item_table.h"
#include "menu/screen.h"
#include "platform/dos_files.h"

namespace quillet::menu {

// The longest option string that goes on the one command line of a BAT file, and the
// longest tail that the three-line form keeps in the variable QUILLET.
inline constexpr size_t kOneLineOptions = 96;
inline constexpr size_t kVariableOptions = 112;

// The contents of the BAT file for `optionString` (its "/X" option already taken out): one
// line "@QUILLET options/G%1 %2 ... %9" for a short string; else the string is cut in front
// of its first "/" after which at most 112 characters follow, and the tail is set in the
// variable QUILLET around that line. Lines end in CR LF, the last one in nothing. Empty
// when no "/" allows such a cut. `pathLength`: the string ends in a destination written as
// a Linux path, this many characters long with its "/D": it runs to the end of its
// argument, so the options go in one quoted argument of their own.
std::string BatFileText(std::string_view optionString, size_t pathLength = 0);

// The shell script for `optionString`: it runs the program found on PATH with the options
// and "/G" as its first argument and the script's own arguments after it, each kept whole.
// With `pathLength` as for BatFileText, "/G" is an argument of its own after the options.
std::string ShellScriptText(std::string_view optionString, size_t pathLength = 0);

// Writes the file named by the "BAT file" item (upper-cased) from the option string just
// built from the current configuration, without its "/X" option; a name ending in ".SH"
// gets the shell script, made executable. Shows help line 7, "creating " and the name on
// row 10, asks "Overwrite file? (Y/N)" on row 12 when the file exists, and ends with
// "complete" or "*** failed" on row 12. True when the file was written.
bool WriteBatFile(MenuScreen& screen, platform::DosFiles& files, const ConfigurationBlock& block,
                  std::string optionString);

}  // namespace quillet::menu
