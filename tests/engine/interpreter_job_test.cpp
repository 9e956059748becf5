// Whole jobs with "/E": pictures written by GraphicsMagick at test time, read through the
// real interpreter program (and library), printed on a LaserJet. A picture that reaches
// the store through the interpreter must print exactly as the same picture does from a
// GIF file, upright, mirrored, in landscape and through a window.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/run_job.h"
#include "input/interpreter_reader.h"
#include "job/job_status.h"
#include "platform/child_program.h"
#include "platform/scripted.h"
#include "platform/shared_library.h"
#include "tests/input/magick_pictures.h"
#include "tests/support/temp_dir.h"

namespace quillet {
namespace {

const std::string kLaserEnd = "\x1B&a+84V\f";

using testing_support::DosForm;

using testing::Stripes;

class InterpreterJobTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = testing_support::MakeTempDir("ejob");
    ASSERT_FALSE(dir.empty());
    machine.files.SetCurrentDirectory(dir);
    machine.program.fullName = DosForm(QUILLET_PROGRAM_DIR) + "\\quillet";
  }
  void TearDown() override { testing_support::RemoveTempDir(dir); }

  std::string Read(const std::string& name) {
    return testing_support::ReadWholeFile(dir + "/" + name);
  }

  uint16_t Run(const std::string& options, bool library = false) {
    machine.output.text.clear();
    platform::Platform services = machine.Services();
    services.children = &children;
    if (library) services.libraries = &libraries;
    uint16_t result = 99;
    RunJob(services, options, result);
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1) << "a child was left behind";
    return result;
  }

  // Prints the GIF and the other picture with the same options; both must succeed.
  void ExpectSameStream(const std::string& gif, const std::string& other,
                        const std::string& options, bool library = false) {
    ASSERT_EQ(Run("/G" + gif + " " + options + " /DGIF.PRN"), 0) << machine.output.text;
    ASSERT_EQ(Run("/G" + other + " /E " + options + " /DOTHER.PRN", library), 0)
        << machine.output.text;
    const std::string fromGif = Read("gif.prn");
    EXPECT_TRUE(fromGif.ends_with(kLaserEnd)) << options;
    EXPECT_GT(fromGif.size(), 1000u) << options;
    EXPECT_TRUE(Read("other.prn") == fromGif)
        << other << " " << options << ": " << Read("other.prn").size() << " bytes, want "
        << fromGif.size() << " bytes as from the GIF";
    std::filesystem::remove(dir + "/gif.prn");
    std::filesystem::remove(dir + "/other.prn");
  }

  std::string dir;
  platform::ScriptedPlatform machine;
  platform::LinuxChildPrograms children;
  platform::LinuxSharedLibraries libraries;
};

TEST_F(InterpreterJobTest, TiffPrintsLikeTheSameGif) {
  const testing::RgbPicture picture = Stripes(64, 32);
  ASSERT_TRUE(testing::WriteWithMagick(dir + "/pic.gif", picture, {"GIF", true}));
  ASSERT_TRUE(testing::WriteWithMagick(dir + "/pic.tif", picture, {"TIFF", true, LZWCompression}));
  ASSERT_EQ(testing::DecodeWithMagick(dir + "/pic.gif").rgb, picture.rgb)
      << "the GIF holds the picture's own colours";

  for (const std::string options : {"/FL /L2,1", "/FL /L2,1 /AM", "/FL /L1,2 /AL",
                                    "/FL /L2,1 /ALM 40,60,50,50", "/FP /L2,1 /B60 /C40"}) {
    ExpectSameStream("PIC.GIF", "PIC.TIF", options);
  }

  // The reading lines, then the job goes on as for a GIF.
  ASSERT_EQ(Run("/GPIC.TIF /E /FL /L2,1 /DOUT.PRN"), 0);
  const std::string& text = machine.output.text;
  const std::string via = "\r\nReading PIC.TIF\r\nReading via " + std::string(KitName()) + "  " +
                          std::string(KitCopyright()) + "\r\n\r\nReading TIFF-LZW ";
  EXPECT_NE(text.find(via), std::string::npos) << text;
  EXPECT_NE(text.find("\b\b\b\b100%\r" + std::string(24, ' ') + "\r" + std::string(KitName()) +
                      " finished\r\n\r\nInput size:  64x32\r\nOutput size: "),
            std::string::npos)
      << text;
}

