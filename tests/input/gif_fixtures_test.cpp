// The GIF reader against an independent decoder (giflib) on every image of every picture
// in the shared GIF fixtures, and against the index files written by a third decoder.
// Skips when the fixtures are not there.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "input/gif_reader.h"
#include "input/scripted_input.h"
#include "job/job.h"
#include "platform/scripted.h"

namespace quillet {
namespace {

namespace fs = std::filesystem;

// Beside the pictures, this folder holds the .indexes and .palette files with the bytes the last
// decoder produced.
const fs::path kGifFolder = fs::path(QUILLET_FIXTURES) / "gif";

// A file that cannot be opened gives an empty string, not an error, so callers check for emptiness
// or size where it matters.
std::string ReadWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// One image as giflib decodes it: rows in file order, up to the first row it refuses.
struct PeerImage {
  int width = 0;
  int height = 0;
  bool interlaced = false;
  // Stays empty when the picture has neither a local nor a global colour table.
  std::vector<uint8_t> palette;  // the colour table in force, 3 bytes an entry
  std::vector<std::vector<uint8_t>> rows;
};

// Walks the records of the file in order. Only reaching the terminator record sets complete; after
// any error the images gathered so far are still returned, with complete left false.
std::vector<PeerImage> DecodeWithGiflib(const fs::path& path, bool& complete) {
  std::vector<PeerImage> images;
  complete = false;
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  if (gif == nullptr) return images;
  for (;;) {
    GifRecordType type;
    if (DGifGetRecordType(gif, &type) == GIF_ERROR) break;
    if (type == TERMINATE_RECORD_TYPE) {
      complete = true;
      break;
    }
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* block = nullptr;
      if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) break;
      // The contents are of no interest, but the sub-blocks must be read up to the null that ends
      // them before giflib can find the next record.
      while (block != nullptr) {
        if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) break;
      }
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE || DGifGetImageDesc(gif) == GIF_ERROR) break;
    PeerImage image;
    image.width = gif->Image.Width;
    image.height = gif->Image.Height;
    image.interlaced = gif->Image.Interlace;
    // An image's own colour table takes precedence over the one shared by the whole file.
    const ColorMapObject* map = gif->Image.ColorMap ? gif->Image.ColorMap : gif->SColorMap;
    if (map != nullptr) {
      for (int i = 0; i < map->ColorCount; ++i) {
        image.palette.push_back(map->Colors[i].Red);
        image.palette.push_back(map->Colors[i].Green);
        image.palette.push_back(map->Colors[i].Blue);
      }
    }
    bool ok = true;
    for (int y = 0; y < image.height && image.width > 0; ++y) {
      std::vector<uint8_t> row(static_cast<size_t>(image.width));
      if (DGifGetLine(gif, row.data(), image.width) == GIF_ERROR) {
        ok = false;
        break;
      }
      image.rows.push_back(std::move(row));
    }
    // A partly decoded image is kept too, so the rows before the failure still get compared; the
    // walk then ends, as the position in the file is no longer reliable.
    images.push_back(std::move(image));
    if (!ok) break;
  }
  DGifCloseFile(gif, &error);
  return images;
}

// Each test gets a fresh fixture, but within a test the job, the files and the reader are shared
// by all calls of ReadPage, which sets them up anew for every page.
class GifFixtures : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::is_directory(kGifFolder)) {
      // A skip in SetUp also keeps the test body from running.
      GTEST_SKIP() << "GIF fixtures not found at " << kGifFolder << "; skipping";
    }
    job.settings.verbose = false;
    job.settings.inputName = "PICTURE.GIF";
  }

  // Opens page `page` of `bytes` and reads every row.
  std::vector<std::vector<uint8_t>> ReadPage(const std::string& bytes, int page,
                                             ReadScript script = {}) {
    files.files["PICTURE.GIF"] = bytes;
    files.script = std::move(script);
    job.settings.pageNumber = static_cast<int16_t>(page);
    // An error status left by an earlier page would otherwise still be in the shared job.
    job.jobStatus = 0;
    OpenGif(job, *reader, files);
    std::vector<std::vector<uint8_t>> rows;
    while (job.jobStatus == 0) {
      NextRow(job, *reader);
      // A negative row count marks the end of the picture. It is tested before the copy, so the
      // call that finds the end adds no row.
      if (reader->image.rowsRead < 0) break;
      rows.emplace_back(reader->row.begin(), reader->row.begin() + reader->image.imageWidth);
      // A GIF height has 16 bits, at most 65535, so more rows than this mean the end was never
      // signalled; stopping here lets the test fail instead of running on.
      if (rows.size() > 70000) break;
    }
    return rows;
  }

  platform::ScriptedPlatform machine;
  // Built from the machine's services, so the machine must be declared before it: members are
  // initialised in the order of declaration.
  Job job{machine.Services()};
  ScriptedPictureFiles files;
  std::unique_ptr<GifReader> reader = std::make_unique<GifReader>();
};

