// The manual viewer behind F1: small manuals built here from short recipes (pages of
// numbered lines, a contents page with entries, headings of 79 characters) are paged,
// scrolled and followed through their contents on a scripted screen. Every expected
// screen row is worked out from the viewer's rules: a line shows from its 10th character
// in columns 6 to 75, row 3 shows line `top`, lines 2 and 3 and the lines after a page's
// end repeat its first line, and a page counts as at least 24 lines.
#include "menu/document_viewer.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "menu/screen.h"
#include "platform/dos_files.h"
#include "platform/scripted.h"
#include "platform/scripted_text_screen.h"
#include "tests/support/temp_dir.h"

namespace quillet::menu {
namespace {

using platform::Cell;
namespace keys = platform::keys;

constexpr uint8_t kHelp = 0x1E;
constexpr uint8_t kCursor = 0x4F;
constexpr uint8_t kMenuText = 0x07;

using Grid = std::array<std::array<Cell, kColumns>, kRows>;

// The scripted screen, with a picture of the grid taken whenever a key is read: the
// last picture is the viewer's screen at the moment it was left.
class RecordingScreen : public platform::ScriptedTextScreen {
 public:
  uint16_t ReadKey() override {
    shots.push_back(grid);
    return ScriptedTextScreen::ReadKey();
  }
  std::vector<Grid> shots;
};

// The DOS file layer with its opens, closes and reads counted, and reads that fail once
// `readsAllowed` (when not negative) have been made.
class CountingFiles : public platform::DosFiles {
 public:
  explicit CountingFiles(platform::DosFiles& inner) : inner_(inner) {}
  uint16_t OpenForReading(std::string_view name) override {
    const uint16_t handle = inner_.OpenForReading(name);
    if (handle != 0) ++opens;
    return handle;
  }
  uint16_t OpenReadWrite(std::string_view name) override { return inner_.OpenReadWrite(name); }
  uint16_t Create(std::string_view name) override { return inner_.Create(name); }
  long Read(uint16_t handle, std::span<uint8_t> buffer) override {
    if (readsAllowed >= 0 && reads >= readsAllowed) return -1;
    ++reads;
    return inner_.Read(handle, buffer);
  }
  long Write(uint16_t handle, std::span<const uint8_t> bytes) override {
    return inner_.Write(handle, bytes);
  }
  long Seek(uint16_t handle, long offset, platform::SeekOrigin origin) override {
    return inner_.Seek(handle, offset, origin);
  }
  bool Close(uint16_t handle) override {
    ++closes;
    return inner_.Close(handle);
  }
  bool Delete(std::string_view name) override { return inner_.Delete(name); }
  bool IsCharacterDevice(uint16_t handle) override { return inner_.IsCharacterDevice(handle); }
  void SetRawMode(uint16_t handle) override { inner_.SetRawMode(handle); }
  bool FindFirst(std::string_view pattern, uint8_t attributes, platform::FindState& state,
                 platform::FoundFile& found) override {
    return inner_.FindFirst(pattern, attributes, state, found);
  }

  int opens = 0;
  int closes = 0;
  int reads = 0;
  int readsAllowed = -1;

