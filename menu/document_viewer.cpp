// The manual viewer: pages found by their form feeds as the file is read, 32 KB of the
// file in memory at a time, the shown page indexed by lines, and the key loop with the
// contents page's selection.
#include "menu/document_viewer.h"

#include <algorithm>
#include <string>

#include "job/text_utils.h"

namespace quillet::menu {
namespace {

constexpr uint8_t kFormFeed = 0x0C;
constexpr uint8_t kCarriageReturn = 0x0D;
constexpr uint8_t kLineFeed = 0x0A;

constexpr int kFirstTextRow = 3;
constexpr int kLastTextRow = 24;
constexpr int kTextColumn = 6;  // where a line's 10th character is shown
constexpr int kTextWidth = 70;  // columns 6 to 75
constexpr int kLeftMargin = 9;  // the manual's left margin, not shown
constexpr int kArrowColumn = 78;
constexpr int kMinimumTop = 3;            // row 3 shows line 3 or a later one
constexpr size_t kMarkedLineLength = 79;  // headings and contents entries
constexpr size_t kEntryTextLength = 77;   // a contents entry's text before its page number

// The document's name inside the program's directory.
constexpr std::string_view kDocumentName = "QUILLET";
constexpr std::string_view kDocumentExtension = ".DOC";

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

std::string_view TrimTrailing(std::string_view text, std::string_view characters) {
  while (!text.empty() && characters.find(text.back()) != std::string_view::npos) {
    text.remove_suffix(1);
  }
  return text;
}

std::string_view TrimLeadingBlanks(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  return text;
}

// A heading is a title followed by a rule of hyphens, 79 characters in all; its text is
// the title alone.
bool HeadingText(std::string_view line, std::string_view& text) {
  if (line.size() != kMarkedLineLength || line.back() != '-') return false;
  text = TrimLeadingBlanks(TrimTrailing(line, " -"));
  return true;
}

// A contents entry is 79 characters ending in a page number of one or two digits; the text
// before the number, without its leader dots, is the heading to look for on that page.
bool ContentsEntry(std::string_view line, int& page, std::string& heading) {
  if (line.size() != kMarkedLineLength) return false;
  const char tens = line[kMarkedLineLength - 2];
  const char units = line[kMarkedLineLength - 1];
  if (!IsDigit(units) || !(tens == ' ' || IsDigit(tens))) return false;
  page = (tens == ' ' ? 0 : (tens - '0') * 10) + (units - '0');
  heading = std::string(TrimLeadingBlanks(TrimTrailing(line.substr(0, kEntryTextLength), " .")));
  return true;
}

}  // namespace

DocumentViewer::DocumentViewer(MenuScreen& screen, platform::DosFiles& files,
                               platform::ProgramFile& program)
    : screen_(screen), files_(files), program_(program) {}

void DocumentViewer::ViewDocument() {
  const std::string name =
      ProgramDirectory(program_) + std::string(kDocumentName) + std::string(kDocumentExtension);
  handle_ = files_.OpenForReading(name);
  if (handle_ == 0) return;

  const std::array<Cell, kColumns* kRows> saved = screen_.screenCopy;
  const int helpLine = screen_.currentHelpLine;

  // The file may have changed since the last call: nothing read before is trusted.
  pageStart_.fill(0);
  pagesKnown_ = 1;
  lastPage_ = 0;
  bufferPage_ = 0;
  bufferLength_ = 0;
  indexedPage_ = 0;

  if (ShowDocumentPage({}, top_, page_) == kLoaded) {
    screen_.ShowHelpLine(kViewerHelpLine);
    RunViewer();
  }

  std::string row(2 * kColumns, '\0');
  for (int r = 2; r <= kRows; ++r) {
    for (int c = 0; c < kColumns; ++c) {
      const Cell& cell = saved[(r - 1) * kColumns + c];
      row[2 * c] = static_cast<char>(cell.character);
      row[2 * c + 1] = static_cast<char>(cell.attribute);
    }
    screen_.WriteCells(row, r, 1, 2 * kColumns, WriteMode::kCells);
  }
  screen_.ShowHelpLine(helpLine);
  files_.Close(handle_);
  handle_ = 0;
}

void DocumentViewer::RunViewer() {
  for (;;) {
    const bool contents = page_ == kContentsPage;
    if (contents) MarkSelection(screen_.colours.cursor);
    uint16_t code = screen_.ReadKey(read_key::kTranslated);
    if (code == key::kEsc) return;

    const int oldTop = top_;
    const int oldPage = page_;
    const int oldSelection = selection_;
    std::string heading;

    if (contents) {
      contentsTop_ = top_;
      if (IsLeftClick(code)) {
        const int row = ClickRow(code);
        const int column = ClickColumn(code);
        code = 0;
        if (row >= kFirstTextRow && row <= kLastTextRow && column >= kTextColumn &&
            column < kTextColumn + kTextWidth) {
          const int line = top_ + row - kFirstTextRow;
          if (line == selection_) {
            code = key::kEnter;
          } else if (line >= kFirstEntryLine) {
            selection_ = line;
          }
        }
      }
      switch (code) {
        case key::kEnter: {
          int target = 0;
          if (ContentsEntry(GetDocumentLine(selection_), target, heading)) {
            page_ = target;
            top_ = 1;
          }
          break;
        }
        case key::kUp:
          if (selection_ > kFirstEntryLine) {
            --selection_;
          } else if (top_ > kMinimumTop) {
            --top_;
          }
          top_ = std::min(top_, selection_);
          break;
        case key::kDown:
          if (selection_ < lineCount_) {
            ++selection_;
          } else if (top_ + kTextRows - 1 < lineCount_) {
            ++top_;
          }
          top_ = std::max(top_, selection_ - (kTextRows - 1));
          break;
        default:
          break;
      }
    } else {
      switch (code) {
        case key::kUp:
          --top_;
          break;
        case key::kDown:
          ++top_;
          break;
        case key::kHome:
          page_ = kContentsPage;
          top_ = 1;
          break;
        default:
          break;
      }
    }
    // On every page PgUp and PgDn turn to the page before or after, from its top.
    if (code == key::kPgUp || code == key::kPgDn) {
      page_ += code == key::kPgDn ? 1 : -1;
      top_ = 1;
    }

    if (page_ == oldPage && top_ == oldTop && heading.empty()) {
      // Only the selection moved: its old line loses the highlight, nothing else changes.
      if (selection_ != oldSelection) {
        const int keep = selection_;
        selection_ = oldSelection;
        MarkSelection(screen_.colours.help);
        selection_ = keep;
      }
      continue;
    }
    if (page_ == kContentsPage && top_ == 1) top_ = contentsTop_;
    if (ShowDocumentPage(heading, top_, page_) != kLoaded) return;
  }
}

int DocumentViewer::ShowDocumentPage(std::string_view heading, int& top, int& page) {
  if (lastPage_ != 0 && page > lastPage_) page = lastPage_;
  if (page < 1) page = 1;

  // A few pages before the one asked for are read along with it, so that paging back
  // does not read the file again. When they take the whole buffer, or the page turns out
  // to lie beyond the end, the page itself (or the last one) is read from its start.
  for (int attempt = 0; attempt < 4 && !HoldsPage(page); ++attempt) {
    const int first = attempt == 0 ? std::max(1, page - 3) : page;
    const int result = LoadDocumentPages(first);
    if (result == kReadError) return kReadError;
    if (lastPage_ != 0 && page > lastPage_) page = lastPage_;
    // A page longer than the buffer is shown as far as the buffer holds it.
    if (result == kLoaded && first == page) break;
  }

  if (page != indexedPage_) IndexLines(page);

  if (!heading.empty()) {
    int found = 0;
    for (int line = 1; line <= pageLines_; ++line) {
      std::string_view text;
      if (HeadingText(GetDocumentLine(line), text) && text == heading) found = line;
    }
    if (found != 0) top = found - 1;
  }

  // The last row shows the page's last line at the furthest.
  if (top + kTextRows - 1 > lineCount_) top = lineCount_ - (kTextRows - 1);
  top = std::max(top, kMinimumTop);

  DrawPage(top, page);
  return kLoaded;
}

int DocumentViewer::LoadDocumentPages(int page) {
  page = std::max(page, 1);
  if (lastPage_ != 0 && page > lastPage_) return kBeyondEnd;

  // Until the page table reaches the page, read on from the last page start known.
  while (lastPage_ == 0 && pagesKnown_ < page) {
    const int known = pagesKnown_;
    if (ReadChunk(pageStart_[known], known) != kLoaded) return kReadError;
    // No form feed in a whole buffer: the page is longer than the buffer, so its end
    // is looked for further on, a buffer at a time.
    long offset = pageStart_[known] + bufferLength_;
    while (lastPage_ == 0 && pagesKnown_ == known) {
      if (ReadChunk(offset, known) != kLoaded) return kReadError;
      bufferPage_ = 0;  // the buffer starts inside the page, not at its start
      offset += bufferLength_;
    }
  }
  if (lastPage_ != 0 && page > lastPage_) return kBeyondEnd;

  if (bufferPage_ == page) return kLoaded;
  return ReadChunk(pageStart_[page], page);
}

int DocumentViewer::ReadChunk(long offset, int page) {
  indexedPage_ = 0;
  bufferPage_ = 0;
  bufferLength_ = 0;
  if (files_.Seek(handle_, offset, platform::SeekOrigin::kStart) != offset) return kReadError;
  const long length = files_.Read(handle_, buffer_);
  if (length < 0 || length > kBufferSize) return kReadError;
  bufferLength_ = static_cast<int>(length);
  bufferPage_ = page;

  // Each form feed ends a page; the next one starts right after it. The table is only
  // extended while it is open and does not reach well beyond this page.
  if (lastPage_ == 0 && pagesKnown_ < page + 16) {
    int current = page;
    for (int i = 0; i < bufferLength_; ++i) {
      if (buffer_[i] != kFormFeed) continue;
      if (current == kMaxPages) {
        lastPage_ = kMaxPages;  // the table is full: later pages cannot be reached
        break;
      }
      ++current;
      if (current > pagesKnown_) {
        pageStart_[current] = offset + i + 1;
        pagesKnown_ = current;
      }
    }
    if (lastPage_ == 0 && bufferLength_ < kBufferSize) lastPage_ = pagesKnown_;
  }
  return kLoaded;
}

bool DocumentViewer::HoldsPage(int page) const {
  if (bufferPage_ == 0 || page < bufferPage_ || page > pagesKnown_) return false;
  const long base = pageStart_[bufferPage_];
  if (page < pagesKnown_) return pageStart_[page + 1] - base <= bufferLength_;
  // The last page known runs to the end of the file, which a short read has reached.
  return page == lastPage_ && bufferLength_ < kBufferSize;
}

void DocumentViewer::IndexLines(int page) {
  // The page's start within the buffer; a page the buffer does not reach is empty.
  int begin = bufferLength_;
  if (bufferPage_ != 0 && page >= bufferPage_ && page <= pagesKnown_) {
    const long offset = pageStart_[page] - pageStart_[bufferPage_];
    if (offset >= 0 && offset <= bufferLength_) begin = static_cast<int>(offset);
  }

  int count = 1;
  lineStart_[1] = begin;
  for (int i = begin; i < bufferLength_ && buffer_[i] != kFormFeed; ++i) {
    if (buffer_[i] == kCarriageReturn && i + 1 < bufferLength_ && buffer_[i + 1] == kLineFeed) {
      lineStart_[++count] = i + 2;
      if (count == kMaxPageLines) break;
      ++i;
    }
  }
  pageLines_ = count;
  lineCount_ = std::max(count, kMinimumPageLines);

  // Lines 2 and 3 never show: with the page at its top, row 3 shows the first line. Rows
  // past the page's end repeat it as well.
  lineStart_[2] = begin;
  lineStart_[3] = begin;
  for (int line = count + 1; line <= kLineTableSize; ++line) lineStart_[line] = begin;
  indexedPage_ = page;
}

std::string_view DocumentViewer::GetDocumentLine(int line) const {
  if (indexedPage_ == 0 || line < 1 || line > kLineTableSize) return {};
  const int begin = std::clamp(lineStart_[line], 0, bufferLength_);
  int end = begin;
  while (end < bufferLength_ && buffer_[end] > kCarriageReturn) ++end;
  return {reinterpret_cast<const char*>(buffer_.data()) + begin, static_cast<size_t>(end - begin)};
}

void DocumentViewer::DrawPage(int top, int page) {
  const uint8_t help = screen_.colours.help;
  auto put = [this](int column, std::string_view text) {
    for (char c : text) {
      if (column >= 1 && column <= kColumns) {
        screen_.lineBuffer[column - 1].character = static_cast<uint8_t>(c);
      }
      ++column;
    }
  };

  screen_.FillLine(help);
  put(1, std::string(kColumns, glyph::kDoubleLine));
  put(1, std::string(1, glyph::kDoubleTopLeft));
  put(kColumns, std::string(1, glyph::kDoubleTopRight));
  put(3, " " + std::string(kDocumentName) + std::string(kDocumentExtension) + " ");
  const std::string number = " " + std::to_string(page) + " ";
  put(kArrowColumn + 1 - static_cast<int>(number.size()), number);
  screen_.WriteLineBuffer(2, 1);

  for (int row = kFirstTextRow; row <= kLastTextRow; ++row) {
    const int line = top + row - kFirstTextRow;
    screen_.FillLine(help);
    put(1, std::string(1, glyph::kDoubleVertical));
    put(kColumns, std::string(1, glyph::kDoubleVertical));
    const std::string_view text = GetDocumentLine(line);
    if (text.size() > kLeftMargin) put(kTextColumn, text.substr(kLeftMargin, kTextWidth));
    if (row == kFirstTextRow && top != kMinimumTop) {
      put(kArrowColumn, std::string(1, glyph::kArrowUp));
    }
    if (row == kLastTextRow && top + kTextRows - 1 < lineCount_) {
      put(kArrowColumn, std::string(1, glyph::kArrowDown));
    }
    if (page == kContentsPage && line == selection_) {
      for (int c = kTextColumn; c < kTextColumn + kTextWidth; ++c) {
        screen_.lineBuffer[c - 1].attribute = screen_.colours.cursor;
      }
    }
    screen_.WriteLineBuffer(row, 1);
  }
}

int DocumentViewer::RowOfLine(int line) const {
  const int row = line - top_ + kFirstTextRow;
  return row >= kFirstTextRow && row <= kLastTextRow ? row : 0;
}

void DocumentViewer::MarkSelection(uint8_t attribute) {
  const int row = RowOfLine(selection_);
  if (row != 0) screen_.SetAttributes(row, kTextColumn, kTextWidth, attribute);
}

}  // namespace quillet::menu
