// The print manager on a real CUPS scheduler of the test's own: whole jobs printed through
// "/DW" reach a printer as the same bytes the job writes to a file; each page with form
// feed is a job titled "Korvath/W"; no default destination, a queue that rejects jobs and
// a server that is gone end the job with status 22 (exit code 1) and never hang.
//
// The queue's device is an AppSocket printer that the test plays itself (CUPS's socket
// backend connects to it once per job): a raw job is not filtered, and CUPS writes nothing
// to a file device for a job that no filter runs for.
#include "windowed/cups_print_manager.h"

#include <arpa/inet.h>
#include <cups/cups.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QEvent>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/run_job.h"
#include "menu/command_line.h"
#include "platform/desktop.h"
#include "platform/scripted.h"
#include "tests/input/gif_recipe.h"
#include "tests/support/cups_server.h"
#include "tests/support/temp_dir.h"
#include "tests/windowed/qt_test_application.h"
#include "windowed/console_window.h"
#include "windowed/windowed_program.h"

namespace quillet {
namespace {

using Clock = std::chrono::steady_clock;

// A network printer on 127.0.0.1: every connection is one job, kept whole.
class SocketPrinter {
 public:
  SocketPrinter() {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        listen(listener_, 8) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
      return;
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~SocketPrinter() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (listener_ >= 0) close(listener_);
  }

  int port() const { return port_; }
  std::string Uri() const { return "socket://127.0.0.1:" + std::to_string(port_); }
  std::vector<std::string> Jobs() {
    std::lock_guard<std::mutex> lock(mutex_);
    return jobs_;
  }
  // Waits up to `seconds` for `count` jobs to have come in whole.
  bool WaitForJobs(size_t count, int seconds) {
    const auto deadline = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < deadline) {
      if (Jobs().size() >= count) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

 private:
  void Serve() {
    while (!stop_) {
      pollfd waiting = {listener_, POLLIN, 0};
      if (poll(&waiting, 1, 100) <= 0) continue;
      const int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (connection < 0) continue;
      std::string bytes;
      // The backend shuts its side down after the last byte.
      while (!stop_) {
        pollfd readable = {connection, POLLIN, 0};
        if (poll(&readable, 1, 100) <= 0) continue;
        char chunk[8192];
        const ssize_t got = read(connection, chunk, sizeof chunk);
        if (got <= 0) break;
        bytes.append(chunk, static_cast<size_t>(got));
      }
      close(connection);
      std::lock_guard<std::mutex> lock(mutex_);
      jobs_.push_back(bytes);
    }
  }

  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex mutex_;
  std::vector<std::string> jobs_;
};

// A printer default chosen outside our server must not steer the tests.
class NoPrinterVariables {
 public:
  NoPrinterVariables() {
    for (const char* name : {"PRINTER", "LPDEST"}) {
      const char* value = getenv(name);
      saved_.push_back({name, value ? std::optional<std::string>(value) : std::nullopt});
      unsetenv(name);
    }
  }
  ~NoPrinterVariables() {
    for (const auto& [name, value] : saved_) {
      if (value) setenv(name.c_str(), value->c_str(), 1);
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

struct QueuedJob {
  std::string title;
  ipp_jstate_t state;
};

class CupsPrintManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::PrivateCupsServer::Installed()) GTEST_SKIP() << "cupsd is not installed";
    server.emplace();
    ASSERT_TRUE(server->Started()) << server->Why();
    ASSERT_NE(printer.port(), 0);
    dir = testing_support::MakeTempDir("cupsjob");
    ASSERT_FALSE(dir.empty());
    machine.files.SetRoot(dir);
    machine.files.SetCurrentDirectory(dir);
    std::ofstream(dir + "/pic.gif", std::ios::binary) << testing::FourColourStripesGif();
    desktop.printManager = &printManager;
  }
  void TearDown() override {
    if (server) {
      EXPECT_TRUE(server->WaitUntilIdle(30)) << server->Log();
    }
    testing_support::RemoveTempDir(dir);
  }