 private:
  platform::DosFiles& inner_;
};

// ---- Manual recipes ----

// A line of the manual: nine columns of margin, then the text.
std::string Margin(std::string_view text) {
  return std::string(9, ' ') + std::string(text);
}

// A heading: the title and a rule of hyphens, 79 characters.
std::string Heading(std::string_view title) {
  std::string line = Margin(title) + " ";
  line.resize(79, '-');
  return line;
}

// A contents entry: the title, leader dots and a two-character page number, 79 characters.
std::string Entry(std::string_view title, std::string_view number) {
  std::string line = Margin(title) + " ";
  line.resize(76, '.');
  return line + " " + std::string(number);
}

std::string Label(int page, int line) {
  return "page " + std::to_string(page) + " line " + std::to_string(line);
}

using Page = std::vector<std::string>;

Page NumberedPage(int page, int lines) {
  Page text;
  for (int line = 1; line <= lines; ++line) text.push_back(Margin(Label(page, line)));
  return text;
}

// Lines joined by CR LF, pages ended by a form feed; the last line of a page has no CR LF
// of its own, so a page of n lines is indexed as n lines.
std::string Document(const std::vector<Page>& pages) {
  std::string bytes;
  for (size_t p = 0; p < pages.size(); ++p) {
    for (size_t l = 0; l < pages[p].size(); ++l) {
      if (l > 0) bytes += "\r\n";
      bytes += pages[p][l];
    }
    if (p + 1 < pages.size()) bytes += '\f';
  }
  return bytes;
}

// The contents page of the manual below: 30 lines, entries on lines 6 to 9.
Page ContentsPage() {
  Page text = {
      Margin("Contents"),
      Margin("hidden two"),
      Margin("hidden three"),
      Margin("Chapter"),
      Margin("Entries follow"),
      Entry("Getting started", " 3"),    // line 6: a page without that heading
      Entry("Paper and margins", "04"),  // line 7: heading on line 15 of page 4
      Entry("Printing pictures", " 7"),  // line 8: headings on lines 10 and 30 of page 7
      Entry("Beyond the end", "99"),     // line 9: the last page (8), heading on line 26
  };
  std::string short78 = Entry("Paper and margins", " 5");
  short78.erase(40, 1);
  text.push_back(short78);  // line 10: 78 characters, not an entry
  std::string trailing = Entry("Trailing blank", " 5");
  trailing.replace(77, 2, "5 ");
  text.push_back(trailing);  // line 11: ends in "5 ", not an entry
  for (int line = 12; line <= 30; ++line) {
    text.push_back(Margin("contents line " + std::to_string(line)));
  }
  return text;
}

std::string Manual() {
  Page page4 = NumberedPage(4, 40);
  page4[14] = Heading("Paper and margins");
  Page page7 = NumberedPage(7, 50);
  page7[9] = Heading("Printing pictures");
  page7[29] = Heading("Printing pictures");
  std::string short78 = Heading("Printing pictures");
  short78.pop_back();
  page7[39] = short78;  // 78 characters
  page7[44] = Heading("Printing pictures");
  page7[44].back() = '=';                        // not a rule of hyphens
  page7[47] = Heading("Printing pictures too");  // another title
  Page page8 = NumberedPage(8, 40);
  page8[25] = Heading("Beyond the end");
  return Document({{Margin("Quillet manual"), Margin("title page")},
                   ContentsPage(),
                   NumberedPage(3, 10),
                   page4,
                   NumberedPage(5, 70),
                   NumberedPage(6, 24),
                   page7,
                   page8});
}

// ---- Expected rows ----

// A text row: double bars in columns 1 and 80, the shown text in columns 6 to 75, and an
// arrow (or a blank) in column 78.
std::string TextRow(std::string_view shown, char arrow = ' ') {
  std::string text(shown.substr(0, 70));
  text.resize(70, ' ');
  return "\xBA    " + text + "  " + arrow + " \xBA";
}

// What a manual line shows: its characters from the 10th on.
std::string Shown(const std::string& line) {
  return line.size() > 9 ? line.substr(9) : "";
}

// Row 2: the frame's top with the name from column 3 and the page number ending in 78.
std::string FrameTop(int page) {
  const std::string head = "\xC9\xCD QUILLET.DOC ";
  const std::string tail = " " + std::to_string(page) + " \xCD\xBB";
  return head + std::string(80 - head.size() - tail.size(), '\xCD') + tail;
}

std::string RowOf(const Grid& grid, int row) {
  std::string text;
  for (const Cell& cell : grid[row - 1]) text += static_cast<char>(cell.character);
  return text;
}

// Rows 3 to 24 whose column 6 has the cursor attribute.
std::vector<int> HighlightedRows(const Grid& grid) {
  std::vector<int> rows;
  for (int row = 3; row <= 24; ++row) {
    if (grid[row - 1][5].attribute == kCursor) rows.push_back(row);
  }
  return rows;
}

class DocumentViewerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = quillet::testing_support::MakeTempDir("viewer");
    ASSERT_FALSE(dir.empty());
    std::filesystem::create_directories(dir + "/QUILLET");
    posix.SetRoot(dir);
    posix.SetCurrentDirectory(dir);
    screen.mouseState = 1;
    screen.colours.help = kHelp;
    screen.colours.cursor = kCursor;
    screen.colours.bottomText = kMenuText;
  }
  void TearDown() override { quillet::testing_support::RemoveTempDir(dir); }