TEST_F(InterpreterJobTest, JpegPrintsLikeItsDecodingAsGif) {
  // JPEG pixels are lossy: the reference is GraphicsMagick's decoding of the JPEG, saved
  // as a GIF. 16 x 16 pixels have at most 256 colours, so the GIF holds them exactly.
  testing::RgbPicture picture{16, 16, {}};
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      picture.rgb.push_back(static_cast<uint8_t>(16 * x));
      picture.rgb.push_back(static_cast<uint8_t>(255 - 16 * y));
      picture.rgb.push_back(static_cast<uint8_t>((x * y) % 256));
    }
  }
  ASSERT_TRUE(testing::WriteWithMagick(dir + "/pic.jpg", picture, {"JPEG", false, {}, 80}));
  const testing::RgbPicture decoded = testing::DecodeWithMagick(dir + "/pic.jpg");
  ASSERT_EQ(decoded.width, 16);
  ASSERT_TRUE(testing::WriteWithMagick(dir + "/dec.gif", decoded, {"GIF", true}));
  ASSERT_EQ(testing::DecodeWithMagick(dir + "/dec.gif").rgb, decoded.rgb);

  for (const std::string options : {"/FL /L2,2", "/FL /L2,2 /ALM", "/FP /L2,2"}) {
    ExpectSameStream("DEC.GIF", "PIC.JPG", options);
  }
  EXPECT_EQ(Run("/GPIC.JPG /E /FL /L2,2 /DOUT.PRN"), 0);
  EXPECT_NE(machine.output.text.find("\r\nReading JPEG 24 bit   0%"), std::string::npos)
      << machine.output.text;
}

TEST_F(InterpreterJobTest, ThroughTheLibrary) {
  const testing::RgbPicture picture = Stripes(40, 24);
  ASSERT_TRUE(testing::WriteWithMagick(dir + "/pic.gif", picture, {"GIF", true}));
  ASSERT_TRUE(testing::WriteWithMagick(dir + "/pic.bmp", picture, {"BMP3", true}));
  ExpectSameStream("PIC.GIF", "PIC.BMP", "/FL /L2,1", true);
}