  // A raw queue (no driver) printing to the test's printer.
  void AddQueue(const std::string& name, bool makeDefault) {
    std::string output;
    ASSERT_EQ(server->Run({"lpadmin", "-p", name, "-E", "-v", printer.Uri()}, &output), 0)
        << output;
    if (makeDefault) {
      ASSERT_EQ(server->Run({"lpadmin", "-d", name}, &output), 0) << output;
    }
  }

  uint16_t Run(const std::string& options) {
    machine.output.text.clear();
    platform::Platform services = machine.Services();
    services.desktop = &desktop;
    uint16_t result = 99;
    RunJob(services, options, result);
    return result;
  }

  // The bytes the same job leaves in a file.
  std::string FileJob(const std::string& options) {
    std::filesystem::remove(dir + "/file.prn");
    EXPECT_EQ(Run(options + " /DFILE.PRN"), 0) << machine.output.text;
    return testing_support::ReadWholeFile(dir + "/file.prn");
  }

  // The jobs of the queue that have not printed yet, as the server lists them.
  std::vector<QueuedJob> QueuedJobs(const std::string& queue) {
    std::vector<QueuedJob> found;
    cups_job_t* jobs = nullptr;
    const int count =
        cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, queue.c_str(), 0, CUPS_WHICHJOBS_ACTIVE);
    for (int i = 0; i < count; ++i) found.push_back({jobs[i].title, jobs[i].state});
    cupsFreeJobs(count, jobs);
    return found;
  }