  void WriteDocument(const std::string& bytes) {
    std::ofstream(dir + "/QUILLET/QUILLET.DOC", std::ios::binary) << bytes;
  }
  void Press(uint16_t key, int times = 1) {
    for (int i = 0; i < times; ++i) terminal.Type(key);
  }
  // A menu screen to come back to: a text on every row and the file list's help line.
  void DrawMenu() {
    for (int row = 1; row <= 24; ++row) {
      screen.ClearRows(static_cast<uint8_t>(0x10 + row), row, row);
      screen.WriteText(row, 2 + row, "menu row " + std::to_string(row));
    }
    screen.ShowHelpLine(5);
  }
  // The viewer's screen when it was left.
  const Grid& Last() const { return terminal.shots.back(); }
  std::string Row(int row) const { return RowOf(Last(), row); }

  std::string dir;
  RecordingScreen terminal;
  platform::ScriptedClock clock;
  MenuScreen screen{terminal, clock};
  platform::PosixDosFiles posix{platform::DevicePaths::Quiet()};
  CountingFiles files{posix};
  platform::ScriptedProgramFile program;  // C:\QUILLET\QUILLET.EXE
  DocumentViewer viewer{screen, files, program};
};

TEST_F(DocumentViewerTest, WithoutTheDocumentNothingChanges) {
  DrawMenu();
  const Grid before = terminal.grid;
  const auto copyBefore = screen.screenCopy;
  screen.help = [this] { viewer.ViewDocument(); };
  Press('x');

  screen.ShowHelp();

  EXPECT_EQ(terminal.grid, before);
  EXPECT_EQ(screen.screenCopy, copyBefore);
  EXPECT_EQ(screen.currentHelpLine, 5);
  EXPECT_EQ(terminal.script.size(), 1u) << "no key may be read";
  EXPECT_EQ(files.opens, 0);
}

TEST_F(DocumentViewerTest, FirstCallShowsTheContentsWithLineSixSelected) {
  WriteDocument(Manual());
  viewer.ViewDocument();

  EXPECT_EQ(viewer.page(), 2);
  EXPECT_EQ(viewer.top(), 3);
  EXPECT_EQ(viewer.selection(), 6);
  EXPECT_EQ(Row(2), FrameTop(2));
  EXPECT_EQ(Row(3), TextRow("Contents"));  // line 3 repeats line 1
  EXPECT_EQ(Row(4), TextRow("Chapter"));
  EXPECT_EQ(Row(5), TextRow("Entries follow"));
  EXPECT_EQ(Row(6), TextRow(Shown(Entry("Getting started", " 3"))));
  EXPECT_EQ(Row(14), TextRow("contents line 14"));
  EXPECT_EQ(Row(24), TextRow("contents line 24", '\x19'));  // lines 25 to 30 below

  // The whole frame in the help attribute, the selected line in the cursor attribute from
  // column 6 to 75 only.
  for (int row = 2; row <= 24; ++row) {
    for (int column = 1; column <= 80; ++column) {
      const bool selected = row == 6 && column >= 6 && column <= 75;
      EXPECT_EQ(Last()[row - 1][column - 1].attribute, selected ? kCursor : kHelp)
          << "row " << row << " column " << column;
    }
  }
  // The viewer's help line while it is open.
  EXPECT_EQ(Last()[24][0].character, 0xC8);
  EXPECT_EQ(Last()[24][79].character, 0xBC);
  EXPECT_EQ(Last()[24][0].attribute, kHelp);
  EXPECT_EQ(files.opens, 1);
  EXPECT_EQ(files.closes, 1);
}