// Pages count from 1 while the peer images count from 0. Rows are compared in file order on both
// sides, so interlaced pictures need no reordering.
TEST_F(GifFixtures, EveryImageAgreesWithGiflib) {
  int pictures = 0;
  int comparedImages = 0;
  for (const auto& entry : fs::directory_iterator(kGifFolder)) {
    if (entry.path().extension() != ".gif") continue;
    ++pictures;
    const std::string name = entry.path().filename().string();
    const std::string bytes = ReadWhole(entry.path());
    bool complete = false;
    const std::vector<PeerImage> peer = DecodeWithGiflib(entry.path(), complete);
    for (size_t i = 0; i < peer.size(); ++i) {
      const PeerImage& want = peer[i];
      const int page = static_cast<int>(i) + 1;
      std::vector<std::vector<uint8_t>> rows = ReadPage(bytes, page);
      ASSERT_EQ(job.jobStatus, 0) << name << " page " << page << ": " << machine.output.text;
      const ImageDescription& im = reader->image;
      EXPECT_EQ(im.imageWidth, want.width) << name << " page " << page;
      EXPECT_EQ(im.imageHeight, want.height) << name << " page " << page;
      EXPECT_EQ(im.interlaced, want.interlaced) << name << " page " << page;
      // std::equal below reads as many bytes from our palette as the peer's has, so ours must be
      // at least that long.
      ASSERT_LE(want.palette.size(), im.palette.size());
      EXPECT_TRUE(std::equal(want.palette.begin(), want.palette.end(), im.palette.begin()))
          << name << " page " << page << ": palettes differ";
      // Our reader always delivers the full height (zeros where the data ends); compare
      // the rows giflib delivered.
      ASSERT_LE(want.rows.size(), rows.size()) << name << " page " << page;
      for (size_t y = 0; y < want.rows.size(); ++y) {
        ASSERT_EQ(rows[y], want.rows[y]) << name << " page " << page << " row " << y;
      }
      // The row counts can only be held equal when giflib decoded the whole image. If it stopped
      // after 6 rows of 10, ours still has 10.
      if (want.width > 0 && want.rows.size() == static_cast<size_t>(want.height)) {
        EXPECT_EQ(rows.size(), want.rows.size()) << name << " page " << page;
      }
      ++comparedImages;
    }
    // One page beyond the last giflib read is not there when giflib read the whole file.
    if (complete) {
      // Cleared so that the text compared is from this call alone. A file of three images, asked
      // for page 4, must answer "GIF file has 3 page(s)".
      machine.output.text.clear();
      ReadPage(bytes, static_cast<int>(peer.size()) + 1);
      EXPECT_EQ(machine.output.text, "GIF file has " + std::to_string(peer.size()) + " page(s)\r\n")
          << name;
    }
  }
  // Keeps the test from passing on an empty or mostly missing folder.
  EXPECT_GT(pictures, 20);
  RecordProperty("images", comparedImages);
}