TEST_F(InterpreterJobTest, PicturesThatAreNotPrinted) {
  std::ofstream(dir + "/notes.txt") << std::string(3000, 'q');
  struct Case {
    std::string options;
    bool library;
    uint16_t exitCode;  // status 21 and 33 are odd: exit code 2
    std::string message;
  };
  const Case cases[] = {
      {"/GMISSING.TIF /E /FL /DOUT.PRN", false, 2, "\r\nCannot open file\r\n"},
      {"/GNOTES.TXT /E /FL /DOUT.PRN", false, 2, "\r\nCannot interpret file\r\n"},
      {"/GNOTES.TXT /E /FL /DOUT.PRN", true, 2, "\r\nCannot interpret file\r\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Run(c.options, c.library), c.exitCode) << c.options;
    EXPECT_TRUE(machine.output.text.ends_with(c.message))
        << c.options << ": have " << machine.output.text;
    EXPECT_FALSE(std::filesystem::exists(dir + "/out.prn")) << "no destination opened";
  }

  // The windowed edition without its library beside the program.
  machine.program.fullName = DosForm(dir) + "\\QUILLET.EXE";
  EXPECT_EQ(Run("/GNOTES.TXT /E /FL /DOUT.PRN", true), 2);
  EXPECT_NE(machine.output.text.find("\r\nCannot load quillet.so\r\n"), std::string::npos)
      << machine.output.text;
}

// Keeps every picture shown on the screen.
class CapturingPresenter : public platform::Presenter {
 public:
  void ShowPicture(const platform::ScreenPicture& picture) override {
    pictures.push_back(picture.rgb);
  }
  void ShowText() override {}
  std::vector<std::vector<uint8_t>> pictures;
};

TEST_F(InterpreterJobTest, ScreenRedrawsFromTheStore) {
  // Drawn, redrawn, moved right: three drawings, each as from the GIF.
  const testing::RgbPicture picture = Stripes(64, 32);
  ASSERT_TRUE(testing::WriteWithMagick(dir + "/pic.gif", picture, {"GIF", true}));
  ASSERT_TRUE(testing::WriteWithMagick(dir + "/pic.tif", picture, {"TIFF", true}));
  CapturingPresenter presenter;
  machine.video.SetPresenter(&presenter);
  std::vector<uint16_t> keys;
  const platform::FarAddress routine = machine.handles.RegisterKeyRoutine([&](uint16_t code) {
    if (code != key_event::kReadKey) return uint16_t{0};
    if (keys.empty()) return platform::keys::kEsc;
    const uint16_t key = keys.front();
    keys.erase(keys.begin());
    return key;
  });
  const std::string options = " /FV /L2,1 /A50,50,50,50 /X" + std::to_string(routine.segment) +
                              "," + std::to_string(routine.offset);

  keys = {'r', platform::keys::kRight, platform::keys::kEnter};
  ASSERT_EQ(Run("/GPIC.GIF" + options), 0) << machine.output.text;
  const std::vector<std::vector<uint8_t>> fromGif = presenter.pictures;
  ASSERT_EQ(fromGif.size(), 3u);
  EXPECT_NE(fromGif[0], fromGif[2]) << "the window moved";

  presenter.pictures.clear();
  keys = {'r', platform::keys::kRight, platform::keys::kEnter};
  ASSERT_EQ(Run("/GPIC.TIF /E" + options), 0) << machine.output.text;
  ASSERT_EQ(presenter.pictures.size(), 3u);
  for (size_t i = 0; i < 3; ++i) EXPECT_TRUE(presenter.pictures[i] == fromGif[i]) << i;
  EXPECT_EQ(machine.output.text.find("Reading via "), machine.output.text.rfind("Reading via "))
      << "the picture is read once";
}

// The four quadrants of a photograph, top left, top right, bottom left, bottom right.
enum Quadrant { kRed, kGreen, kBlue, kWhite };
constexpr uint8_t kQuadrantColours[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};

testing::RgbPicture Quadrants(int width, int height) {
  testing::RgbPicture picture{width, height, {}};
  picture.rgb.reserve(static_cast<size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const uint8_t* c = kQuadrantColours[(y < height / 2 ? 0 : 2) + (x < width / 2 ? 0 : 1)];
      picture.rgb.insert(picture.rgb.end(), c, c + 3);
    }
  }
  return picture;
}

// The mean colour of the middle of one quadrant of a decoded page (its central half
// across and down, clear of the edges where halftoning and the JPEG's blocks mix colours).
std::array<double, 3> QuadrantMean(const testing::RgbPicture& page, int across, int down) {
  std::array<double, 3> sum{};
  int count = 0;
  const int w = page.width / 2;
  const int h = page.height / 2;
  for (int y = down * h + h / 4; y < down * h + 3 * h / 4; ++y) {
    for (int x = across * w + w / 4; x < across * w + 3 * w / 4; ++x) {
      const uint8_t* p = &page.rgb[(static_cast<size_t>(y) * page.width + x) * 3];
      for (int k = 0; k < 3; ++k) sum[k] += p[k];
      ++count;
    }
  }
  for (double& v : sum) v /= std::max(count, 1);
  return sum;
}

// The quadrant shows its colour: a primary well above the other two channels, white with
// all three high.
void ExpectQuadrant(const testing::RgbPicture& page, int across, int down, Quadrant want,
                    const std::string& what) {
  const std::array<double, 3> mean = QuadrantMean(page, across, down);
  const std::string where = what + ": quadrant " + std::to_string(across) + "," +
                            std::to_string(down) + " mean " + std::to_string(mean[0]) + " " +
                            std::to_string(mean[1]) + " " + std::to_string(mean[2]);
  if (want == kWhite) {
    for (double v : mean) EXPECT_GT(v, 180) << where;
    return;
  }
  for (int k = 0; k < 3; ++k) {
    if (k == want) {
      EXPECT_GT(mean[k], 150) << where;
    } else {
      EXPECT_LT(mean[k], 60) << where;
    }
  }
}