TEST_F(DocumentViewerTest, SecondCallShowsTheSamePageAndPosition) {
  WriteDocument(Manual());
  Press(keys::kDown, 20);  // selection 26, top 5
  Press(keys::kEsc);
  viewer.ViewDocument();
  const Grid first = Last();
  ASSERT_EQ(RowOf(first, 24), TextRow(Shown(Margin("contents line 26")), '\x19'));
  EXPECT_EQ(HighlightedRows(first), std::vector<int>{24});

  viewer.ViewDocument();  // the script has run out: Esc at once

  EXPECT_EQ(viewer.page(), 2);
  EXPECT_EQ(viewer.top(), 5);
  EXPECT_EQ(viewer.selection(), 26);
  for (int row = 2; row <= 24; ++row) EXPECT_EQ(RowOf(Last(), row), RowOf(first, row));
  EXPECT_EQ(HighlightedRows(Last()), std::vector<int>{24});
  EXPECT_EQ(Row(3), TextRow("Entries follow", '\x18'));
}

TEST_F(DocumentViewerTest, EnterFollowsAContentsEntryToItsHeading) {
  struct Case {
    int line;  // the contents line selected with Down from line 6
    int page;
    int top;
    int row;  // a row to look at, and what it shows
    std::string shown;
  };
  const std::vector<Case> cases = {
      // No such heading on page 3: the page from its top.
      {6, 3, 3, 4, Label(3, 4)},
      // "04" is page 4; the heading on line 15 comes on row 4, below line 14.
      {7, 4, 14, 4, Shown(Heading("Paper and margins"))},
      // The last of two headings wins; a 78-character line, a rule of "=" and a longer
      // title do not count.
      {8, 7, 29, 4, Shown(Heading("Printing pictures"))},
      // Page 99 is the last page, 8. The heading on line 26 would put top at 25, but a
      // page of 40 lines lets top go no further than 19, its line 40 on the last row: the
      // heading is on row 10.
      {9, 8, 19, 10, Shown(Heading("Beyond the end"))},
      // Not entries: nothing happens.
      {10, 2, 3, 10, Shown(ContentsPage()[9])},
      {11, 2, 3, 11, Shown(ContentsPage()[10])},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("contents line " + std::to_string(c.line));
    RecordingScreen screenFor;
    MenuScreen menu{screenFor, clock};
    menu.colours.help = kHelp;
    menu.colours.cursor = kCursor;
    DocumentViewer fresh{menu, files, program};
    WriteDocument(Manual());
    for (int i = 6; i < c.line; ++i) screenFor.Type(keys::kDown);
    screenFor.Type(keys::kEnter);

    fresh.ViewDocument();

    EXPECT_EQ(fresh.page(), c.page);
    EXPECT_EQ(fresh.top(), c.top);
    const Grid& last = screenFor.shots.back();
    EXPECT_EQ(RowOf(last, 2), FrameTop(c.page));
    EXPECT_EQ(RowOf(last, c.row).substr(5, 70), TextRow(c.shown).substr(5, 70));
  }
}

TEST_F(DocumentViewerTest, PagingStopsAtTheFirstAndLastPages) {
  WriteDocument(Manual());
  Press(keys::kPgDn, 7);
  Press(keys::kPgUp, 8);
  viewer.ViewDocument();

  // shots[i] is the screen when key i (from 0) was read; the last one when Esc was.
  const std::vector<int> pages = {2, 3, 4, 5, 6, 7, 8, 8, 7, 6, 5, 4, 3, 2, 1, 1};
  ASSERT_EQ(terminal.shots.size(), pages.size());
  for (size_t i = 0; i < pages.size(); ++i) {
    EXPECT_EQ(RowOf(terminal.shots[i], 2), FrameTop(pages[i])) << "after key " << i;
  }
  EXPECT_EQ(viewer.page(), 1);
  EXPECT_EQ(Row(3), TextRow("Quillet manual"));
  // The last page from its top: its line 1 on row 3, line 4 on row 4.
  EXPECT_EQ(RowOf(terminal.shots[7], 3), TextRow(Label(8, 1), ' '));
  EXPECT_EQ(RowOf(terminal.shots[7], 4), TextRow(Label(8, 4)));
  EXPECT_EQ(RowOf(terminal.shots[7], 24), TextRow(Label(8, 24), '\x19'));
}