// An index file holds one byte per pixel, the rows joined without padding, so the rows read are
// simply strung together.
TEST_F(GifFixtures, IndexFilesAreGroundTruth) {
  struct Case {
    const char* gif;
    int page;
    const char* indexes;
  };
  std::vector<Case> cases = {
      {"bricks-dither.gif", 1, "bricks-dither.indexes"},
      {"bricks-gray.gif", 1, "bricks-gray.indexes"},
      {"bricks-nodither.gif", 1, "bricks-nodither.indexes"},
  };
  static const std::string kFrames[] = {"000", "001", "002", "003", "004", "005", "006", "007",
                                        "008", "009", "010", "011", "012", "013", "014"};
  for (int i = 0; i < 15; ++i) {
    // A null index name means it is built from the page number: page 1 takes frame "000", page 15
    // frame "014".
    cases.push_back({"muybridge.gif", i + 1, nullptr});
  }
  for (const Case& c : cases) {
    const std::string indexName =
        c.indexes ? std::string(c.indexes) : "muybridge-frame-" + kFrames[c.page - 1] + ".indexes";
    const std::string want = ReadWhole(kGifFolder / indexName);
    ASSERT_FALSE(want.empty()) << indexName;
    std::string have;
    for (const auto& row : ReadPage(ReadWhole(kGifFolder / c.gif), c.page)) {
      have.append(row.begin(), row.end());
    }
    // Compared inside EXPECT_TRUE so that a failure prints the two sizes and not the raw pixel
    // bytes.
    EXPECT_TRUE(have == want) << c.gif << " page " << c.page << " against " << indexName
                              << ": have " << have.size() << " bytes, want " << want.size();
  }
}

TEST_F(GifFixtures, PaletteFilesAreGroundTruth) {
  for (const char* base : {"bricks-dither", "bricks-nodither"}) {
    const std::string entries = ReadWhole(kGifFolder / (std::string(base) + ".palette"));
    ReadPage(ReadWhole(kGifFolder / (std::string(base) + ".gif")), 1);
    // 256 entries of 4 bytes; the loop below indexes up to this size without checking.
    ASSERT_EQ(entries.size(), 1024u);
    for (int i = 0; i < 256; ++i) {
      // blue, green, red, alpha on file; red, green, blue in ours.
      for (int c = 0; c < 3; ++c) {
        // The term 2 - c reverses the channel order. For entry 5, red is our byte 15 and the
        // file's byte 22, blue our 17 and the file's 20.
        EXPECT_EQ(reader->image.palette[static_cast<size_t>(3 * i + c)],
                  static_cast<uint8_t>(entries[static_cast<size_t>(4 * i + 2 - c)]))
            << base << " entry " << i << " channel " << c;
      }
    }
  }
}

TEST_F(GifFixtures, ShortReadsGiveTheSameRows) {
  for (const char* name : {"hat.gif", "hippopotamus.interlaced.gif", "gifplayer-muybridge.gif"}) {
    const std::string bytes = ReadWhole(kGifFolder / name);
    // The comparison counts as 0 or 1, so "gifplayer-muybridge.gif" is read at page 2 and the
    // other two at page 1.
    const auto whole = ReadPage(bytes, 2 - (std::string(name) != "gifplayer-muybridge.gif"));
    // Small reads make fields and data blocks straddle two or more reads; with a size of 1 even a
    // two-byte number arrives in pieces.
    for (const std::vector<size_t>& sizes :
         std::vector<std::vector<size_t>>{{1}, {5, 1}, {1000}, {2047, 3}}) {
      ReadScript script;
      script.sizes = sizes;
      EXPECT_EQ(ReadPage(bytes, 2 - (std::string(name) != "gifplayer-muybridge.gif"), script),
                whole)
          << name << " with reads of at most " << sizes[0];
    }
  }
}

// Only the first row is compared by content; for the rest the test checks that the number of rows
// is the same.
TEST_F(GifFixtures, TruncatedInterlacedPicture) {
  // The cut file delivers every row; those the data still covers match the whole file.
  const auto whole = ReadPage(ReadWhole(kGifFolder / "hippopotamus.interlaced.gif"), 1);
  const auto cut = ReadPage(ReadWhole(kGifFolder / "hippopotamus.interlaced.truncated.gif"), 1);
  ASSERT_EQ(cut.size(), whole.size());
  EXPECT_EQ(cut.front(), whole.front());
  // This is the status of the latest ReadPage, the cut file: running out of data is not reported
  // as an error.
  EXPECT_EQ(job.jobStatus, 0);
}

}  // namespace
}  // namespace quillet
