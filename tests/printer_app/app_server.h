// The printer application's server on a private port and state directory, run as nobody
// when the tests run as root (so that its socket lies in the test's directory), and the
// commands that talk to it; stopped by its process ID.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_dir.h"

namespace quillet::testing_support {

inline const std::string kPrinterApp = QUILLET_PRINTER_APP;

inline int FreePort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  close(fd);
  return ntohs(address.sin_port);
}

inline bool Answers(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  const bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return connected;
}

// The server and the commands that talk to it, as one unprivileged user with the test's
// directory for its socket and state.
class AppServer {
 public:
  // `options`: more of the server's "-o NAME=VALUE" options.
  explicit AppServer(const std::vector<std::string>& options = {})
      : dir_(MakeTempDir("printer-app")), port_(FreePort()) {
    if (dir_.empty()) return;
    chmod(dir_.c_str(), 0777);
    std::vector<std::string> arguments = {kPrinterApp, "server",
                                          "-o",        "state-directory=" + dir_ + "/state",
                                          "-o",        "server-port=" + std::to_string(port_),
                                          "-o",        "listen-hostname=localhost",
                                          "-o",        "log-file=" + dir_ + "/log",
                                          "-o",        "log-level=info"};
    for (const std::string& option : options) {
      arguments.push_back("-o");
      arguments.push_back(option);
    }
    pid_ = Start(arguments, "");
    for (int i = 0; i < 100 && !Answers(port_); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  ~AppServer() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status = 0;
      for (int i = 0; i < 100 && waitpid(pid_, &status, WNOHANG) == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      if (waitpid(pid_, &status, WNOHANG) == 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
      }
    }
    RemoveTempDir(dir_);
  }

  bool Running() const { return pid_ > 0 && Answers(port_); }
  pid_t pid() const { return pid_; }
  const std::string& dir() const { return dir_; }
  int port() const { return port_; }
  std::string PrinterUri(const std::string& name) const {
    return "ipp://localhost:" + std::to_string(port_) + "/ipp/print/" + name;
  }
  std::string Log() const { return ReadWholeFile(dir_ + "/log"); }

  // Runs a command as the server's user; its exit status, its output in `output`.
  int Run(const std::vector<std::string>& arguments, std::string* output = nullptr) {
    const std::string file = dir_ + "/command.out";
    const pid_t pid = Start(arguments, file);
    int status = 0;
    waitpid(pid, &status, 0);
    if (output != nullptr) *output = ReadWholeFile(file);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // Waits up to `seconds` for the log to hold `text`.
  bool AwaitLog(const std::string& text, double seconds = 20) {
    for (int i = 0; i < seconds * 20; ++i) {
      if (Log().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

 private:
  pid_t Start(const std::vector<std::string>& arguments, const std::string& output) {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    setenv("TMPDIR", dir_.c_str(), 1);
    setenv("HOME", dir_.c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
    if (!output.empty()) {
      freopen(output.c_str(), "w", stdout);
      dup2(1, 2);
    }
    if (getuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(126);
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
      argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }

  std::string dir_;
  int port_ = 0;
  pid_t pid_ = -1;
};

}  // namespace quillet::testing_support