  NoPrinterVariables noPrinterVariables;
  SocketPrinter printer;
  std::optional<test::PrivateCupsServer> server;
  std::string dir;
  platform::ScriptedPlatform machine;
  windowed::CupsPrintManager printManager;
  platform::Desktop desktop;
};

// A 2 x 1 inch picture at 300 dpi on a LaserJet: 600 x 300 dots, eight bands.
const std::string kJob = "/GPIC.GIF /FL /L2,1";

TEST_F(CupsPrintManagerTest, ThePrinterGetsTheFileBytes) {
  AddQueue("laser", true);
  for (const std::string device : {"/FL", "/FS", "/FN"}) {
    const std::string options = "/GPIC.GIF " + device + " /L2,1";
    const std::string wanted = FileJob(options);
    ASSERT_GT(wanted.size(), 2048u) << device;
    const size_t before = printer.Jobs().size();
    ASSERT_EQ(Run(options + " /DW"), 0) << device << ": " << machine.output.text;
    ASSERT_TRUE(printer.WaitForJobs(before + 1, 30)) << device << "\n" << server->Log();
    EXPECT_EQ(printer.Jobs().back(), wanted) << device;
  }
}

TEST_F(CupsPrintManagerTest, EachPageWithFormFeedIsAJobTitledKorvathWWithoutOneForTheRun) {
  AddQueue("laser", true);
  const std::string withFeed = FileJob(kJob);
  const std::string withoutFeed = FileJob("/GPIC.GIF /FL /LN2,1");
  ASSERT_NE(withFeed, withoutFeed);
  // Held in a stopped queue, the jobs can be counted and their titles read.
  ASSERT_EQ(server->Run({"cupsdisable", "laser"}), 0);
  ASSERT_EQ(Run(kJob + " /DW"), 0) << machine.output.text;
  ASSERT_EQ(Run(kJob + " /DW"), 0) << machine.output.text;
  // Two pages without form feed: one spool job, ended with the run.
  ASSERT_EQ(Run("/GPIC.GIF /FL /LN2,1 /DW"), 0) << machine.output.text;
  ASSERT_EQ(Run("/GPIC.GIF /FL /LN2,1 /DW"), 0) << machine.output.text;
  platform::Platform services = machine.Services();
  services.desktop = &desktop;
  menu::EndSpoolRun(services);
  const std::vector<QueuedJob> queued = QueuedJobs("laser");
  ASSERT_EQ(queued.size(), 3u);
  for (const QueuedJob& job : queued) {
    EXPECT_EQ(job.title, "Korvath/W");
    EXPECT_EQ(job.state, IPP_JSTATE_PENDING);
  }
  EXPECT_TRUE(printer.Jobs().empty()) << "a job printed on a stopped queue";
  ASSERT_EQ(server->Run({"cupsenable", "laser"}), 0);
  ASSERT_TRUE(printer.WaitForJobs(3, 60)) << server->Log();
  const std::vector<std::string> printed = printer.Jobs();
  EXPECT_EQ(printed[0], withFeed);
  EXPECT_EQ(printed[1], withFeed);
  EXPECT_EQ(printed[2], withoutFeed + withoutFeed);
}

TEST_F(CupsPrintManagerTest, NoDefaultDestinationOrARejectingQueueSaysWhatFailed) {
  // The engine writes no output error for the queue; the print manager tells the reason.
  AddQueue("laser", false);
  EXPECT_EQ(Run(kJob + " /DW"), 1) << machine.output.text;
  EXPECT_EQ(machine.output.text.find("Output error"), std::string::npos);
  EXPECT_EQ(machine.output.text.find("\rProcessing"), std::string::npos);
  std::string failure = printManager.TakeFailure();
  EXPECT_EQ(failure.rfind("Print manager: no default printer", 0), 0u) << failure;
  EXPECT_EQ(printManager.TakeFailure(), "");  // told once

  std::string output;
  ASSERT_EQ(server->Run({"lpadmin", "-d", "laser"}, &output), 0) << output;
  ASSERT_EQ(server->Run({"cupsreject", "laser"}, &output), 0) << output;
  EXPECT_EQ(Run(kJob + " /DW"), 1) << machine.output.text;
  EXPECT_EQ(machine.output.text.find("Output error"), std::string::npos);
  EXPECT_TRUE(QueuedJobs("laser").empty());
  failure = printManager.TakeFailure();
  EXPECT_EQ(failure.rfind("Print manager: printer laser refused the job (", 0), 0u) << failure;

  // Accepting again, the same print manager prints.
  ASSERT_EQ(server->Run({"cupsaccept", "laser"}, &output), 0) << output;
  EXPECT_EQ(Run(kJob + " /DW"), 0) << machine.output.text;
  EXPECT_TRUE(printer.WaitForJobs(1, 30)) << server->Log();
  EXPECT_EQ(printer.Jobs().size(), 1u);
  EXPECT_EQ(printManager.TakeFailure(), "");
}

TEST_F(CupsPrintManagerTest, AStoppedJobIsCancelledInTheQueue) {
  AddQueue("laser", true);
  ASSERT_EQ(server->Run({"cupsdisable", "laser"}), 0);
  ASSERT_TRUE(printManager.OpenJob("Korvath/W"));
  const std::vector<uint8_t> bytes(5000, 0x55);
  ASSERT_TRUE(printManager.WriteJob(bytes));
  const int id = printManager.jobId();
  printManager.DeleteJob();
  cups_job_t* jobs = nullptr;
  const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, "laser", 0, CUPS_WHICHJOBS_ALL);
  bool cancelled = true;
  for (int i = 0; i < count; ++i) {
    if (jobs[i].id == id) cancelled = jobs[i].state >= IPP_JSTATE_CANCELED;
  }
  cupsFreeJobs(count, jobs);
  EXPECT_TRUE(cancelled) << "job " << id << " still waits in the queue";
  ASSERT_EQ(server->Run({"cupsenable", "laser"}), 0);
  EXPECT_TRUE(server->WaitUntilIdle(30));
  EXPECT_TRUE(printer.Jobs().empty()) << "the cancelled job printed";
}

// The lpoptions default (kept in the user's home) goes before the server's default.
TEST_F(CupsPrintManagerTest, TheUsersDefaultGoesBeforeTheServers) {
  SocketPrinter other;
  ASSERT_NE(other.port(), 0);
  AddQueue("laser", true);
  std::string output;
  ASSERT_EQ(server->Run({"lpadmin", "-p", "mine", "-E", "-v", other.Uri()}, &output), 0) << output;
  const std::string wanted = FileJob(kJob);
  ASSERT_EQ(Run(kJob + " /DW"), 0) << machine.output.text;
  ASSERT_TRUE(printer.WaitForJobs(1, 30)) << server->Log();
  ASSERT_EQ(server->Run({"lpoptions", "-d", "mine"}, &output), 0) << output;
  // The client library looks at the home folder once in each thread: a thread of its own
  // sees the server's private one.
  uint16_t result = 99;
  std::thread([&] { result = Run(kJob + " /DW"); }).join();
  ASSERT_EQ(result, 0) << machine.output.text;
  ASSERT_TRUE(other.WaitForJobs(1, 30)) << server->Log();
  EXPECT_EQ(other.Jobs()[0], wanted);
  EXPECT_EQ(printer.Jobs().size(), 1u);
}

// A server that takes the connection and never answers: the job fails after the wait's
// time-out instead of hanging.
TEST_F(CupsPrintManagerTest, AServerThatNeverAnswersFailsAfterTheTimeOut) {
  const std::string path = dir + "/silent.sock";
  const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(path.size(), sizeof address.sun_path);
  path.copy(address.sun_path, path.size());
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 8), 0);
  const char* before = getenv("CUPS_SERVER");
  const std::string saved = before != nullptr ? before : "";
  setenv("CUPS_SERVER", path.c_str(), 1);
  cupsSetServer(nullptr);
  const auto start = Clock::now();
  EXPECT_FALSE(printManager.OpenJob("Korvath/W"));
  const auto took = Clock::now() - start;
  EXPECT_LT(took, std::chrono::seconds(30));

  // Meanwhile the program is asked again and again whether to wait on (the window paints
  // then); a no gives up at once.
  int asked = 0;
  printManager.whileWaiting = [&] { return ++asked < 3; };
  const auto again = Clock::now();
  EXPECT_FALSE(printManager.OpenJob("Korvath/W"));
  EXPECT_EQ(asked, 3);
  EXPECT_LT(Clock::now() - again, std::chrono::seconds(3));
  const std::string failure = printManager.TakeFailure();
  EXPECT_EQ(failure.rfind("Print manager: ", 0), 0u) << failure;
  printManager.whileWaiting = nullptr;
  setenv("CUPS_SERVER", saved.c_str(), 1);
  cupsSetServer(nullptr);
  close(listener);
}

