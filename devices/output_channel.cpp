// The output channel: destinations, send operations, waits and the intermediate copy.
#include "devices/output_channel.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "job/job.h"
#include "job/job_status.h"
#include "job/port_names.h"
#include "job/text_utils.h"
#include "platform/desktop.h"
#include "platform/dos_files.h"
#include "platform/printer_ports.h"
#include "platform/serial_ports.h"

namespace quillet {

namespace {

constexpr uint8_t kXon = 0x11;
// Port register handshake: not busy, paper present, selected, no error.
constexpr uint8_t kReadyMask = 0xB8;
constexpr uint8_t kReadyValue = 0x98;
constexpr int kReadyTries = 16384;
constexpr uint8_t kStrobeOn = 0x0D;
constexpr uint8_t kStrobeOff = 0x0C;
// "Waiting" shows once no byte has gone for more than 37 ticks (about two seconds).
constexpr uint32_t kStallTicks = 37;
constexpr uint8_t kPrinterPollPace = 255;  // bytes between key polls
constexpr uint8_t kSerialPollPace = 63;    // status checks between key polls
constexpr uint8_t kDtrRts = platform::uart::kDtr | platform::uart::kRts;

constexpr std::string_view kOutputError = "\r\nOutput error\r\n";
constexpr std::string_view kSpoolJobTitle = "Korvath/W";
constexpr std::string_view kWaiting = "Waiting\b\b\b\b\b\b\b";
constexpr std::string_view kWaitingErased = "       \b\b\b\b\b\b\b";

platform::PrintManager* PrintManagerOf(const Job& job) {
  return job.platform.desktop != nullptr ? job.platform.desktop->printManager : nullptr;
}

}  // namespace

bool SpoolPrinter(Job& job, SpoolState& spool, char request, std::span<const uint8_t> bytes) {
  platform::PrintManager* manager = PrintManagerOf(job);
  if (manager == nullptr) return false;
  switch (request) {
    case spool_request::kPrint:
      if (bytes.empty()) break;
      // No job yet: open one. When that fails nothing is left open, so the next write
      // tries again; a job whose write was refused takes no more bytes until the close.
      // A job that the job before left open (the same run, no form feed) goes on.
      if (!spool.jobOpen) {
        spool.jobOpen = manager->JobOpen() || manager->OpenJob(kSpoolJobTitle);
        spool.spooling = spool.jobOpen;
      }
      if (spool.spooling && !manager->WriteJob(bytes)) spool.spooling = false;
      break;
    case spool_request::kAbort:
      // Esc alone lets the job print as far as it got; any failure, and Ctrl-B, take it
      // out of the queue.
      if (spool.jobOpen && job.jobStatus != 1) {
        manager->DeleteJob();
        spool = SpoolState{};
      }
      break;
    case spool_request::kClose:
      if (spool.jobOpen) {
        if (spool.spooling) {
          manager->CloseJob();
        } else {
          manager->DeleteJob();  // a refused write left it incomplete
        }
      }
      spool = SpoolState{};
      break;
    default:
      break;
  }
  return spool.spooling;
}

OutputChannel::OutputChannel(Job& job) : job_(job) {}

OutputChannel::~OutputChannel() {
  Close();
}

bool OutputChannel::IsSerial() const {
  return kind_ >= destination::kFirstSerial && kind_ <= destination::kLastSerial;
}

bool OutputChannel::IsBuffered() const {
  return kind_ >= destination::kDevice || kind_ == destination::kPrintManager;
}

void OutputChannel::ReportOutputError(uint8_t status) {
  WriteConsole(job_, kOutputError);
  job_.jobStatus = status;
}

void OutputChannel::ChooseDestination() {
  if (open_) Close();
  name_ = job_.settings.destinationName;
  directPort_ = false;
  fill_ = 0;
  written_ = false;
  waiting_ = false;
  stallCounter_ = kPrinterPollPace;
  portBase_ = 0;

  // The print manager goes before every other rule, but only in the windowed edition:
  // in the console edition "W" is a file like any other. Nothing is opened until the
  // first bytes go.
  if (name_ == "W" && PrintManagerOf(job_) != nullptr) {
    kind_ = destination::kPrintManager;
    spool_ = SpoolState{};
    open_ = true;
    return;
  }

  int cell = PortNameCell(name_);
  if (cell == 0) {
    OpenFileOrDevice();
    return;
  }
  // A port the machine does not have is an error, not a page sent nowhere.
  bool present = false;
  if (cell >= 12) {
    kind_ = static_cast<uint16_t>(cell - 12);
    directPort_ = true;
    if (auto* ports = job_.platform.printerPorts) portBase_ = ports->BaseAddress(kind_);
    present = portBase_ != 0;
  } else {
    kind_ = static_cast<uint16_t>(cell - 1);
    if (kind_ <= destination::kLastPrinter) {
      auto* ports = job_.platform.printerPorts;
      present = ports != nullptr && ports->PrinterPresent(kind_);
    } else {
      if (auto* ports = job_.platform.serialPorts) portBase_ = ports->BaseAddress((kind_ - 3) / 2);
      present = portBase_ != 0;
      lastReceived_ = kXon;
    }
  }
  if (!present) {
    ReportOutputError(status::kOutputOpenFailed);
    return;
  }
  open_ = true;
}

void OutputChannel::OpenFileOrDevice() {
  const JobSettings& s = job_.settings;
  platform::DosFiles* files = job_.platform.files;
  // A drive that would make DOS ask for another diskette is refused before DOS is asked.
  if (files == nullptr || (!s.destinationIsDevice && IsPhantomDrive(name_))) {
    ReportOutputError(status::kOutputOpenFailed);
    return;
  }
  // Writing over the picture would spoil it while it is being read.
  if (!s.destinationIsDevice && files->SameFile(name_, s.inputName)) {
    ReportOutputError(status::kOutputOpenFailed);
    return;
  }
  uint16_t handle = 0;
  bool appendFailed = false;
  if (s.appendOutput) {
    handle = OpenReadWriteWhenRead();
    if (job_.jobStatus > 1) return;
    if (handle != 0) {
      if (files->IsCharacterDevice(handle)) {
        files->SetRawMode(handle);
        kind_ = destination::kDevice;
      } else {
        kind_ = destination::kAppendedFile;
        files->Seek(handle, 0, platform::SeekOrigin::kEnd);
      }
    } else {
      appendFailed = true;
    }
  } else if (uint16_t existing = files->OpenForReading(name_); existing != 0) {
    bool device = files->IsCharacterDevice(existing);
    files->Close(existing);
    if (!device) {
      // The name goes out as DOS holds it, NUL included; the BS steps back over the NUL.
      std::string question = "\r\nOverwrite file ";
      question += ShownName(files, name_);
      question += '\0';
      question += "\b? (Y/N) ";
      WriteConsole(job_, question);
      uint16_t key = CallKeyRoutine(job_, key_event::kReadKey);
      if (key != 'y' && key != 'Y') {
        WriteConsole(job_, "N");
        job_.jobStatus = status::kOutputOpenFailed;
        return;
      }
      WriteConsole(job_, "Y");
    }
  }
  if (handle == 0) {
    // An existing file is opened, not created, so it keeps its bytes until the first
    // flush; the close cuts it after the last byte written.
    if (!appendFailed) handle = OpenReadWriteWhenRead();
    if (job_.jobStatus > 1) return;
    if (handle == 0) handle = files->Create(name_);
    if (handle == 0) {
      ReportOutputError(status::kOutputOpenFailed);
      return;
    }
    if (files->IsCharacterDevice(handle)) {
      files->SetRawMode(handle);
      kind_ = destination::kDevice;
    } else {
      kind_ = destination::kFile;
    }
  }
  handle_ = handle;
  open_ = true;
  CallKeyRoutine(job_, key_event::kDestinationOpened);
}

uint16_t OutputChannel::OpenReadWriteWhenRead() {
  platform::DosFiles& files = *job_.platform.files;
  lastByteTicks_ = job_.platform.ticks->ReadTicks();
  uint16_t handle = files.OpenReadWrite(name_);
  // A FIFO that nobody reads yet: each try pauses briefly, so the keys are polled on
  // every one, as for a stalled printer, until a reader comes or Ctrl-B stops the job.
  while (handle == 0 && files.OpenAwaitsReader()) {
    if (!waiting_ && StallElapsed()) ShowWaiting();
    PollKeys(job_);
    if (job_.jobStatus > 1) break;
    handle = files.OpenReadWrite(name_);
  }
  EraseWaiting();
  return handle;
}

std::string OutputChannel::DestinationMessage() const {
  std::string text;
  if (kind_ == destination::kDevice || kind_ == destination::kPrintManager) {
    text = "to device ";
  } else if (IsBuffered()) {
    text = "file ";
  } else if (directPort_ || IsSerial()) {
    text = "to port ";
  } else {
    text = "to printer ";
  }
  return text + ShownName(job_.platform.files, name_);
}

void OutputChannel::SendBytes(std::span<const uint8_t> source, size_t count, size_t stride) {
  if (job_.jobStatus > 1 || !open_ || count == 0 || source.empty()) return;
  // Never read past the source.
  if (stride != 0) count = std::min(count, (source.size() - 1) / stride + 1);
  if (IsBuffered()) {
    WriteBuffered(source, count, stride);
  } else if (IsSerial()) {
    WriteSerial(source, count, stride);
  } else {
    WritePrinter(source, count, stride);
  }
}

void OutputChannel::SendByte(uint8_t value) {
  SendBytes(std::span<const uint8_t>(&value, 1), 1, 1);
}

void OutputChannel::SendFill(size_t count) {
  static constexpr uint8_t kZero = 0;
  SendBytes(std::span<const uint8_t>(&kZero, 1), count, 0);
}

void OutputChannel::SendString(std::string_view text) {
  Send(text);
}

void OutputChannel::Send(std::string_view bytes) {
  auto data = reinterpret_cast<const uint8_t*>(bytes.data());
  SendBytes(std::span<const uint8_t>(data, bytes.size()), bytes.size(), 1);
}

void OutputChannel::SendDecimal(int16_t value) {
  Send(std::to_string(value));
}

void OutputChannel::SendDecimalTail(int16_t value) {
  std::string text = std::to_string(value);
  Send(std::string_view(text).substr(1));
}

void OutputChannel::SendReal(double value) {
  char text[64];
  int n = std::snprintf(text, sizeof text, "%.8f", value);
  std::string_view digits(text, static_cast<size_t>(std::clamp(n, 0, 63)));
  while (!digits.empty() && digits.back() == '0') digits.remove_suffix(1);
  if (!digits.empty() && digits.back() == '.') digits.remove_suffix(1);
  Send(digits);
}

void OutputChannel::SendWordLittleEndian(uint16_t value) {
  const uint8_t bytes[2] = {static_cast<uint8_t>(value & 0xFF), static_cast<uint8_t>(value >> 8)};
  SendBytes(bytes, 2, 1);
}

void OutputChannel::SendWordBigEndian(uint16_t value) {
  const uint8_t bytes[2] = {static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value & 0xFF)};
  SendBytes(bytes, 2, 1);
}

