// The manual QUILLET.DOC as the F1 viewer reads it: CR LF lines of at most 79 plain
// characters, pages ended by form feeds, at most 60 lines a page, headings of exactly 79
// characters ending in a hyphen, and a contents page (page 2) whose entries lead to those
// headings. The checks are written from those rules alone and tried on small broken
// documents first, so that a fault in the shipped manual cannot pass unseen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Page = std::vector<std::string>;  // lines without their CR LF

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Byte-level faults: line ends other than CR LF, characters outside 20h..7Eh, a form feed
// anywhere but right after a line end, a file that ends without a line end or with a form
// feed (which would make an empty last page).
std::vector<std::string> ByteFaults(const std::string& doc) {
  std::vector<std::string> faults;
  for (size_t i = 0; i < doc.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(doc[i]);
    const std::string at = " at byte " + std::to_string(i);
    if (c == '\r') {
      if (i + 1 >= doc.size() || doc[i + 1] != '\n') faults.push_back("lone CR" + at);
    } else if (c == '\n') {
      if (i == 0 || doc[i - 1] != '\r') faults.push_back("lone LF" + at);
    } else if (c == '\f') {
      if (i < 2 || doc.compare(i - 2, 2, "\r\n") != 0)
        faults.push_back("form feed inside a line" + at);
      if (i + 1 == doc.size()) faults.push_back("form feed at the end" + at);
    } else if (c < 0x20 || c > 0x7E) {
      faults.push_back("byte " + std::to_string(c) + at);
    }
  }
  if (doc.size() < 2 || doc.compare(doc.size() - 2, 2, "\r\n") != 0) {
    faults.push_back("last line without CR LF");
  }
  return faults;
}

// Pages start at the file's start and right after each form feed; lines end at CR LF.
std::vector<Page> SplitPages(const std::string& doc) {
  std::vector<Page> pages(1);
  size_t start = 0;
  while (start < doc.size()) {
    if (doc[start] == '\f') {
      pages.emplace_back();
      ++start;
      continue;
    }
    size_t end = doc.find("\r\n", start);
    if (end == std::string::npos) end = doc.size();
    pages.back().push_back(doc.substr(start, end - start));
    start = end + 2;
  }
  return pages;
}

bool IsHeading(const std::string& line) {
  return line.size() == 79 && line.back() == '-';
}

std::string HeadingTitle(std::string line) {
  while (!line.empty() && (line.back() == ' ' || line.back() == '-')) line.pop_back();
  return line.substr(std::min(line.find_first_not_of(' '), line.size()));
}

// A contents entry: 79 characters ending in a page number (a leading blank allowed).
bool IsEntry(const std::string& line) {
  if (line.size() != 79) return false;
  const char tens = line[77], units = line[78];
  return std::isdigit(static_cast<unsigned char>(units)) &&
         (tens == ' ' || std::isdigit(static_cast<unsigned char>(tens)));
}

int EntryPage(const std::string& line) {
  return (line[77] == ' ' ? 0 : line[77] - '0') * 10 + (line[78] - '0');
}

std::string EntryTitle(const std::string& line) {
  std::string text = line.substr(0, 77);
  while (!text.empty() && (text.back() == ' ' || text.back() == '.')) text.pop_back();
  return text.substr(std::min(text.find_first_not_of(' '), text.size()));
}

bool PageHasHeading(const Page& page, const std::string& title) {
  for (const std::string& line : page) {
    if (IsHeading(line) && HeadingTitle(line) == title) return true;
  }
  return false;
}

// Faults of the page structure: long lines, long pages, contents entries that lead nowhere,
// headings of later pages that the contents do not list.
std::vector<std::string> PageFaults(const std::vector<Page>& pages) {
  std::vector<std::string> faults;
  for (size_t p = 0; p < pages.size(); ++p) {
    const std::string where = "page " + std::to_string(p + 1);
    // The viewer counts one more line after the last line end before it meets the form feed.
    if (pages[p].size() + 1 > 60) faults.push_back(where + " has too many lines");
    for (size_t l = 0; l < pages[p].size(); ++l) {
      if (pages[p][l].size() > 79)
        faults.push_back(where + " line " + std::to_string(l + 1) + " too long");
    }
  }
  if (pages.size() < 2) {
    faults.push_back("no contents page");
    return faults;
  }
  const Page& contents = pages[1];
  std::vector<std::pair<std::string, int>> listed;
  for (size_t l = 0; l < contents.size(); ++l) {
    if (!IsEntry(contents[l])) continue;
    if (l < 5) {
      faults.push_back("entry in the heading area, line " + std::to_string(l + 1));
      continue;
    }
    const int page = EntryPage(contents[l]);
    const std::string title = EntryTitle(contents[l]);
    listed.emplace_back(title, page);
    if (page < 1 || page > static_cast<int>(pages.size())) {
      faults.push_back("entry \"" + title + "\" names missing page " + std::to_string(page));
    } else if (!PageHasHeading(pages[page - 1], title)) {
      faults.push_back("no heading \"" + title + "\" on page " + std::to_string(page));
    }
  }
  if (listed.empty()) faults.push_back("contents without entries");
  for (size_t p = 2; p < pages.size(); ++p) {
    for (const std::string& line : pages[p]) {
      if (!IsHeading(line)) continue;
      const std::pair<std::string, int> heading(HeadingTitle(line), static_cast<int>(p + 1));
      if (std::find(listed.begin(), listed.end(), heading) == listed.end()) {
        faults.push_back("heading \"" + heading.first + "\" on page " + std::to_string(p + 1) +
                         " not listed");
      }
    }
  }
  return faults;
}

