// A desktop for tests: a print manager that records its jobs and can be told to refuse,
// and a console window that records the picture rows drawn into it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/desktop.h"

namespace quillet::platform {

class ScriptedPrintManager : public PrintManager {
 public:
  struct Job {
    std::string title;
    std::vector<uint8_t> bytes;
    bool closed = false;
    bool deleted = false;
  };

  bool OpenJob(std::string_view title) override {
    ++openCalls;
    if (!hasDefaultPrinter) return false;
    jobs.push_back(Job{std::string(title), {}, false, false});
    open_ = true;
    return true;
  }
  bool WriteJob(std::span<const uint8_t> bytes) override {
    ++writeCalls;
    if (!open_ || (writesAccepted >= 0 && writes_ >= writesAccepted)) return false;
    ++writes_;
    jobs.back().bytes.insert(jobs.back().bytes.end(), bytes.begin(), bytes.end());
    return true;
  }
  void CloseJob() override {
    if (open_) {
      jobs.back().closed = true;
      if (!failureOnClose.empty()) failure = failureOnClose;
    }
    open_ = false;
  }
  void DeleteJob() override {
    if (open_) jobs.back().deleted = true;
    open_ = false;
  }
  bool JobOpen() const override { return open_; }
  // The failure the test sets, told once when the next job is closed or refused.
  std::string TakeFailure() override {
    std::string told;
    told.swap(failure);
    return told;
  }

  bool hasDefaultPrinter = true;
  std::string failure;
  std::string failureOnClose;  // what a close of an open job fails with
  int writesAccepted = -1;     // writes taken before the queue refuses; -1 all
  std::vector<Job> jobs;
  int openCalls = 0;   // every OpenJob, taken or refused
  int writeCalls = 0;  // every WriteJob, taken or refused

 private:
  bool open_ = false;
  int writes_ = 0;
};

class ScriptedWindowDisplay : public WindowDisplay {
 public:
  struct Row {
    int row = 0;
    int width = 0;
    int bitsPerPixel = 0;
    std::vector<uint8_t> pixels;
  };

  bool Minimised() override {
    if (minimisedPolls > 0) {
      --minimisedPolls;
      return true;
    }
    return false;
  }
  void BeginPicture(int width, int height) override {
    pictureWidth = width;
    pictureHeight = height;
    ++pictures;
  }
  void DrawBitmapRow(int row, int width, int bitsPerPixel,
                     std::span<const uint8_t> pixels) override {
    rows.push_back(Row{row, width, bitsPerPixel, {pixels.begin(), pixels.end()}});
  }
  void EndPicture() override { ++picturesLeft; }

  int minimisedPolls = 0;  // polls that still find the window minimised
  int pictureWidth = 0;
  int pictureHeight = 0;
  int pictures = 0;
  int picturesLeft = 0;
  std::vector<Row> rows;
};

}  // namespace quillet::platform