void OutputChannel::WriteBuffered(std::span<const uint8_t> source, size_t count, size_t stride) {
  const uint8_t* from = source.data();
  while (count > 0) {
    if (job_.jobStatus > 1) {
      fill_ = 0;
      return;
    }
    size_t n = std::min(count, kBufferSize - fill_);
    uint8_t* to = buffer_.data() + fill_;
    if (stride == 1) {
      std::memcpy(to, from, n);
    } else if (stride == 0) {
      std::memset(to, *from, n);
    } else {
      for (size_t i = 0; i < n; ++i) to[i] = from[i * stride];
    }
    if (stride != 0) from += n * stride;
    fill_ += n;
    count -= n;
    // Keys are looked at once per full buffer.
    if (fill_ == kBufferSize) {
      PollKeys(job_);
      Flush();
    }
  }
}

bool OutputChannel::StallElapsed() {
  uint32_t now = job_.platform.ticks->ReadTicks();
  uint32_t elapsed =
      now >= lastByteTicks_ ? now - lastByteTicks_ : now + platform::kTicksPerDay - lastByteTicks_;
  return elapsed > kStallTicks;
}

void OutputChannel::ShowWaiting() {
  WriteConsole(job_, kWaiting);
  waiting_ = true;
}

void OutputChannel::EraseWaiting() {
  if (!waiting_) return;
  WriteConsole(job_, kWaitingErased);
  waiting_ = false;
}

