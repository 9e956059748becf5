// The manual viewer behind F1: the plain text file QUILLET.DOC from the program's own
// directory in a framed full-screen view, divided into pages by form feeds, with a table
// of contents (page 2) whose entries lead to the page and heading they name. The page,
// the position and the contents selection are kept from one call to the next.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "menu/screen.h"
#include "platform/dos_files.h"
#include "platform/platform.h"

namespace quillet::menu {

class DocumentViewer {
 public:
  static constexpr int kContentsPage = 2;
  static constexpr int kFirstEntryLine = 6;  // the first line a contents selection may be on
  static constexpr int kMaxPages = 1000;     // pages beyond are out of reach
  static constexpr int kMaxPageLines = 60;   // a page is indexed up to this line
  static constexpr int kLineTableSize = 85;  // lines 1..85 of the shown page
  static constexpr int kBufferSize = 32768;  // bytes of the file held at a time
  static constexpr int kTextRows = 22;       // screen rows 3 to 24
  static constexpr int kMinimumPageLines = 24;

  // Load results.
  static constexpr int kLoaded = 0;
  static constexpr int kReadError = 1;
  static constexpr int kBeyondEnd = 2;

  // None is owned; all outlive the viewer.
  DocumentViewer(MenuScreen& screen, platform::DosFiles& files, platform::ProgramFile& program);

  // The whole viewer, until Esc (or a read error). Without the document file nothing is
  // shown; afterwards rows 2 to 25 and the help line are as they were.
  void ViewDocument();

  // Makes sure `page` is in the buffer, indexes its lines, moves `top` to the heading
  // with the text `heading` (when not empty and found), keeps `top` within the page, and
  // draws rows 2 to 24. `page` is clamped to 1..last page. Result kLoaded or kReadError.
  [[nodiscard]] int ShowDocumentPage(std::string_view heading, int& top, int& page);

  // Reads the buffer from the start of page `page` (1-based), extending the page table as
  // the file is read. Result kLoaded, kReadError, or kBeyondEnd when the file has fewer
  // pages.
  [[nodiscard]] int LoadDocumentPages(int page);

  // The characters of line `line` (1..85) of the indexed page, up to the first byte of
  // value 13 or less, or the end of the buffer. Valid until the buffer is read again.
  std::string_view GetDocumentLine(int line) const;

  // The state kept between calls.
  int page() const { return page_; }
  int top() const { return top_; }
  int selection() const { return selection_; }
  int contentsTop() const { return contentsTop_; }
  int lineCount() const { return lineCount_; }
  int lastPage() const { return lastPage_; }  // 0 while the end has not been seen

 private:
  // The viewer's key loop, until Esc or a read error.
  void RunViewer();
  // Reads the buffer from byte `offset` of the file, where page `page` (or a later part
  // of it) lies, and records the page starts found in it. Result kLoaded or kReadError.
  int ReadChunk(long offset, int page);
  // True when page `page` lies in the buffer from its start to its end.
  bool HoldsPage(int page) const;
  void IndexLines(int page);
  void DrawPage(int top, int page);
  // The screen row that shows `line`, or 0 when it is not on screen.
  int RowOfLine(int line) const;
  void MarkSelection(uint8_t attribute);

  MenuScreen& screen_;
  platform::DosFiles& files_;
  platform::ProgramFile& program_;
  uint16_t handle_ = 0;

  int page_ = kContentsPage;
  int top_ = 1;
  int selection_ = kFirstEntryLine;
  int contentsTop_ = 3;

  // Page table: the file offset of the start of pages 1..pagesKnown_.
  std::array<long, kMaxPages + 1> pageStart_{};
  int pagesKnown_ = 1;
  int lastPage_ = 0;

  // The text buffer: `bufferLength_` bytes read from the start of page `bufferPage_`
  // (0: the buffer holds no page start).
  std::array<uint8_t, kBufferSize> buffer_{};
  int bufferLength_ = 0;
  int bufferPage_ = 0;

  // Line table of page `indexedPage_`: buffer offsets of lines 1..85.
  std::array<int, kLineTableSize + 1> lineStart_{};
  int indexedPage_ = 0;
  int pageLines_ = 0;  // lines found on the page (1..60)
  int lineCount_ = kMinimumPageLines;
};

}  // namespace quillet::menu
