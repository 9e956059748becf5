// The field editor: a fixed-width stretch of a list line edited in place, and the tests a
// value must pass before the user may leave its field (numbers, colours, byte lists, DOS
// file names and masks, one-letter answers).
#pragma once

#include <string>
#include <string_view>

namespace quillet::platform {
class DosFiles;
}

namespace quillet::menu {

class MenuScreen;

// Results of CheckFileName.
inline constexpr int kPlainFileName = 0;
inline constexpr int kFileMask = 1;
inline constexpr int kLoneDeviceName = 2;
inline constexpr int kBadFileName = 3;

// Classifies a DOS name (upper-cased first): 0 plain file name, 1 with wildcards (a mask),
// 2 a lone DOS device name, 3 not a valid name. Parts are 8.3 names; wildcards only in
// the last part; the directories before it span fewer than 64 characters.
int CheckFileName(std::string_view name);

// True when a name is written the Linux way rather than as a DOS name: a path with "/" or
// "~", or a name DOS could not take (long, with blanks or other characters); a name with
// "\\" is always a DOS name.
bool IsLinuxName(std::string_view name);

// True when a file list value is a mask: a DOS mask, or a Linux name with "*" or "?".
bool IsMaskName(std::string_view name);

// True when value is exactly one of `letters` (at most 8 looked at) in either case; it is
// then stored upper-cased.
bool CheckChoice(std::string& value, std::string_view letters);

// The type test of a finished field. `fieldSpec` is the text between "<" and ">": the type
// letter, then the argument text. Removes blanks at both ends of `value`, normalises it
// (separators, upper case, the "*.*" of a directory for type g) and returns the complete
// message ("must be ..."), or "" when the value is accepted. With a file layer, file
// fields also take Linux paths whose directory exists; the message names a missing one.
// A numeric field whose value the engine reads as the argument of option `engineOption`
// must also be accepted by the engine's own option reader; when it is not, the message is
// the type's.
std::string CheckFieldValue(std::string& value, std::string_view fieldSpec,
                            platform::DosFiles* files = nullptr, char engineOption = 0);

// Draws `value` in the field of `width` characters whose first character is at `row`,
// `column` and, with mode 1, lets the user edit it until a finishing key, showing insert
// mode and messages at `messageColumn`. Mode 0 only draws. Returns the accepted value; the
// key that ended editing is screen.LastKey(). `engineOption` as for CheckFieldValue.
std::string EditField(MenuScreen& screen, std::string_view value, int row, int column,
                      std::string_view fieldSpec, int mode, int width, int messageColumn,
                      char engineOption = 0);

}  // namespace quillet::menu
