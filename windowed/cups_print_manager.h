// The print manager of the windowed edition on CUPS: raw jobs for the user's default
// destination (the lpoptions default, else the server's), so that the printer stream goes
// to the printer unchanged and queues with the other programs' jobs.
#pragma once

#include <cups/cups.h>

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "platform/desktop.h"

namespace quillet::windowed {

class CupsPrintManager : public platform::PrintManager {
 public:
  // How long a connection to the server, and any wait on it, may take before the job
  // fails instead of hanging.
  static constexpr int kConnectMilliseconds = 5000;
  static constexpr double kWaitSeconds = 10.0;
  // How often `whileWaiting` is asked while the server keeps the program waiting.
  static constexpr double kPollSeconds = 0.1;

  CupsPrintManager() = default;
  ~CupsPrintManager() override;  // a job still open is removed
  CupsPrintManager(const CupsPrintManager&) = delete;
  CupsPrintManager& operator=(const CupsPrintManager&) = delete;

  // Connects to the server the user's CUPS set-up names, finds the default destination and
  // starts a job of one raw document on it. False, with nothing left open, when there is
  // no server, no default destination, or the destination refuses the job.
  bool OpenJob(std::string_view title) override;
  // Sends the bytes as the next part of the document.
  bool WriteJob(std::span<const uint8_t> bytes) override;
  // Ends the document: the job prints.
  void CloseJob() override;
  // Drops the document unfinished and cancels the job.
  void DeleteJob() override;
  bool JobOpen() const override { return documentOpen_; }

  // The CUPS number of the job open now, or of the last one opened; 0 before the first.
  int jobId() const { return jobId_; }

  std::string TakeFailure() override;

  // Asked about ten times a second while the server is waited for, the connection to it
  // included (the window keeps painting and reading keys meanwhile); false gives the wait
  // up at once.
  std::function<bool()> whileWaiting;

 private:
  void Release();  // frees the connection and the destination, keeping jobId_
  // Keeps what failed, with the server's own words for it.
  void Fail(std::string_view what);
  void Fail(std::string_view what, std::string_view reason);
  // The server's connection, with every wait on it polled (Waiting) and bounded.
  http_t* ConnectToServer();
  static int Waiting(http_t* http, void* manager);

  http_t* http_ = nullptr;
  cups_dest_t* dest_ = nullptr;
  cups_dinfo_t* info_ = nullptr;
  int jobId_ = 0;
  bool documentOpen_ = false;
  std::string failure_;
  double waited_ = 0;           // seconds of the present wait
  std::string connectFailure_;  // why the last connection could not be made
};

}  // namespace quillet::windowed