TEST_F(CupsPrintManagerTest, AServerThatIsGoneFailsWithoutHanging) {
  AddQueue("laser", true);
  // A job open when the server goes: its next writes fail.
  ASSERT_TRUE(printManager.OpenJob("Korvath/W"));
  const std::string socketPath = server->Socket();
  const char* before = getenv("CUPS_SERVER");
  const std::optional<std::string> saved =
      before ? std::optional<std::string>(before) : std::nullopt;
  server.reset();
  // The client still looks for the server where it was.
  setenv("CUPS_SERVER", socketPath.c_str(), 1);
  cupsSetServer(nullptr);
  const std::vector<uint8_t> bytes(4096, 0xAA);
  auto start = Clock::now();
  bool written = true;
  for (int i = 0; i < 64 && written; ++i) written = printManager.WriteJob(bytes);
  EXPECT_FALSE(written);
  printManager.DeleteJob();
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(30));

  // A whole job with no server: status 22 at once, and the reason.
  (void)printManager.TakeFailure();
  start = Clock::now();
  EXPECT_EQ(Run(kJob + " /DW"), 1) << machine.output.text;
  EXPECT_EQ(machine.output.text.find("Output error"), std::string::npos);
  const std::string failure = printManager.TakeFailure();
  EXPECT_EQ(failure.rfind("Print manager: no print server to be reached", 0), 0u) << failure;
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
  if (saved) {
    setenv("CUPS_SERVER", saved->c_str(), 1);
  } else {
    unsetenv("CUPS_SERVER");
  }
  cupsSetServer(nullptr);
}