std::string Heading(const std::string& title) {
  std::string line = std::string(9, ' ') + title + " ";
  return line + std::string(79 - line.size(), '-');
}

std::string Entry(const std::string& title, const std::string& page) {
  std::string line = std::string(9, ' ') + title + " ";
  return line + std::string(77 - line.size() - 1, '.') + " " + page;
}

// A well-made three-page document built from lines, pages joined by form feeds.
std::string Document(const std::vector<Page>& pages) {
  std::string doc;
  for (size_t p = 0; p < pages.size(); ++p) {
    if (p > 0) doc += '\f';
    for (const std::string& line : pages[p]) doc += line + "\r\n";
  }
  return doc;
}

std::vector<Page> SmallManual(const std::string& entry) {
  return {{Heading("Title")},
          {Heading("Contents"), "", "", "", "", entry},
          {Heading("Fonts"), "", "", "         text"}};
}

TEST(ManualChecks, FindFaultsInSmallDocuments) {
  EXPECT_TRUE(ByteFaults(Document(SmallManual(Entry("Fonts", " 3")))).empty());
  EXPECT_TRUE(PageFaults(SplitPages(Document(SmallManual(Entry("Fonts", " 3"))))).empty());

  struct Case {
    std::string doc;
    std::string fault;
  };
  const Case bytes[] = {
      {"a\nb\r\n", "lone LF at byte 1"},
      {"a\rb\r\n", "lone CR at byte 1"},
      {"caf\x82\r\n", "byte 130 at byte 3"},
      {"a\r\n\f", "form feed at the end at byte 3"},
      {"a\fb\r\n", "form feed inside a line at byte 1"},
      {"a\tb\r\n", "byte 9 at byte 1"},
  };
  for (const Case& c : bytes) {
    const std::vector<std::string> faults = ByteFaults(c.doc);
    EXPECT_NE(std::find(faults.begin(), faults.end(), c.fault), faults.end()) << c.fault;
  }

  const Case pages[] = {
      {Document(SmallManual(Entry("Fonts", " 4"))), "entry \"Fonts\" names missing page 4"},
      {Document(SmallManual(Entry("Font", " 3"))), "no heading \"Font\" on page 3"},
      {Document(SmallManual(Entry("Fonts", " 2"))), "no heading \"Fonts\" on page 2"},
      {Document(SmallManual(Entry("Fonts", "3 "))), "contents without entries"},
      {Document(SmallManual("         Fonts .... 3")), "heading \"Fonts\" on page 3 not listed"},
      {Document({{"x"}, {Heading("Contents"), Entry("Fonts", " 3")}, {Heading("Fonts")}}),
       "entry in the heading area, line 2"},
      {Document({{std::string(80, 'x')}, {}}), "page 1 line 1 too long"},
      {Document({Page(60, "x"), {}}), "page 1 has too many lines"},
  };
  for (const Case& c : pages) {
    const std::vector<std::string> faults = PageFaults(SplitPages(c.doc));
    EXPECT_NE(std::find(faults.begin(), faults.end(), c.fault), faults.end()) << c.fault;
  }
  // A page of 59 lines still fits.
  EXPECT_TRUE(
      PageFaults(SplitPages(Document({Page(59, "x"),
                                      {Heading("Contents"), "", "", "", "", Entry("Fonts", " 3")},
                                      {Heading("Fonts")}})))
          .empty());
}

const std::string kManualPath = std::string(QUILLET_SOURCE_DIR) + "/doc/QUILLET.DOC";

TEST(Manual, BytesAreCrLfLinesOfPlainCharacters) {
  const std::string doc = ReadFile(kManualPath);
  ASSERT_FALSE(doc.empty()) << kManualPath;
  const std::vector<std::string> faults = ByteFaults(doc);
  EXPECT_TRUE(faults.empty()) << faults.size() << " faults, first: " << faults.front();
}

TEST(Manual, ContentsLeadToEveryHeading) {
  const std::vector<Page> pages = SplitPages(ReadFile(kManualPath));
  const std::vector<std::string> faults = PageFaults(pages);
  for (const std::string& fault : faults) ADD_FAILURE() << fault;
  // A real manual, not a stub: a title page, the contents and pages on every subject.
  EXPECT_GE(pages.size(), 25u);
  EXPECT_LE(pages.size(), 40u);
  for (const char* title :
       {"The main menu grid", "The option language", "Device codes", "Destinations",
        "The screen preview", "Exit codes", "Troubleshooting"}) {
    bool found = false;
    for (size_t p = 2; p < pages.size() && !found; ++p) found = PageHasHeading(pages[p], title);
    EXPECT_TRUE(found) << title;
  }
}

TEST(Manual, CopyBesideTheProgramIsTheSame) {
  const std::string source = ReadFile(kManualPath);
  const std::string beside = ReadFile(std::string(QUILLET_PROGRAM_DIR) + "/QUILLET.DOC");
  ASSERT_FALSE(beside.empty()) << "no QUILLET.DOC in " << QUILLET_PROGRAM_DIR;
  EXPECT_TRUE(beside == source);
}

}  // namespace