bool OutputChannel::SendDirect(int port, uint8_t value) {
  platform::PrinterPorts& ports = *job_.platform.printerPorts;
  ports.WriteData(port, value);
  for (int tries = 0; tries < kReadyTries; ++tries) {
    if ((ports.ReadStatus(port) & kReadyMask) == kReadyValue) {
      ports.WriteControl(port, kStrobeOn);
      ports.WriteControl(port, kStrobeOff);
      return true;
    }
  }
  // Not ready in time: no strobe, so the byte is not latched twice when tried again.
  return false;
}

void OutputChannel::WritePrinter(std::span<const uint8_t> source, size_t count, size_t stride) {
  platform::PrinterPorts& ports = *job_.platform.printerPorts;
  const int port = kind_;
  uint8_t savedTimeOut = 0;
  if (directPort_) {
    if (portBase_ == 0) return;
  } else {
    // The BIOS gives up on a busy printer after one time-out unit, so that the wait
    // happens here, where the keys are polled.
    savedTimeOut = ports.TimeOut(port);
    ports.SetTimeOut(port, 1);
  }
  // The stall is measured from the call, not from the previous band's last byte.
  lastByteTicks_ = job_.platform.ticks->ReadTicks();
  std::array<uint8_t, kPrinterPollPace> run;
  size_t next = 0;
  while (next < count) {
    if (waiting_) {
      PollKeys(job_);
    } else if (StallElapsed()) {
      ShowWaiting();
      PollKeys(job_);
      stallCounter_ = kPrinterPollPace;
    } else if (--stallCounter_ == 0) {
      PollKeys(job_);
      stallCounter_ = kPrinterPollPace;
    }
    if (job_.jobStatus > 1) break;

    size_t sent = 0;
    if (directPort_) {
      sent = SendDirect(port, source[next * stride]) ? 1 : 0;
    } else {
      // The bytes up to the next key poll go to the BIOS service in one call.
      size_t batch = std::min<size_t>(count - next, stallCounter_);
      std::span<const uint8_t> bytes;
      if (stride == 1) {
        bytes = source.subspan(next, batch);
      } else {
        for (size_t i = 0; i < batch; ++i) run[i] = source[(next + i) * stride];
        bytes = std::span<const uint8_t>(run.data(), batch);
      }
      platform::PrinterSendResult result = ports.Send(port, bytes);
      sent = std::min(result.sent, batch);
      if (sent > 1) stallCounter_ = static_cast<uint8_t>(stallCounter_ - (sent - 1));
      // A refused byte (time-out, I/O error, out of paper) is tried again after a poll.
      if (sent < batch) stallCounter_ = 1;
    }
    if (sent == 0) {
      stallCounter_ = 1;
      continue;
    }
    next += sent;
    lastByteTicks_ = job_.platform.ticks->ReadTicks();
    EraseWaiting();
  }
  if (!directPort_) ports.SetTimeOut(port, savedTimeOut);
}

