// Ghostscript's pgmraw and ppmraw devices write each page as a binary PNM image: "P5" or
// "P6", comment lines starting with "#", the width, the height and the largest value (255),
// one blank, then the rows.
#include "printer_app/pdf_pages.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstring>

namespace quillet::printer_app {

// Runs Ghostscript as a child process and parses the PNM pages it writes to a pipe. Open starts
// the child; after that each successful NextPage must be followed by one ReadRow for every row of
// the sheet, since the next header is looked for right where the last read stopped. Token and Read
// both take bytes from one buffer, which Fill reloads from the pipe. Close waits for the child and
// judges its exit status, while Stop kills it, as the destructor does to one still running.
PdfPages::PdfPages(int xDpi, int yDpi, unsigned width, unsigned height, bool rgb)
    : xDpi_(xDpi),
      yDpi_(yDpi),
      width_(width),
      height_(height),
      rgb_(rgb),
      buffer_(size_t{1} << 18) {}

PdfPages::~PdfPages() {
  Stop();
}

bool PdfPages::Open(const std::string& path, const std::string& pageList) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) {
    message_ = std::string("The PDF renderer cannot be started: ") + std::strerror(errno);
    return false;
  }
  std::vector<std::string> arguments = {
      "gs",
      "-q",
      "-dSAFER",
      "-dBATCH",
      "-dNOPAUSE",
      "-dPDFSTOPONERROR",
      std::string("-sDEVICE=") + (rgb_ ? "ppmraw" : "pgmraw"),
      "-r" + std::to_string(xDpi_) + "x" + std::to_string(yDpi_),
      "-g" + std::to_string(width_) + "x" + std::to_string(height_),
      "-dFIXEDMEDIA",
      "-dPDFFitPage",
      "-sOutputFile=/dev/fd/3"};
  if (!pageList.empty()) arguments.push_back("-sPageList=" + pageList);
  arguments.push_back("-f");
  arguments.push_back(path);
  // These pointers lead into the strings of arguments, so that vector must not change from here
  // until execvp.
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  child_ = fork();
  if (child_ < 0) {
    message_ = std::string("The PDF renderer cannot be started: ") + std::strerror(errno);
    close(ends[0]);
    close(ends[1]);
    return false;
  }
  if (child_ == 0) {
    // The pages on descriptor 3: Ghostscript writes its error messages on its standard output.
    if (ends[1] != 3) {
      // The copy made by dup2 lacks the close-on-exec flag, so it survives execvp. With both
      // numbers already 3, dup2 would do nothing and the flag has to be cleared by hand.
      dup2(ends[1], 3);
    } else {
      fcntl(3, F_SETFD, 0);
    }
    const int devNull = open("/dev/null", O_RDWR);
    dup2(devNull, 0);
    dup2(devNull, 1);
    dup2(devNull, 2);
    execvp(argv[0], argv.data());
    // Open has already succeeded in the parent by now; Close recognises status 127 as a program
    // that could not be run.
    _exit(127);
  }
  // While the parent held this end, read would never report the end of the output.
  close(ends[1]);
  output_ = ends[0];
  // A larger pipe lets Ghostscript render ahead while the rows before are halftoned; a
  // refused size leaves the pipe as it is.
  fcntl(output_, F_SETPIPE_SZ, static_cast<int>(buffer_.size()) * 4);
  return true;
}

// Called only when at_ equals end_, so no unread byte is lost. On end or error both stay 0, which
// still means empty.
bool PdfPages::Fill() {
  at_ = 0;
  end_ = 0;
  for (;;) {
    const ssize_t got = read(output_, buffer_.data(), buffer_.size());
    if (got > 0) {
      end_ = static_cast<size_t>(got);
      return true;
    }
    if (got < 0 && errno == EINTR) continue;
    return false;
  }
}

bool PdfPages::Token(std::string& token) {
  token.clear();
  for (;;) {
    if (at_ == end_ && !Fill()) return false;
    const char c = static_cast<char>(buffer_[at_++]);
    if (c == '#' && token.empty()) {
      // A comment runs to the line's end.
      for (char d = c; d != '\n';) {
        if (at_ == end_ && !Fill()) return false;
        d = static_cast<char>(buffer_[at_++]);
      }
    } else if (std::isspace(static_cast<unsigned char>(c))) {
      // After "255" exactly one blank is consumed, so at_ rests on the first pixel even when that
      // byte's value looks like a blank.
      if (!token.empty()) return true;  // the one blank after it is taken with it
    } else {
      token += c;
    }
  }
}

bool PdfPages::Read(uint8_t* to, size_t count) {
  while (count > 0) {
    if (at_ == end_ && !Fill()) return false;
    const size_t part = std::min(count, end_ - at_);
    std::memcpy(to, buffer_.data() + at_, part);
    at_ += part;
    to += part;
    count -= part;
  }
  return true;
}

bool PdfPages::NextPage() {
  if (output_ < 0) return false;
  std::string magic, width, height, largest;
  // message_ is not touched here, which lets the caller tell the end from a failure.
  if (!Token(magic)) return false;  // the document's end
  if (magic != (rgb_ ? "P6" : "P5") || !Token(width) || !Token(height) || !Token(largest) ||
      width != std::to_string(width_) || height != std::to_string(height_) || largest != "255") {
    message_ = "The PDF renderer's output is not a page of the job's size.";
    return false;
  }
  return true;
}

bool PdfPages::ReadRow(uint8_t* row) {
  if (Read(row, static_cast<size_t>(width_) * (rgb_ ? 3 : 1))) return true;
  message_ = "The PDF renderer's output breaks off inside a page.";
  return false;
}

void PdfPages::Stop() {
  if (child_ > 0) {
    kill(child_, SIGKILL);
    waitpid(child_, nullptr, 0);
    child_ = -1;
  }
  if (output_ >= 0) {
    close(output_);
    output_ = -1;
  }
}

bool PdfPages::Close() {
  // Closed before the wait: a child blocked on a full pipe then fails its write and ends, instead
  // of both sides waiting forever.
  if (output_ >= 0) {
    close(output_);
    output_ = -1;
  }
  if (child_ <= 0) return true;
  int status = 0;
  while (waitpid(child_, &status, 0) < 0 && errno == EINTR) {
  }
  child_ = -1;
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
  if (WIFEXITED(status) && WEXITSTATUS(status) == 127) {
    message_ = "PDF documents need Ghostscript (the program gs), which is not installed.";
  } else {
    // A child ended by a signal has no exit status and is reported as -1.
    message_ = "The PDF document could not be rendered (Ghostscript ended with status " +
               std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + ").";
  }
  return false;
}

}  // namespace quillet::printer_app
