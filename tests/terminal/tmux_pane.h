// A program in a terminal of its own for tests: a private tmux server with one 80 x 25
// pane that records the terminal's modes (`stty -a`) before and after the program, keys
// sent to it, and the pane read back as text.
#pragma once

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "tests/support/temp_dir.h"

namespace quillet::testing_support {

inline std::string RunCommand(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return output;
  std::array<char, 4096> buffer;
  size_t n = 0;
  while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) output.append(buffer.data(), n);
  pclose(pipe);
  return output;
}

inline bool WaitUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return done();
}

class TmuxPane {
 public:
  static bool Available() { return !RunCommand("command -v tmux").empty(); }

  // `folder` holds the records ("before", "after", "errors"); `name` makes the server's
  // socket unique.
  TmuxPane(std::string folder, const std::string& name)
      : folder_(std::move(folder)), server_(name + "-" + std::to_string(getpid())) {}
  ~TmuxPane() {
    Tmux("kill-server");
    const char* tmp = getenv("TMUX_TMPDIR");
    std::filesystem::remove(std::string(tmp != nullptr ? tmp : "/tmp") + "/tmux-" +
                            std::to_string(getuid()) + "/" + server_);
  }
  TmuxPane(const TmuxPane&) = delete;
  TmuxPane& operator=(const TmuxPane&) = delete;

  std::string Tmux(const std::string& arguments) {
    return RunCommand("env -u TMUX tmux -L " + server_ + " " + arguments + " 2>/dev/null");
  }

  // Runs `command` in `directory` with a UTF-8 terminal of 256 colours; its standard
  // error goes to "errors" in the folder. Each call replaces the records.
  void Start(const std::string& command, const std::string& directory,
             const std::string& term = "tmux-256color") {
    std::filesystem::remove(folder_ + "/after");
    std::ofstream script(folder_ + "/run.sh");
    script << "cd '" << directory << "'\n"
           << "stty -a > " << folder_ << "/before\n"
           << "env TERM=" << term << " LANG=C.UTF-8 LC_ALL=C.UTF-8 " << command << " 2> " << folder_
           << "/errors\n"
           << "echo \"exit code $?\"\n"
           << "stty -a > " << folder_ << "/after\n"
           << "exec sleep 120\n";
    script.close();
    if (!started_) {
      Tmux("-f /dev/null new-session -d -x 80 -y 25 'sh " + folder_ + "/run.sh'");
      started_ = true;
    } else {
      Tmux("respawn-pane -k 'sh " + folder_ + "/run.sh'");
    }
  }

  std::string Pane() { return Tmux("capture-pane -p"); }
  std::string Row(int row) {
    std::istringstream lines(Pane());
    std::string line;
    for (int i = 0; i < row && std::getline(lines, line); ++i) {
    }
    return line;
  }
  void Send(const std::string& keys) { Tmux("send-keys " + keys); }
  bool Shows(const std::string& text, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    return WaitUntil([&] { return Pane().find(text) != std::string::npos; }, limit);
  }
  std::string Errors() { return ReadWholeFile(folder_ + "/errors"); }

  // True once the program has ended and the shell recorded the modes again.
  bool Ended() {
    return WaitUntil(
        [&] { return ReadWholeFile(folder_ + "/after").find("echo") != std::string::npos; });
  }
  // The modes as the shell had them before the program, the normal screen, and the
  // keypad and cursor keys in their normal mode.
  bool GivenBack() {
    return ReadWholeFile(folder_ + "/after") == ReadWholeFile(folder_ + "/before") &&
           Tmux("display -p '#{alternate_on}#{keypad_cursor_flag}#{keypad_flag}'") == "000\n";
  }

 private:
  std::string folder_;
  std::string server_;
  bool started_ = false;
};

}  // namespace quillet::testing_support
