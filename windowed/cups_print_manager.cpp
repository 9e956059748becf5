// CUPS as the print manager: one connection per job to the configured server, the job
// created on the default destination, its one document sent as raw data in parts.
#include "windowed/cups_print_manager.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace quillet::windowed {

// The server the user's set-up names (CUPS_SERVER, client.conf, else the local socket),
// reached within a few seconds, with every later wait bounded as well. The connection is
// made on a thread of its own (a server that takes no new connections keeps it waiting the
// whole time) while this one asks `whileWaiting` as during any other wait.
http_t* CupsPrintManager::ConnectToServer() {
  waited_ = 0;
  // The client library keeps its set-up per thread: read here, where the user's is.
  const std::string server = cupsServer();
  const int port = ippPort();
  const http_encryption_t encryption = cupsEncryption();

  struct Attempt {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    int cancel = 0;  // read by the library while it waits for the connection
    http_t* http = nullptr;
    std::string reason;
  } attempt;
  std::thread connecting([&] {
    http_t* http = httpConnect2(server.c_str(), port, nullptr, AF_UNSPEC, encryption, 1,
                                kConnectMilliseconds, &attempt.cancel);
    const char* reason = http == nullptr ? cupsLastErrorString() : nullptr;
    std::lock_guard lock(attempt.mutex);
    attempt.http = http;
    if (reason != nullptr) attempt.reason = reason;
    attempt.finished = true;
    attempt.done.notify_one();
  });
  const auto poll = std::chrono::duration<double>(kPollSeconds);
  std::unique_lock lock(attempt.mutex);
  while (!attempt.done.wait_for(lock, poll, [&] { return attempt.finished; })) {
    lock.unlock();
    const bool waitOn = !whileWaiting || whileWaiting();
    lock.lock();
    if (!waitOn) std::atomic_ref<int>(attempt.cancel).store(1);
  }
  lock.unlock();
  connecting.join();
  if (attempt.http == nullptr) {
    // Given up, the library's words would be about the give-up, not the server.
    connectFailure_ = std::atomic_ref<int>(attempt.cancel).load() != 0 ? "" : attempt.reason;
    return nullptr;
  }
  httpSetTimeout(attempt.http, kPollSeconds, Waiting, this);
  return attempt.http;
}

int CupsPrintManager::Waiting(http_t* /*http*/, void* manager) {
  auto& self = *static_cast<CupsPrintManager*>(manager);
  self.waited_ += kPollSeconds;
  if (self.waited_ >= kWaitSeconds) return 0;
  return !self.whileWaiting || self.whileWaiting() ? 1 : 0;
}

CupsPrintManager::~CupsPrintManager() {
  if (documentOpen_) DeleteJob();
  Release();
}

std::string CupsPrintManager::TakeFailure() {
  return std::exchange(failure_, std::string());
}

void CupsPrintManager::Fail(std::string_view what) {
  const char* reason = cupsLastErrorString();
  Fail(what, reason != nullptr ? reason : "");
}

void CupsPrintManager::Fail(std::string_view what, std::string_view reason) {
  if (!failure_.empty()) return;  // the first failure is the one that matters
  failure_ = "Print manager: ";
  failure_ += what;
  if (!reason.empty()) {
    failure_ += " (";
    failure_ += reason;
    failure_ += ")";
  }
}

void CupsPrintManager::Release() {
  if (info_ != nullptr) cupsFreeDestInfo(info_);
  if (dest_ != nullptr) cupsFreeDests(1, dest_);
  if (http_ != nullptr) httpClose(http_);
  info_ = nullptr;
  dest_ = nullptr;
  http_ = nullptr;
  documentOpen_ = false;
}

bool CupsPrintManager::OpenJob(std::string_view title) {
  if (documentOpen_) DeleteJob();
  Release();
  http_ = ConnectToServer();
  if (http_ == nullptr) {
    Fail("no print server to be reached", connectFailure_);
    return false;
  }
  // No name: the lpoptions default when the user chose one, else the server's default.
  dest_ = cupsGetNamedDest(http_, nullptr, nullptr);
  if (dest_ == nullptr) {
    Fail("no default printer");
    Release();
    return false;
  }
  info_ = cupsCopyDestInfo(http_, dest_);
  if (info_ == nullptr) {
    Fail("printer " + std::string(dest_->name) + " cannot be asked");
    Release();
    return false;
  }
  const std::string name(title);
  int id = 0;
  if (cupsCreateDestJob(http_, dest_, info_, &id, name.c_str(), 0, nullptr) >
          IPP_STATUS_OK_CONFLICTING ||
      id <= 0) {
    Fail("printer " + std::string(dest_->name) + " refused the job");
    Release();
    return false;
  }
  jobId_ = id;
  // Raw: the queue's filters leave the printer stream as it is.
  if (cupsStartDestDocument(http_, dest_, info_, id, name.c_str(), CUPS_FORMAT_RAW, 0, nullptr,
                            1) != HTTP_STATUS_CONTINUE) {
    // The job exists without a document; it would wait for one forever.
    Fail("printer " + std::string(dest_->name) + " refused the document");
    cupsCancelDestJob(http_, dest_, id);
    Release();
    return false;
  }
  documentOpen_ = true;
  return true;
}

bool CupsPrintManager::WriteJob(std::span<const uint8_t> bytes) {
  if (!documentOpen_) return false;
  if (bytes.empty()) return true;
  waited_ = 0;
  if (cupsWriteRequestData(http_, reinterpret_cast<const char*>(bytes.data()), bytes.size()) ==
      HTTP_STATUS_CONTINUE) {
    return true;
  }
  Fail("the print queue stopped taking the job");
  return false;
}

void CupsPrintManager::CloseJob() {
  waited_ = 0;
  // The server answers the end of the document with the job's fate.
  if (documentOpen_ &&
      cupsFinishDestDocument(http_, dest_, info_) > IPP_STATUS_OK_EVENTS_COMPLETE) {
    Fail("the print queue did not take the job");
  }
  Release();
}

void CupsPrintManager::DeleteJob() {
  if (!documentOpen_) {
    Release();
    return;
  }
  // The document is cut off by closing its connection, so that no part of it can start
  // printing; the job is then cancelled over a new one.
  httpClose(http_);
  http_ = ConnectToServer();
  if (http_ != nullptr) cupsCancelDestJob(http_, dest_, jobId_);
  Release();
}

}  // namespace quillet::windowed