void OutputChannel::WriteSerial(std::span<const uint8_t> source, size_t count, size_t stride) {
  platform::SerialPorts& ports = *job_.platform.serialPorts;
  const int port = (kind_ - destination::kFirstSerial) / 2;
  const bool hardwareHandshake = (kind_ & 1) != 0;
  lastByteTicks_ = job_.platform.ticks->ReadTicks();

  // One step of a wait: every 63 checks the keys are polled, and "Waiting" shows once
  // the port has taken no byte for about two seconds. False when the job must stop.
  auto paceWait = [this]() {
    if (--stallCounter_ == 0) {
      if (!waiting_ && StallElapsed()) ShowWaiting();
      PollKeys(job_);
      stallCounter_ = kSerialPollPace;
    }
    return job_.jobStatus <= 1;
  };

  for (size_t next = 0; next < count && job_.jobStatus <= 1; ++next) {
    ports.WriteModemControl(port, kDtrRts);
    for (;;) {
      if (!paceWait()) return;
      if (hardwareHandshake) {
        const uint8_t kReady = platform::uart::kCts | platform::uart::kDsr;
        if ((ports.ReadModemStatus(port) & kReady) == kReady) break;
      } else {
        // XOFF, or anything else the printer sends, holds output until the next XON.
        if (ports.ReadLineStatus(port) & platform::uart::kDataReady) {
          lastReceived_ = ports.ReadData(port);
        }
        if (lastReceived_ == kXon) break;
      }
    }
    while ((ports.ReadLineStatus(port) & platform::uart::kHoldingEmpty) == 0) {
      if (!paceWait()) return;
    }
    ports.WriteData(port, source[next * stride]);
    lastByteTicks_ = job_.platform.ticks->ReadTicks();
    EraseWaiting();
  }
}

