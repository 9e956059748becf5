// The one byte channel all printer and file output of a job passes through: the "/D"
// destination (printer port through the BIOS or its registers, serial port with hardware
// or XON/XOFF handshake, DOS device, standard output or FIFO, new, overwritten or appended
// file, the desktop's print manager in the windowed edition), the send operations the
// encoders use, the waits with their key polling, and the final copy of an intermediate
// file to its port.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "devices/device_table.h"

namespace quillet {

struct Job;

// Destination kinds: 0..2 printer ports LPT1..LPT3; 3..10 serial ports COM1..COM4 with
// hardware (odd) or XON/XOFF (even) handshake; 11 the desktop's print manager (windowed
// edition only); 13 DOS device; 14 file; 15 appended file.
namespace destination {
inline constexpr uint16_t kLastPrinter = 2;
inline constexpr uint16_t kFirstSerial = 3;
inline constexpr uint16_t kLastSerial = 10;
inline constexpr uint16_t kPrintManager = 11;
inline constexpr uint16_t kDevice = 13;
inline constexpr uint16_t kFile = 14;
inline constexpr uint16_t kAppendedFile = 15;
}  // namespace destination

// The spool state of a print-manager destination: a job is open on the default printer
// (the printer and its job are one thing to the print manager), and the last write to it
// went through.
struct SpoolState {
  bool jobOpen = false;
  bool spooling = false;  // only while a job is open and no write has been refused
};

// Spool requests: print data, close, abort.
namespace spool_request {
inline constexpr char kPrint = 'P';
inline constexpr char kClose = 'C';
inline constexpr char kAbort = 'A';
}  // namespace spool_request

// The print manager's side of the destination. "P" with bytes opens a job titled
// "Korvath/W" on the default printer when none is open, then writes them; "P" with no
// bytes does nothing. "C" ends the open job so that it prints (a job whose write was
// refused is removed instead, it is incomplete). "A", asked for before "C" when a job
// ends with a non-zero status: a job stopped with Esc alone (status 1) is left to print
// as far as it got, as a port still ejects the page; a job that failed or was stopped
// with Ctrl-B is removed from the queue. True while spooling works. Without a print
// manager every request fails.
bool SpoolPrinter(Job& job, SpoolState& spool, char request, std::span<const uint8_t> bytes = {});

class OutputChannel : public ByteSink {
 public:
  static constexpr size_t kBufferSize = 2048;
  static constexpr size_t kCopyBlockSize = 4096;

  explicit OutputChannel(Job& job);
  ~OutputChannel() override;
  OutputChannel(const OutputChannel&) = delete;
  OutputChannel& operator=(const OutputChannel&) = delete;

  // Job start (and the final copy): looks the settings' destination name up and sets up
  // the port, or opens the file or device. Failures set the job status with their message.
  void ChooseDestination();

  // Send operations. Nothing is written once the job status is above 1.
  void SendBytes(std::span<const uint8_t> source, size_t count, size_t stride);  // stride 0: repeat
  void SendByte(uint8_t value);
  void SendFill(size_t count);  // count zero bytes
  void SendString(std::string_view text);
  void SendDecimal(int16_t value);      // "-12"
  void SendDecimalTail(int16_t value);  // the decimal text without its first character
  void SendReal(double value);          // 8 decimals, trailing "0" and "." removed
  void SendWordLittleEndian(uint16_t value);
  void SendWordBigEndian(uint16_t value);
  void Send(std::string_view bytes) override;  // the page start and end strings

  // Writes the buffer of a file or device destination, or hands it to the print manager.
  void Flush();
  // Ends the print manager's job (after a page with form feed, and at the end of the
  // job): an abort request when the job status is not 0, then the close. Nothing for
  // other destinations or when no job is open.
  void EndSpoolJob();
  // The spool job stays open with the print manager for the next job of the run, which
  // ends it; this channel lets go of it.
  void LeaveSpoolJobOpen();
  // Ends the destination: a file is cut after the last byte written (when anything was
  // written) and closed; a serial port's DTR and RTS go off; ports are released.
  void Close();
  // Sends a file's bytes, leaving out the first skip - 1 of its first 4096-byte block.
  // True when every byte went: the file was read to its end and the job was not stopped
  // or failed on the way (Esc alone lets the copy finish).
  bool CopyFile(std::string_view name, size_t skip);

  // "to device NAME" (also the print manager), "file NAME", "to port NAME" or
  // "to printer NAME".
  std::string DestinationMessage() const;

  uint16_t kind() const { return kind_; }
  bool directPort() const { return directPort_; }
  bool IsSerial() const;
  bool IsBuffered() const;
  bool IsOpen() const { return open_; }
  bool IsPrintManager() const { return kind_ == destination::kPrintManager; }

 private:
  void OpenFileOrDevice();
  // Opens the destination for reading and writing (DOS 3D02h), waiting for a FIFO's reader.
  uint16_t OpenReadWriteWhenRead();
  void ReportOutputError(uint8_t status);
  void WriteBuffered(std::span<const uint8_t> source, size_t count, size_t stride);
  void WritePrinter(std::span<const uint8_t> source, size_t count, size_t stride);
  void WriteSerial(std::span<const uint8_t> source, size_t count, size_t stride);
  bool SendDirect(int port, uint8_t value);  // false: the printer was not ready in time
  bool StallElapsed();
  void ShowWaiting();
  void EraseWaiting();

  Job& job_;
  uint16_t kind_ = destination::kFile;
  bool directPort_ = false;
  bool open_ = false;  // a port is set up or a handle is open
  std::string name_;   // the destination as chosen
  uint16_t handle_ = 0;
  uint16_t portBase_ = 0;
  uint8_t lastReceived_ = 0x11;
  uint8_t stallCounter_ = 255;
  bool waiting_ = false;
  bool written_ = false;
  uint32_t lastByteTicks_ = 0;
  size_t fill_ = 0;
  SpoolState spool_;
  std::array<uint8_t, kBufferSize> buffer_{};
};

// The end of a job that printed through an intermediate file: names swapped back and,
// when the job went well, the file copied to its port with "Copying ". The file is deleted
// after a complete copy, and when the job failed before the copy (it is unfinished then);
// a copy that stops short (a read error, "Error copying ", or Ctrl-B at a stalled port)
// leaves it whole for the user. Call after the job's destination has been closed.
void FinishIntermediateFile(Job& job, OutputChannel& channel);

}  // namespace quillet