TEST_F(DocumentViewerTest, AShortPageFillsTheRowsWithItsFirstLine) {
  WriteDocument(Manual());
  Press(keys::kEnter);  // page 3: 10 lines
  Press(keys::kDown, 2);
  viewer.ViewDocument();

  const Grid& atTop = terminal.shots[1];
  EXPECT_EQ(RowOf(atTop, 2), FrameTop(3));
  EXPECT_EQ(RowOf(atTop, 3), TextRow(Label(3, 1)));
  for (int line = 4; line <= 10; ++line) {
    EXPECT_EQ(RowOf(atTop, line), TextRow(Label(3, line))) << "line " << line;
  }
  for (int row = 11; row <= 24; ++row) {
    EXPECT_EQ(RowOf(atTop, row), TextRow(Label(3, 1))) << "row " << row;
  }
  EXPECT_TRUE(HighlightedRows(atTop).empty());

  // Counted as 24 lines, the page fills the rows from its top and does not scroll.
  EXPECT_EQ(viewer.top(), 3);
  for (int row = 3; row <= 24; ++row) EXPECT_EQ(Row(row), RowOf(atTop, row)) << "row " << row;
}

TEST_F(DocumentViewerTest, APageIsIndexedUpToSixtyLines) {
  WriteDocument(Manual());
  Press(keys::kPgDn, 3);  // page 5: 70 lines
  Press(keys::kDown, 50);
  viewer.ViewDocument();

  EXPECT_EQ(viewer.page(), 5);
  // The last indexed line on the last row, and no row past it.
  EXPECT_EQ(viewer.top(), 39);
  EXPECT_EQ(Row(3), TextRow(Label(5, 39), '\x18'));
  EXPECT_EQ(Row(24), TextRow(Label(5, 60)));
}

TEST_F(DocumentViewerTest, UpAndDownOnTheContentsPage) {
  struct Case {
    int downs;
    int ups;
    int selection;
    int top;
  };
  const std::vector<Case> cases = {
      {0, 1, 6, 3},    // the first entry line and the top line are the limits
      {18, 0, 24, 3},  // the selection reaches row 24
      {19, 0, 25, 4},  // the view follows it down
      {30, 0, 30, 9},  // the page's last line (30) stops it
      {30, 22, 8, 8},  // the view follows it up
      {30, 25, 6, 5},  // at line 6 the view scrolls up instead
      {30, 28, 6, 3},  // ... to line 3 and no further
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.downs) + " down, " + std::to_string(c.ups) + " up");
    RecordingScreen screenFor;
    MenuScreen menu{screenFor, clock};
    menu.colours.help = kHelp;
    menu.colours.cursor = kCursor;
    DocumentViewer fresh{menu, files, program};
    WriteDocument(Manual());
    for (int i = 0; i < c.downs; ++i) screenFor.Type(keys::kDown);
    for (int i = 0; i < c.ups; ++i) screenFor.Type(keys::kUp);

    fresh.ViewDocument();

    EXPECT_EQ(fresh.page(), 2);
    EXPECT_EQ(fresh.selection(), c.selection);
    EXPECT_EQ(fresh.top(), c.top);
    const Grid& last = screenFor.shots.back();
    EXPECT_EQ(HighlightedRows(last), std::vector<int>{c.selection - c.top + 3});
    EXPECT_EQ(last[2][77].character, c.top == 3 ? ' ' : 0x18);
    EXPECT_EQ(last[23][77].character, c.top + 21 < 30 ? 0x19 : ' ');
  }
}