void OutputChannel::Flush() {
  if (IsPrintManager()) {
    // The print manager's refusal has no message of its own.
    if (fill_ > 0 && job_.jobStatus <= 1 && open_ &&
        !SpoolPrinter(job_, spool_, spool_request::kPrint,
                      std::span<const uint8_t>(buffer_.data(), fill_))) {
      job_.jobStatus = status::kOutputFailed;
    }
    fill_ = 0;
    return;
  }
  if (fill_ > 0 && job_.jobStatus <= 1 && handle_ != 0) {
    long n = job_.platform.files->Write(handle_, std::span<const uint8_t>(buffer_.data(), fill_));
    // Only a write that went through lets the close cut the file: after a failed first
    // write an existing file keeps its old contents.
    if (n != static_cast<long>(fill_)) {
      ReportOutputError(status::kOutputFailed);
    } else {
      written_ = true;
    }
  }
  fill_ = 0;
}

void OutputChannel::EndSpoolJob() {
  if (!IsPrintManager()) return;
  if (job_.jobStatus != status::kOk) SpoolPrinter(job_, spool_, spool_request::kAbort);
  SpoolPrinter(job_, spool_, spool_request::kClose);
}

void OutputChannel::LeaveSpoolJobOpen() {
  spool_ = SpoolState{};
}

void OutputChannel::Close() {
  if (!open_) return;
  EndSpoolJob();
  open_ = false;
  fill_ = 0;
  EraseWaiting();
  if (IsPrintManager()) {
    // Nothing more to release: the job went with its end.
  } else if (IsBuffered()) {
    platform::DosFiles* files = job_.platform.files;
    // Writing nothing at the position cuts off what an older, longer file had beyond it.
    if (written_) files->Write(handle_, {});
    files->Close(handle_);
    handle_ = 0;
  } else if (IsSerial()) {
    int port = (kind_ - destination::kFirstSerial) / 2;
    job_.platform.serialPorts->WriteModemControl(port, 0);  // DTR and RTS off
    job_.platform.serialPorts->Release(port);
  } else {
    job_.platform.printerPorts->Release(kind_);
  }
}

bool OutputChannel::CopyFile(std::string_view name, size_t skip) {
  platform::DosFiles* files = job_.platform.files;
  uint16_t source = files != nullptr ? files->OpenForReading(name) : 0;
  auto reportError = [&]() {
    std::string message = "\r\nError copying ";
    message += ShownName(files, name);
    message += "\r\n";
    WriteConsole(job_, message);
    job_.jobStatus = status::kOptionError;  // 18, as for a file that cannot be read
  };
  if (source == 0) {
    reportError();
    return false;
  }
  bool reachedEnd = false;
  if (job_.jobStatus == 0) {
    std::vector<uint8_t> block(kCopyBlockSize);
    size_t from = skip > 0 ? skip - 1 : 0;  // only the first block is skipped into
    while (job_.jobStatus <= 1) {
      long n = files->Read(source, block);
      if (n < 0) {
        reportError();
        break;
      }
      if (n == 0) {
        reachedEnd = true;
        break;
      }
      size_t length = static_cast<size_t>(n);
      if (length > from) {
        SendBytes(std::span<const uint8_t>(block.data() + from, length - from), length - from, 1);
      }
      from = 0;
    }
  }
  Flush();
  files->Close(source);
  // Esc (status 1) lets the copy run to its end; anything above stopped a byte short.
  return reachedEnd && job_.jobStatus <= 1;
}

void FinishIntermediateFile(Job& job, OutputChannel& channel) {
  JobSettings& s = job.settings;
  if (s.intermediateName.empty()) return;
  std::swap(s.destinationName, s.intermediateName);  // the port, and the file written
  // A job that failed before its copy left the file unfinished: it goes. Once the printer
  // file is finished it is the user's only copy of the job until every byte is at the port.
  bool keep = false;
  if (job.jobStatus == 0) {
    channel.ChooseDestination();
    keep = true;
    if (job.jobStatus == 0) {
      WriteNewLineText(job, "Copying ");
      if (s.verbose) {
        WriteConsole(job, ShownName(job.platform.files, s.intermediateName) + " " +
                              channel.DestinationMessage());
      }
      keep = !channel.CopyFile(s.intermediateName, 1);
      channel.Close();
      WriteNewLine(job);
    }
  }
  if (!keep && job.platform.files != nullptr) job.platform.files->Delete(s.intermediateName);
}

}  // namespace quillet
