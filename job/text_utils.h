// Small operations on texts and DOS file names shared by the engine and the menu.
#pragma once

#include <string>
#include <string_view>

namespace quillet {

namespace platform {
class DosFiles;
class ProgramFile;
}  // namespace platform

// Mode "l" removes leading blanks, "t" trailing, "b" both, "a" both and every inner one.
void TrimText(std::string& text, char mode);

// Upper-cases "a".."z" over the first `count` characters; a negative count lower-cases
// "A".."Z" over the first -count characters.
void UpperCaseText(std::string& text, int count);

// True for the DOS device names CON NUL AUX COM1..COM4 PRN LPT1..LPT3 (exact case).
bool IsDeviceName(std::string_view name);

// Deletes everything up to and including the last ":" or "\".
void StripPath(std::string& name);

// Truncates after the last ":" or "\" (empty when there is none).
void KeepPath(std::string& name);

// Drive and directory of the running program, with the trailing "\".
std::string ProgramDirectory(platform::ProgramFile& program);

// A DOS file name as messages show it to the user: the path as the user wrote it, or
// the host's own path, as the file layer knows them; the name itself without a layer.
std::string ShownName(platform::DosFiles* files, std::string_view dosName);

// True when using the drive of `name` would make DOS ask for a diskette swap. Linux has
// no such drives, so this is always false here.
bool IsPhantomDrive(std::string_view name);

}  // namespace quillet
