// PDF documents as raster pages: Ghostscript, run as a child process without a shell,
// renders each page at the printer's resolution onto a sheet of the job's size (a
// document of another size fitted to it), 8-bit grey or RGB, and the pages are read back
// row by row from its output.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace quillet::printer_app {

class PdfPages {
 public:
  // The sheet: `width` x `height` dots at `xDpi` x `yDpi`; `rgb` for three bytes a dot.
  PdfPages(int xDpi, int yDpi, unsigned width, unsigned height, bool rgb);
  ~PdfPages();
  PdfPages(const PdfPages&) = delete;
  PdfPages& operator=(const PdfPages&) = delete;

  // Starts rendering `path`: the pages of `pageList` ("1-3,5-5"), or every page when it is
  // empty. False (with message()) when the renderer cannot be run.
  [[nodiscard]] bool Open(const std::string& path, const std::string& pageList = {});
  // True when another page follows; false at the document's end or on a failure (then
  // message() says which).
  [[nodiscard]] bool NextPage();
  // The page's next row (width x 1 or 3 bytes). False when the output breaks off.
  [[nodiscard]] bool ReadRow(uint8_t* row);
  // Stops the renderer at once (a cancelled job).
  void Stop();
  // Waits for the renderer's end; false (with message()) when it failed.
  [[nodiscard]] bool Close();

  const std::string& message() const { return message_; }

 private:
  bool Fill();
  bool Token(std::string& token);
  bool Read(uint8_t* to, size_t count);

  int xDpi_, yDpi_;
  unsigned width_, height_;
  bool rgb_;
  pid_t child_ = -1;
  int output_ = -1;
  std::vector<uint8_t> buffer_;
  size_t at_ = 0, end_ = 0;
  std::string message_;
};

}  // namespace quillet::printer_app
