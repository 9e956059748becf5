// The windowed edition's program.
#include "windowed/windowed_program.h"

#include <QCoreApplication>
#include <memory>
#include <optional>

#include "engine/run_job.h"
#include "job/text_utils.h"
#include "menu/command_line.h"
#include "menu/item_table.h"
#include "menu/screen.h"
#include "platform/desktop.h"
#include "platform/linux_platform.h"
#include "platform/path_probe.h"
#include "platform/shared_library.h"
#include "windowed/console_window.h"
#include "windowed/cups_print_manager.h"

namespace quillet::windowed {
namespace {

// The console of a command-line run: the print-mode window, made on the first message,
// whose text window (rows 1 to 11) scrolls the job's messages above the button row. The
// messages also go to the standard output the program was started with, since the window
// closes when a job that went well ends; one that failed or was stopped keeps it open until
// a key or a click (where a window can be seen at all).
class PrintConsole : public platform::StandardOutput {
 public:
  PrintConsole(ConsoleWindow& window, platform::TickCounter& ticks, platform::StandardOutput& echo)
      : window_(window), screen_(window, ticks), echo_(echo) {}

  // While a picture takes the whole display the text is written onto it; the window,
  // hidden under it, is neither opened nor written.
  void Write(std::string_view bytes) override {
    if (!window_.WriteFullDisplayText(bytes)) {
      Open();
      screen_.WriteWindowText(bytes);
    }
    echo_.Write(bytes);
  }

  // A job that failed or was stopped: its messages stay in the window until the user has
  // read them.
  void Hold() {
    Open();
    screen_.WriteWindowText(kHoldLine);
    window_.HoldUntilKeyOrClick();
  }

  void Open() {
    if (open_) return;
    open_ = true;
    window_.Begin();
    screen_.SetTextWindow(1, 1, kPrintTextRows, menu::kColumns);
    screen_.SetCursor(1, 1);
  }

 private:
  static constexpr int kPrintTextRows = 11;
  static constexpr std::string_view kHoldLine = "\r\nA key or a click closes this window.";
  ConsoleWindow& window_;
  menu::MenuScreen screen_;
  platform::StandardOutput& echo_;
  bool open_ = false;
};

// What "--help" shows in this edition.
constexpr std::string_view kUsage =
    "Usage: qltmenu PICTURE [OPTION]...   print or show one picture, its messages in a\n"
    "                                     window of their own\n"
    "       qltmenu                       the menu, in its own window\n"
    "       qltmenu --help | -h | --version\n"
    "\n"
    "The first argument is the picture (a GIF, or any other format with /E); every further\n"
    "argument is an option: a slash, a letter and its argument. The options override those\n"
    "of configuration 1, or of the configuration that /1 to /5 names.\n"
    "\n"
    "  /Fcode       device: /FL HP LaserJet, /FI+ LaserJet 4, /FS PostScript, /FN Epson\n"
    "               nine-pin, /FZ PCX file; /FV% and /FU% show the picture in the window\n"
    "               (/FV% 16 colours, /FU% 32K colours; + * ^ for the larger sizes), /FV\n"
    "               on the whole display\n"
    "  /DW          the desktop's default printer, through its print queue\n"
    "  /Dname       destination: 1 to 3 printer ports, a device such as LPT1, or a file;\n"
    "               /D+name appends to the file; /D/path a Linux path\n"
    "  /Lw,h,x,y    picture size and left and top margins in inches (default 8,6)\n"
    "  /Bb  /Cc     brightness 0 to 200, contrast -200 to 200\n"
    "  /E           read the picture through the image interpreter (JPEG, PNG, TIFF, ...)\n"
    "  /Nn          page of a multi-page file\n"
    "  /1 ... /5    the configuration to start from\n"
    "\n"
    "Examples:\n"
    "  qltmenu cat.gif /FV%                      the picture in the window\n"
    "  qltmenu cat.gif /FL /DW                   HP LaserJet output to the default printer\n"
    "  qltmenu photo.jpg /E /FS /L6,4 /Dphoto.ps   a photograph in PostScript, into a file\n"
    "\n"
    "Exit code: 0 done, 1 error, 2 stopped. A job that failed or was stopped keeps its\n"
    "window open until a key or a click.\n"
    "The manual, with every option, device and message: QUILLET.DOC in the program's\n"
    "directory; the menu shows it with F1.\n";

}  // namespace

std::function<bool()> WaitWithWindow(ConsoleWindow& window) {
  return [&window] {
    QCoreApplication::processEvents();
    return !window.StopQueued();
  };
}

std::string AnswerWithoutDisplay(std::span<const std::string> arguments) {
  if (arguments.empty()) return {};
  if (arguments[0] == "--help" || arguments[0] == "-h") return std::string(kUsage);
  if (arguments[0] == "--version") {
    std::string title = menu::TitleLine(true);
    TrimText(title, 'b');
    return title + "\n";
  }
  return {};
}

int RunWindowedProgram(std::span<const std::string> arguments) {
  platform::LinuxPlatform host;
  platform::Platform machine = host.Services();
  // Each run starts from the block as the program file holds it.
  menu::ConfigurationBlock block = menu::WindowedConfigurationBlock();

  // With arguments the window opens in print mode when the job first writes; without, in
  // menu mode where the configurations were last saved.
  const bool commandLine = !arguments.empty();
  ConsoleWindow window(commandLine ? ConsoleMode::kPrint : ConsoleMode::kMenu);
  CupsPrintManager printManager;
  printManager.whileWaiting = WaitWithWindow(window);
  platform::Desktop desktop;
  desktop.printManager = &printManager;
  desktop.window = &window;
  platform::LinuxSharedLibraries libraries;

  platform::StandardOutput& standardOutput = *machine.output;
  PrintConsole console(window, *machine.ticks, standardOutput);
  machine.desktop = &desktop;
  machine.keyboard = &window.Keyboard();
  machine.libraries = &libraries;
  machine.children = nullptr;
  host.Video().SetPresenter(&window.FullDisplay());
  const bool informational = commandLine && (arguments[0] == "--help" || arguments[0] == "-h" ||
                                             arguments[0] == "--version");
  if (commandLine && !informational) machine.output = &console;

  int result = menu::StartProgram(arguments, machine, block, platform::PathExists, RunJob,
                                  commandLine ? nullptr : &window);
  if (commandLine && !informational) {
    // What the print queue said failed, which the engine does not know: the job then
    // failed, even when the engine saw every byte taken.
    const std::string failure = printManager.TakeFailure();
    if (!failure.empty()) {
      console.Write("\r\n" + failure + "\r\n");
      if (result == 0) result = 1;
    }
    if (result != 0 && ConsoleWindow::WindowsCanBeSeen()) console.Hold();
  }
  return result;
}

}  // namespace quillet::windowed
