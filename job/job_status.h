// How every stage reports: the job status byte with its codes, the exit code, the
// console writer (to standard output or the caller's text routine), the key poll with
// its stop keys, the elapsed-time clock and the banner.
#pragma once

#include <cstdint>
#include <string_view>

namespace quillet {

struct Job;

// Status codes. Esc adds bit 0 to whatever the status is; Ctrl-B stores kStatusBreak.
namespace status {
inline constexpr uint8_t kOk = 0;
inline constexpr uint8_t kInputError = 2;
inline constexpr uint8_t kOptionError = 18;
inline constexpr uint8_t kOutputTooWide = 20;
inline constexpr uint8_t kImageTooWide = 21;
inline constexpr uint8_t kOutputFailed = 22;
inline constexpr uint8_t kNoExtendedMemory = 24;
inline constexpr uint8_t kSystemTooSmall = 26;  // old DOS, too little memory
inline constexpr uint8_t kOutputOpenFailed = 28;
inline constexpr uint8_t kInterpreterTooWide = 31;
inline constexpr uint8_t kLibraryMissing = 33;
inline constexpr uint8_t kBreak = 255;
}  // namespace status

// Key routine codes.
namespace key_event {
inline constexpr uint16_t kReadKey = 0;
inline constexpr uint16_t kKeyWaiting = 1;
inline constexpr uint16_t kTextMode = 100;
inline constexpr uint16_t kPictureShown = 101;
inline constexpr uint16_t kDestinationOpened = 102;
}  // namespace key_event

// 0 for status 0, 2 for an odd status (Esc, Ctrl-B, and the odd error codes), else 1.
uint16_t ExitCode(uint8_t jobStatus);

// Writes one text, unless console output is off: to standard output while a picture is
// on the screen or when no text routine was given, else to the caller's text routine.
void WriteConsole(Job& job, std::string_view text);
void WriteLine(Job& job, std::string_view text);         // text, CR LF
void WriteNewLineText(Job& job, std::string_view text);  // CR LF, text
void WriteNewLine(Job& job);
void WriteNumber(Job& job, long value, int width = 0);  // right-aligned in width
void WriteReal(Job& job, double value, int width, int decimals);
void WriteChar(Job& job, char c);

// Calls the job's key routine (the caller's, or the engine's own keyboard routine).
uint16_t CallKeyRoutine(Job& job, uint16_t code);

// Drains waiting keys: Ctrl-B sets the status to 255, Esc sets its bit 0, others go.
void PollKeys(Job& job);

// After a poll, 0 when the status is set; otherwise waits for one key: Ctrl-B stops the
// job and returns 2, Esc returns 13 like Enter, any other key is returned as read.
uint16_t WaitKey(Job& job);

// Whole seconds since the timer start (midnight wrap allowed); restart sets the start.
uint32_t ElapsedSeconds(Job& job, bool restart);

// The 80-character banner line (CR LF included): "Quillet/D" for the console edition,
// "Quillet/W" for the windowed edition.
std::string_view BannerLine(bool windowedEdition = false);

// CR LF and the banner line when the banner is on; then CR LF unless the blank line is off.
void WriteBanner(Job& job);

}  // namespace quillet