TEST_F(DocumentViewerTest, AClickSelectsAContentsLineAndASecondOpensIt) {
  WriteDocument(Manual());
  terminal.Click(platform::kLeftButton, 8, 10);  // line 8
  Press(keys::kEsc);
  viewer.ViewDocument();

  EXPECT_EQ(viewer.page(), 2);
  EXPECT_EQ(viewer.selection(), 8);
  EXPECT_EQ(HighlightedRows(Last()), std::vector<int>{8});

  terminal.Click(platform::kLeftButton, 4, 10);  // line 4: above the entries
  terminal.Click(platform::kLeftButton, 8, 5);   // left of the text
  terminal.Click(platform::kLeftButton, 8, 76);  // right of the text
  terminal.Click(platform::kRightButton, 8, 40);
  Press('q');
  terminal.Click(platform::kLeftButton, 8, 75);  // the selected line again
  viewer.ViewDocument();

  const Grid& beforeOpening = terminal.shots[terminal.shots.size() - 2];
  EXPECT_EQ(RowOf(beforeOpening, 2), FrameTop(2));
  EXPECT_EQ(HighlightedRows(beforeOpening), std::vector<int>{8});
  EXPECT_EQ(viewer.page(), 7);
  EXPECT_EQ(viewer.top(), 29);
  EXPECT_EQ(Row(4), TextRow(Shown(Heading("Printing pictures"))));
}

TEST_F(DocumentViewerTest, HomeGoesBackToTheContentsWhereTheyWereLeft) {
  WriteDocument(Manual());
  Press(keys::kDown, 20);  // selection 26, top 5
  Press(keys::kPgDn);
  Press(keys::kDown);
  Press(keys::kHome);
  viewer.ViewDocument();

  EXPECT_EQ(RowOf(terminal.shots[21], 2), FrameTop(3));
  EXPECT_EQ(viewer.page(), 2);
  EXPECT_EQ(viewer.top(), 5);
  EXPECT_EQ(viewer.selection(), 26);
  EXPECT_EQ(Row(2), FrameTop(2));
  EXPECT_EQ(Row(3), TextRow("Entries follow", '\x18'));
  EXPECT_EQ(HighlightedRows(Last()), std::vector<int>{24});
}

TEST_F(DocumentViewerTest, EscRestoresTheScreenAndTheHelpLine) {
  WriteDocument(Manual());
  DrawMenu();
  const Grid before = terminal.grid;
  const auto copyBefore = screen.screenCopy;
  Press(keys::kDown, 3);
  Press(keys::kEnter);
  Press(keys::kPgDn);
  Press(keys::kHome);
  Press(keys::kEsc);
  Press('x');

  viewer.ViewDocument();

  EXPECT_NE(RowOf(Last(), 2), RowOf(before, 2)) << "the viewer was shown";
  EXPECT_EQ(terminal.grid, before);
  EXPECT_EQ(screen.screenCopy, copyBefore);
  EXPECT_EQ(screen.currentHelpLine, 5);
  EXPECT_EQ(terminal.script.size(), 1u) << "the viewer ends at Esc";
  EXPECT_EQ(files.opens, 1);
  EXPECT_EQ(files.closes, 1);
}

