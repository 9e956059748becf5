// PostScript on a printer that cannot print to the paper's edges: Ghostscript, given
// hardware margins, draws our stream on Letter and on A4 paper, and the picture's top-left
// corner must lie the user's margins right of and below the top-left corner of the
// printable area. Also: type detection sees PostScript, and two jobs with form feed off
// added to one file make one program that draws both pictures.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "band_test_support.h"
#include "devices/device_table.h"
#include "devices/encode_postscript.h"
#include "encoder_job_support.h"

namespace quillet {
namespace {

using testing_support::EncoderJob;
using testing_support::PnmImage;
using testing_support::VectorBand;

// The printer's unprintable edges in points: left, bottom, right, top.
constexpr int kHardLeft = 18;
constexpr int kHardBottom = 36;
constexpr int kHardRight = 27;
constexpr int kHardTop = 45;

// Every picture is 1 x 0.5 inch, all ink: 72 x 36 dots (or pixels) at 72 dpi.
constexpr int kWidth = 72;
constexpr int kHeight = 36;

struct Job {
  const char* device;
  double left, top;  // margins in inches
  bool formFeed;
  bool append;
};

// One job's page as the job driver sends it: the encoder's page start, the page's opening
// bytes, the bands, the page end. Returns the destination file's bytes afterwards.
std::string SendJob(EncoderJob& t, const Job& job) {
  EXPECT_TRUE(t.Select(job.device, kWidth));
  JobSettings& s = t.settings();
  s.pictureWidth = 1;
  s.pictureHeight = 0.5;
  s.leftMargin = job.left;
  s.topMargin = job.top;
  s.formFeed = job.formFeed;
  s.destinationName = "OUT.PRN";
  s.appendOutput = job.append;
  t.channel = std::make_unique<OutputChannel>(t.job);
  OutputChannel& channel = *t.channel;
  channel.ChooseDestination();
  EXPECT_TRUE(channel.IsOpen());
  PostScriptEncoder encoder(kWidth, kHeight);
  encoder.StartPage(channel);
  SendPageStart(s, channel, {});
  // Halftoned: every dot set is black. Native size: level 0 in every component is black.
  const int rowBytes = s.nativeSize ? 3 * kWidth + 16 : kWidth / 8 + 16;
  for (int top = 0; top < kHeight; top += s.bandHeight) {
    VectorBand band(s.planeCount, s.bandHeight, rowBytes);
    if (!s.nativeSize) {
      for (int plane = 1; plane <= s.planeCount; ++plane) {
        for (int r = 0; r < s.bandHeight; ++r) {
          for (int x = 0; x < kWidth; ++x) band.SetRowBitDot(plane, r, x);
        }
      }
    }
    encoder.EncodeBand(s, band, channel);
  }
  SendPageEnd(s, channel);
  return t.Finish();
}

struct Rendered {
  PnmImage image;
  std::vector<double> area;  // the printable area Ghostscript reports: llx lly urx ury
  std::string log;
};

// Ghostscript draws `program` at 72 dpi in grey on the paper named, with the hardware
// margins above, and first prints the bounding box of its clip path.
bool Render(EncoderJob& t, const std::string& program, const std::string& paper, Rendered& out) {
  t.HostWrite("page.ps", program);
  const std::string margins = "<</.HWMargins [" + std::to_string(kHardLeft) + " " +
                              std::to_string(kHardBottom) + " " + std::to_string(kHardRight) + " " +
                              std::to_string(kHardTop) + "]>> setpagedevice";
  const int status = testing_support::RunProgram(
      {"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pgmraw", "-r72",
       "-sPAPERSIZE=" + paper, "-dFIXEDMEDIA", "-sOutputFile=" + t.Path("page.pgm"), "-c",
       margins + " clippath pathbbox newpath 4 array astore ==", "-f", t.Path("page.ps")},
      t.Path("gs.log"));
  out.log = t.HostRead("gs.log") + t.HostRead("gs.log.err");
  EXPECT_EQ(status, 0) << out.log;
  EXPECT_EQ(out.log.find("Error"), std::string::npos) << out.log;
  // The first line: "[18.0 36.0 585.0 747.0]".
  const size_t open = out.log.find('[');
  const size_t close = out.log.find(']');
  if (open == std::string::npos || close == std::string::npos || close < open) return false;
  std::string numbers = out.log.substr(open + 1, close - open - 1);
  size_t at = 0;
  out.area.clear();
  while (at < numbers.size()) {
    size_t used = 0;
    out.area.push_back(std::stod(numbers.substr(at), &used));
    at += used;
  }
  return status == 0 && out.area.size() == 4 &&
         testing_support::ReadPnm(t.HostRead("page.pgm"), out.image);
}

// The inked pixels' bounding box and count.
struct Ink {
  int left = -1, top = -1, right = -1, bottom = -1;
  int count = 0;
};

Ink FindInk(const PnmImage& image) {
  Ink ink;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      if (image.At(x, y) >= 128) continue;
      if (ink.count == 0 || x < ink.left) ink.left = x;
      if (ink.count == 0) ink.top = y;
      if (x > ink.right) ink.right = x;
      ink.bottom = y;
      ++ink.count;
    }
  }
  return ink;
}

bool HaveGhostscript() {
  return testing_support::HaveProgram("gs");
}