TEST_F(InterpreterJobTest, PhotographTooWideIsReduced) {
  // 4000 x 3000 colour pixels; the row buffer takes 3072: 3072 x 2304.
  machine.xms = platform::ExtendedMemory(64 * 1024);
  ASSERT_TRUE(
      testing::WriteWithMagick(dir + "/photo.jpg", Quadrants(4000, 3000), {"JPEG", false, {}, 90}));
  ASSERT_EQ(Run("/GPHOTO.JPG /E /FZ 50,50 /L4,3 /DOUT.PCX"), 0) << machine.output.text;
  const std::string& text = machine.output.text;
  EXPECT_NE(text.find("\r\nReading JPEG 24 bit reduced to 3072x2304   0%"), std::string::npos)
      << text;
  EXPECT_NE(text.find("\b\b\b\b100%"), std::string::npos) << text;
  EXPECT_NE(text.find("\r\nInput size:  3072x2304\r\n"), std::string::npos) << text;

  const testing::RgbPicture page = testing::DecodeWithMagick(dir + "/out.pcx");
  ASSERT_GT(page.width, 100) << "the PCX file does not decode";
  ASSERT_GT(page.height, 100);
  ExpectQuadrant(page, 0, 0, kRed, "upright");
  ExpectQuadrant(page, 1, 0, kGreen, "upright");
  ExpectQuadrant(page, 0, 1, kBlue, "upright");
  ExpectQuadrant(page, 1, 1, kWhite, "upright");
}

TEST_F(InterpreterJobTest, PhotographTooTallForLandscapeIsReduced) {
  // 3000 x 4000 fits upright; in landscape its 4000 rows become the page's rows, which
  // hold 3071 colour pixels: 3000 x 3071 / 4000 = 2303.25 columns.
  machine.xms = platform::ExtendedMemory(64 * 1024);
  ASSERT_TRUE(
      testing::WriteWithMagick(dir + "/photo.jpg", Quadrants(3000, 4000), {"JPEG", false, {}, 90}));
  for (const bool library : {false, true}) {
    const std::string what = library ? "library" : "program";
    std::filesystem::remove(dir + "/out.pcx");
    ASSERT_EQ(Run("/GPHOTO.JPG /E /FZ 50,50 /L4,3 /AL /DOUT.PCX", library), 0)
        << what << ": " << machine.output.text;
    EXPECT_NE(machine.output.text.find("\r\nReading JPEG 24 bit reduced to 2303x3071   0%"),
              std::string::npos)
        << what << ": " << machine.output.text;

    // Landscape reads stored column r, bottom row up, as page row r: the picture's left
    // edge runs along the top of the page, its bottom edge down the page's left side.
    const testing::RgbPicture page = testing::DecodeWithMagick(dir + "/out.pcx");
    ASSERT_GT(page.width, page.height) << what;
    ExpectQuadrant(page, 0, 0, kBlue, what);   // the picture's bottom left
    ExpectQuadrant(page, 1, 0, kRed, what);    // its top left
    ExpectQuadrant(page, 0, 1, kWhite, what);  // its bottom right
    ExpectQuadrant(page, 1, 1, kGreen, what);  // its top right
  }

  // A palette picture 4097 rows tall: its one grey and black table gives grey rows, which
  // hold 4096 pixels; 2 x 4096 / 4097 rounds to 2 columns.
  testing::RgbPicture picture{2, 4097, std::vector<uint8_t>(2 * 4097 * 3, 128)};
  ASSERT_TRUE(testing::WriteWithMagick(dir + "/tall.bmp", picture, {"BMP3", true}));
  EXPECT_EQ(Run("/GTALL.BMP /E /FL /AL /DOUT.PRN"), 0) << machine.output.text;
  EXPECT_NE(machine.output.text.find(" bit reduced to 2x4096   0%"), std::string::npos)
      << machine.output.text;
  std::filesystem::remove(dir + "/out.prn");
  EXPECT_EQ(Run("/GTALL.BMP /E /FL /L1,4 /DOUT.PRN"), 0)
      << "upright it prints as it is: " << machine.output.text;
  EXPECT_EQ(machine.output.text.find("reduced"), std::string::npos) << machine.output.text;
}

}  // namespace
}  // namespace quillet