TEST_F(DocumentViewerTest, LinesEndOnlyAtCrLfAndShowUpToAControlByte) {
  std::string nul = Margin("nul");
  nul += '\0';
  nul += "after";
  std::string hidden = "abc";
  hidden += '\0';
  hidden += Margin("hidden");
  const Page page3 = {
      Margin("first"),
      Margin("second"),
      Margin("third"),
      Margin("alpha") + "\n" + Margin("beta") + "\r" + Margin("gamma"),
      nul,
      hidden,
      Margin("tab") + "\tafter",
      Margin(std::string(80, 'w')),
      Margin("last"),
  };
  WriteDocument(Document({{Margin("one")}, {Margin("contents")}, page3}));
  Press(keys::kPgDn);
  viewer.ViewDocument();

  EXPECT_EQ(viewer.page(), 3);
  EXPECT_EQ(Row(3), TextRow("first"));
  EXPECT_EQ(Row(4), TextRow("alpha"));
  EXPECT_EQ(Row(5), TextRow("nul"));
  EXPECT_EQ(Row(6), TextRow(""));
  EXPECT_EQ(Row(7), TextRow("tab"));
  EXPECT_EQ(Row(8), TextRow(std::string(70, 'w')));
  EXPECT_EQ(Row(9), TextRow("last"));
  for (int row = 10; row <= 24; ++row) EXPECT_EQ(Row(row), TextRow("first")) << "row " << row;
}

// 40 pages of 40 lines of 79 characters: about ten pages fit in the buffer at a time.
std::string LongManual(int pages) {
  std::vector<Page> document;
  for (int page = 1; page <= pages; ++page) {
    Page text;
    for (int line = 1; line <= 40; ++line) {
      std::string full = Margin(Label(page, line) + " ");
      full.resize(79, '.');
      text.push_back(full);
    }
    document.push_back(text);
  }
  return Document(document);
}

std::string LongLine(int page, int line) {
  std::string full = Label(page, line) + " ";
  full.resize(70, '.');
  return full;
}

TEST_F(DocumentViewerTest, AManualLargerThanTheBufferPagesBothWays) {
  WriteDocument(LongManual(40));
  Press(keys::kPgDn, 40);  // to page 40 and twice more
  Press(keys::kPgUp, 41);  // to page 1 and twice more
  Press(keys::kPgDn, 29);  // to page 30
  Press(keys::kHome);
  viewer.ViewDocument();

  std::vector<int> pages = {2};
  for (int i = 0; i < 40; ++i) pages.push_back(std::min(pages.back() + 1, 40));
  for (int i = 0; i < 41; ++i) pages.push_back(std::max(pages.back() - 1, 1));
  for (int i = 0; i < 29; ++i) pages.push_back(pages.back() + 1);
  pages.push_back(2);
  ASSERT_EQ(terminal.shots.size(), pages.size());
  for (size_t i = 0; i < pages.size(); ++i) {
    const Grid& shot = terminal.shots[i];
    const int page = pages[i];
    SCOPED_TRACE("screen " + std::to_string(i) + ", page " + std::to_string(page));
    ASSERT_EQ(RowOf(shot, 2), FrameTop(page));
    EXPECT_EQ(RowOf(shot, 3), TextRow(LongLine(page, 1)));
    EXPECT_EQ(RowOf(shot, 4), TextRow(LongLine(page, 4)));
    EXPECT_EQ(RowOf(shot, 24), TextRow(LongLine(page, 24), '\x19'));
  }
  EXPECT_EQ(viewer.lastPage(), 40);
  EXPECT_GT(files.reads, 2) << "the buffer was read again while paging";
}