// A server on 127.0.0.1 whose queue of new connections is full: a connection to it is
// neither made nor refused, and only the connection's time-out ends the attempt.
class FullServer {
 public:
  FullServer() {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        listen(listener_, 0) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
      return;
    }
    // Connections that are never accepted fill the queue; the first one left pending shows
    // that it is full.
    for (int i = 0; i < 8 && !full_; ++i) {
      const int filler = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
      if (filler < 0) return;
      fillers_.push_back(filler);
      if (connect(filler, reinterpret_cast<sockaddr*>(&address), size) == 0) continue;
      pollfd made = {filler, POLLOUT, 0};
      full_ = poll(&made, 1, 300) == 0;
    }
    port_ = ntohs(address.sin_port);
  }
  ~FullServer() {
    for (int filler : fillers_) close(filler);
    if (listener_ >= 0) close(listener_);
  }
  FullServer(const FullServer&) = delete;
  FullServer& operator=(const FullServer&) = delete;

  bool Full() const { return full_; }
  int port() const { return port_; }

 private:
  int listener_ = -1;
  int port_ = 0;
  bool full_ = false;
  std::vector<int> fillers_;
};

// The print window of a "/DW" job while the server cannot be reached: it keeps painting, and
// a Ctrl-B typed into it ends the wait long before the connection's own time-out.
TEST(CupsPrintManagerWindowTest, TheWindowPaintsAndTakesCtrlBWhileTheServerIsConnectedTo) {
  windowed::testing::TestApplication();
  FullServer server;
  if (!server.Full()) GTEST_SKIP() << "this system's queue of new connections did not fill";
  const char* before = getenv("CUPS_SERVER");
  const std::optional<std::string> saved =
      before ? std::optional<std::string>(before) : std::nullopt;
  setenv("CUPS_SERVER", ("127.0.0.1:" + std::to_string(server.port())).c_str(), 1);
  cupsSetServer(nullptr);

  windowed::ConsoleWindow window(windowed::ConsoleMode::kPrint, QPoint(40, 30));
  window.Begin();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.Widget()));
  while (window.KeyWaiting()) window.ReadKey();
  windowed::CupsPrintManager printManager;
  printManager.whileWaiting = windowed::WaitWithWindow(window);

  // Paints counted as the window gets them; a timer asks for one every 100 ms and types
  // Ctrl-B at the fifth.
  struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::Paint) ++paints;
      return false;
    }
  } counter;
  window.Widget()->installEventFilter(&counter);
  int ticks = 0;
  int paintsBeforeCtrlB = 0;
  QTimer timer;
  timer.setInterval(100);
  QObject::connect(&timer, &QTimer::timeout, [&] {
    ++ticks;
    window.Widget()->update();
    if (ticks == 5) {
      paintsBeforeCtrlB = counter.paints;
      QTest::keyClick(window.Widget(), Qt::Key_B, Qt::ControlModifier);
    }
  });
  timer.start();
  const auto start = Clock::now();
  const bool opened = printManager.OpenJob("Korvath/W");
  const auto took = Clock::now() - start;
  timer.stop();
  window.Widget()->removeEventFilter(&counter);

  EXPECT_FALSE(opened);
  EXPECT_GE(ticks, 5);
  EXPECT_GE(paintsBeforeCtrlB, 3) << "the window was not painted while the server was awaited";
  EXPECT_TRUE(window.StopQueued()) << "Ctrl-B is left for the job to read";
  EXPECT_LT(took, std::chrono::milliseconds(windowed::CupsPrintManager::kConnectMilliseconds / 2))
      << "Ctrl-B did not end the wait";
  const std::string failure = printManager.TakeFailure();
  EXPECT_EQ(failure.rfind("Print manager: no print server to be reached", 0), 0u) << failure;

  if (saved) {
    setenv("CUPS_SERVER", saved->c_str(), 1);
  } else {
    unsetenv("CUPS_SERVER");
  }
  cupsSetServer(nullptr);
}

}  // namespace
}  // namespace quillet