TEST(PostScriptOnPaper, PictureHangsFromThePrintableCorner) {
  if (!HaveGhostscript()) GTEST_SKIP() << "Ghostscript (gs) is not installed";
  struct Case {
    const char* paper;
    int pageWidth, pageHeight;
    double left, top;        // the user's margins in inches
    int wantX, wantY;        // the picture's top-left pixel, worked out by hand
    int areaRight, areaTop;  // urx and ury of the printable area, by hand
  };
  // Printable area: x from 18 to the width less 27, y from 36 to the height less 45; its
  // top-left corner is pixel (18, 45) on both papers. One inch is 72 pixels.
  const Case cases[] = {
      {"letter", 612, 792, 0, 0, 18, 45, 585, 747},
      {"letter", 612, 792, 1, 0.5, 90, 81, 585, 747},
      {"a4", 595, 842, 0, 0, 18, 45, 568, 797},
      {"a4", 595, 842, 1, 0.5, 90, 81, 568, 797},
  };
  for (const char* device : {"S-~", "S"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(device) + " on " + c.paper + " with margins " +
                   std::to_string(c.left) + "," + std::to_string(c.top));
      EncoderJob t;
      const std::string program = SendJob(t, {device, c.left, c.top, true, false});
      Rendered r;
      ASSERT_TRUE(Render(t, program, c.paper, r)) << r.log;
      ASSERT_EQ(r.image.width, c.pageWidth);
      ASSERT_EQ(r.image.height, c.pageHeight);
      // What Ghostscript reports as printable is what its margins leave.
      EXPECT_EQ(r.area, (std::vector<double>{18, 36, static_cast<double>(c.areaRight),
                                             static_cast<double>(c.areaTop)}));
      const Ink ink = FindInk(r.image);
      EXPECT_EQ(ink.left, c.wantX);
      EXPECT_EQ(ink.top, c.wantY);
      EXPECT_EQ(ink.right, c.wantX + kWidth - 1);
      EXPECT_EQ(ink.bottom, c.wantY + kHeight - 1);
      EXPECT_EQ(ink.count, kWidth * kHeight);  // the whole picture, nothing else
      // Against the reported area: its top-left corner plus the margins in points.
      EXPECT_EQ(ink.left, static_cast<int>(r.area[0]) + static_cast<int>(c.left * 72));
      EXPECT_EQ(ink.top, c.pageHeight - static_cast<int>(r.area[3]) + static_cast<int>(c.top * 72));
    }
  }
}

// `file` and a print queue's type rules take the stream for PostScript: the queue's rule
// is the text "%!" at the very start; `file` wants "%!PS-Adobe-" there as well.
TEST(PostScriptOnPaper, TypeDetectionSeesPostScript) {
  struct Case {
    const char* what;
    Job job;
  };
  const Case cases[] = {
      {"halftoned grey, form feed", {"S-~", 0, 0, true, false}},
      {"native colour, raw, no form feed", {"S!", 1, 0.5, false, false}},
  };
  const bool haveFile = testing_support::HaveProgram("file");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EncoderJob t;
    const std::string bytes = SendJob(t, c.job);
    EXPECT_EQ(bytes.substr(0, 2), "%!");
    EXPECT_EQ(bytes.substr(0, 16), "%!PS-Adobe-3.0\r\n");
    if (!haveFile) continue;
    ASSERT_EQ(testing_support::RunProgram({"file", "-b", "--mime-type", t.Path("out.prn")},
                                          t.Path("mime.txt")),
              0);
    EXPECT_EQ(t.HostRead("mime.txt"), "application/postscript\n");
    ASSERT_EQ(testing_support::RunProgram({"file", "-b", t.Path("out.prn")}, t.Path("type.txt")),
              0);
    EXPECT_EQ(t.HostRead("type.txt").rfind("PostScript document", 0), 0u) << t.HostRead("type.txt");
  }
  if (!haveFile) GTEST_SKIP() << "`file` is not installed; only the first bytes were checked";
}

// Two jobs with form feed off, the second added to the first one's file: the header once,
// no showpage, and with the user's own showpage after it Ghostscript draws both pictures
// on one page without an error.
TEST(PostScriptOnPaper, TwoJobsWithoutFormFeedMakeOneProgram) {
  if (!HaveGhostscript()) GTEST_SKIP() << "Ghostscript (gs) is not installed";
  EncoderJob t;
  SendJob(t, {"S-~", 0, 0, false, false});
  const std::string bytes = SendJob(t, {"S", 2, 1, false, true});
  EXPECT_EQ(bytes.substr(0, 16), "%!PS-Adobe-3.0\r\n");
  EXPECT_EQ(bytes.find("%!PS", 1), std::string::npos);
  EXPECT_EQ(bytes.find("showpage"), std::string::npos);

  Rendered r;
  ASSERT_TRUE(Render(t, bytes + "showpage\r\n", "letter", r)) << r.log;
  // First picture at (18, 45); the second 2 inches right and 1 down: (162, 117).
  struct Corner {
    int x, y;
  };
  for (const Corner& corner : {Corner{18, 45}, Corner{162, 117}}) {
    SCOPED_TRACE("picture at " + std::to_string(corner.x) + "," + std::to_string(corner.y));
    EXPECT_LT(r.image.At(corner.x, corner.y), 128);
    EXPECT_LT(r.image.At(corner.x + kWidth - 1, corner.y + kHeight - 1), 128);
    EXPECT_GE(r.image.At(corner.x - 1, corner.y), 128);
    EXPECT_GE(r.image.At(corner.x, corner.y - 1), 128);
  }
  const Ink ink = FindInk(r.image);
  EXPECT_EQ(ink.count, 2 * kWidth * kHeight);
  EXPECT_EQ(ink.left, 18);
  EXPECT_EQ(ink.top, 45);
  EXPECT_EQ(ink.right, 162 + kWidth - 1);
  EXPECT_EQ(ink.bottom, 117 + kHeight - 1);
}

}  // namespace
}  // namespace quillet