TEST_F(DocumentViewerTest, APageLongerThanTheBufferIsShownAndPagedPast) {
  Page long3;
  for (int line = 1; line <= 30; ++line) {
    std::string full = Margin(Label(3, line) + " ");
    full.resize(1500, '#');
    long3.push_back(full);
  }
  WriteDocument(Document(
      {{Margin("one")}, {Margin("contents")}, long3, NumberedPage(4, 5), NumberedPage(5, 5)}));
  Press(keys::kPgDn);     // page 3: 45 000 bytes
  Press(keys::kPgDn);     // page 4
  Press(keys::kPgDn, 2);  // page 5, the last
  Press(keys::kPgUp, 2);  // page 3 again
  viewer.ViewDocument();

  auto longRow = [](int line) {
    std::string shown = Label(3, line) + " ";
    shown.resize(70, '#');
    return TextRow(shown);
  };
  // Screens: 0 contents, 1 page 3, 2 page 4, 3 and 4 page 5, 5 page 4, 6 page 3.
  for (size_t shot : {1u, 6u}) {
    SCOPED_TRACE("screen " + std::to_string(shot));
    EXPECT_EQ(RowOf(terminal.shots[shot], 2), FrameTop(3));
    EXPECT_EQ(RowOf(terminal.shots[shot], 3), longRow(1));
    for (int row = 4; row <= 20; ++row) EXPECT_EQ(RowOf(terminal.shots[shot], row), longRow(row));
  }
  ASSERT_EQ(terminal.shots.size(), 7u);
  for (size_t shot : {2u, 5u}) {
    SCOPED_TRACE("screen " + std::to_string(shot));
    EXPECT_EQ(RowOf(terminal.shots[shot], 2), FrameTop(4));
    EXPECT_EQ(RowOf(terminal.shots[shot], 3), TextRow(Label(4, 1)));
    EXPECT_EQ(RowOf(terminal.shots[shot], 4), TextRow(Label(4, 4)));
    EXPECT_EQ(RowOf(terminal.shots[shot], 5), TextRow(Label(4, 5)));
    EXPECT_EQ(RowOf(terminal.shots[shot], 6), TextRow(Label(4, 1)));
  }
  for (size_t shot : {3u, 4u}) {
    EXPECT_EQ(RowOf(terminal.shots[shot], 2), FrameTop(5));
    EXPECT_EQ(RowOf(terminal.shots[shot], 4), TextRow(Label(5, 4)));
  }
  EXPECT_EQ(viewer.lastPage(), 5);
}

TEST_F(DocumentViewerTest, PagesBeyondTheThousandthCannotBeReached) {
  std::vector<Page> document;
  for (int page = 1; page <= 1003; ++page)
    document.push_back({Margin("page " + std::to_string(page))});
  WriteDocument(Document(document));
  Press(keys::kPgDn, 1000);
  viewer.ViewDocument();

  EXPECT_EQ(RowOf(terminal.shots[997], 2), FrameTop(999));
  EXPECT_EQ(RowOf(terminal.shots[998], 2), FrameTop(1000));
  EXPECT_EQ(viewer.page(), 1000);
  EXPECT_EQ(viewer.lastPage(), 1000);
  EXPECT_EQ(Row(2), FrameTop(1000));
  EXPECT_EQ(Row(3), TextRow("page 1000"));
  EXPECT_EQ(Row(24), TextRow("page 1000"));
}

TEST_F(DocumentViewerTest, AReadErrorEndsTheViewerAndRestoresTheScreen) {
  for (int allowed : {0, 1}) {
    SCOPED_TRACE(std::to_string(allowed) + " reads allowed");
    DrawMenu();
    const Grid before = terminal.grid;
    terminal.script.clear();
    terminal.shots.clear();
    WriteDocument(LongManual(40));
    files.reads = 0;
    files.readsAllowed = allowed;
    Press(keys::kPgDn, 30);

    viewer.ViewDocument();

    EXPECT_EQ(terminal.grid, before);
    EXPECT_EQ(screen.currentHelpLine, 5);
    EXPECT_EQ(files.closes, files.opens);
    // The first read covers pages 1 to 10; paging on needs another and stops the viewer.
    EXPECT_EQ(terminal.shots.size(), allowed == 0 ? 0u : 9u);
    EXPECT_FALSE(terminal.script.empty());
  }
}

TEST_F(DocumentViewerTest, AnEmptyDocumentShowsOneEmptyPage) {
  WriteDocument("");
  Press(keys::kPgDn);
  Press(keys::kDown);
  viewer.ViewDocument();

  EXPECT_EQ(viewer.page(), 1);
  EXPECT_EQ(Row(2), FrameTop(1));
  // Counted as 24 lines, the empty page fills the rows and does not scroll.
  EXPECT_EQ(viewer.top(), 3);
  for (int row = 3; row <= 24; ++row) EXPECT_EQ(Row(row), TextRow("")) << "row " << row;
}

}  // namespace
}  // namespace quillet::menu
