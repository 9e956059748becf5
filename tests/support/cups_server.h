// A CUPS scheduler of the test's own: cupsd in the foreground with its configuration, spool,
// logs and a domain socket in a fresh temporary directory, and the client library and the CUPS
// commands of this process pointed at it. It never touches the machine's own CUPS.
#pragma once

#include <cups/cups.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace quillet::test {

class PrivateCupsServer {
 public:
  static constexpr const char* kCupsd = "/usr/sbin/cupsd";
  static constexpr const char* kCupsServerBin = "/usr/lib/cups";

  // True when cupsd is installed (tests skip otherwise).
  static bool Installed() { return access(kCupsd, X_OK) == 0; }

  // Starts cupsd in the foreground with its own cupsd.conf and cups-files.conf, spool, cache,
  // logs, state and a domain socket in a new temporary directory (no network, no browsing,
  // FileDevice Yes). `extraFilters` are programs linked into the private ServerBin's filter/
  // beside every filter of the machine's. While the server lives, CUPS_SERVER and HOME point
  // into the directory.
  explicit PrivateCupsServer(std::vector<std::string> extraFilters = {}) {
    if (!Installed()) {
      why_ = "cupsd is not installed";
      return;
    }
    char pattern[] = "/tmp/quillet-cups-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
      why_ = std::string("cannot make a temporary directory: ") + std::strerror(errno);
      return;
    }
    dir_ = pattern;
    // The scheduler runs filters as its unprivileged user: every folder must be searchable
    // and readable by it.
    chmod(dir_.c_str(), 0755);
    if (!Prepare(extraFilters)) return;
    SetEnvironment();
    StartDaemon();
  }

  ~PrivateCupsServer() {
    StopDaemon();
    RestoreEnvironment();
    if (!dir_.empty()) {
      std::error_code ignored;
      std::filesystem::remove_all(dir_, ignored);
    }
  }

  PrivateCupsServer(const PrivateCupsServer&) = delete;
  PrivateCupsServer& operator=(const PrivateCupsServer&) = delete;

  bool Started() const { return started_; }
  const std::string& Why() const { return why_; }
  const std::string& Directory() const { return dir_; }
  std::string Socket() const { return dir_ + "/cups.sock"; }

  // lpadmin -p name -E -v file://deviceFile with -P ppd; -d name when asked. With no ppd the
  // queue passes documents through unchanged: cupsd writes nothing to a file device from a
  // queue without filters, so such a queue gets a PPD whose one filter copies its input. Send
  // it documents without "-o raw" (cupsd bypasses every filter for raw documents).
  bool AddQueue(const std::string& name, const std::string& deviceFile, const std::string& ppd = "",
                bool makeDefault = false) {
    // A failed job is aborted, so that the queue goes on with the next one.
    std::vector<std::string> command = {"lpadmin", "-p",
                                        name,      "-E",
                                        "-v",      "file://" + deviceFile,
                                        "-o",      "printer-error-policy=abort-job"};
    command.push_back("-P");
    command.push_back(ppd.empty() ? dir_ + "/conf/pass-through.ppd" : ppd);
    std::string output;
    if (Run(command, &output) != 0) {
      why_ = "lpadmin failed: " + output;
      return false;
    }
    if (makeDefault && Run({"lpadmin", "-d", name}, &output) != 0) {
      why_ = "lpadmin -d failed: " + output;
      return false;
    }
    return true;
  }

  // Runs a CUPS command-line program (lp, lpstat, cancel, lpoptions...) against this server
  // without a shell, killed after `seconds`; returns its exit code (-1 when it could not run or
  // was killed), with standard output and error in *output when given.
  int Run(const std::vector<std::string>& command, std::string* output = nullptr,
          int seconds = 30) const {
    if (command.empty()) return -1;
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) return -1;
    std::vector<char*> argv;
    for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child < 0) {
      close(pipeEnds[0]);
      close(pipeEnds[1]);
      return -1;
    }
    if (child == 0) {
      dup2(pipeEnds[1], 1);
      dup2(pipeEnds[1], 2);
      const int devNull = open("/dev/null", O_RDONLY);
      if (devNull >= 0) dup2(devNull, 0);
      execvp(argv[0], argv.data());
      _exit(127);
    }
    close(pipeEnds[1]);
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    bool timedOut = false;
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                            deadline - std::chrono::steady_clock::now())
                            .count();
      if (left <= 0) {
        timedOut = true;
        break;
      }
      pollfd readable = {pipeEnds[0], POLLIN, 0};
      if (poll(&readable, 1, static_cast<int>(left)) <= 0) continue;
      char chunk[4096];
      const ssize_t got = read(pipeEnds[0], chunk, sizeof chunk);
      if (got <= 0) break;
      text.append(chunk, static_cast<size_t>(got));
    }
    close(pipeEnds[0]);
    if (timedOut) kill(child, SIGKILL);
    const std::optional<int> status = WaitFor(child, timedOut ? 5 : seconds);
    if (!status) {
      kill(child, SIGKILL);
      WaitFor(child, 5);
    }
    if (output != nullptr) *output = text;
    if (timedOut || !status || !WIFEXITED(*status)) return -1;
    return WEXITSTATUS(*status);
  }

  // Waits until no job of the server is pending or processing, at most `seconds`; true when
  // idle. A job stopped by a failing filter counts as done.
  bool WaitUntilIdle(int seconds = 60) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
      cups_job_t* jobs = nullptr;
      const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, nullptr, 0, CUPS_WHICHJOBS_ACTIVE);
      bool busy = count < 0;
      for (int i = 0; i < count; ++i) {
        busy =
            busy || jobs[i].state == IPP_JSTATE_PENDING || jobs[i].state == IPP_JSTATE_PROCESSING;
      }
      cupsFreeJobs(count, jobs);
      if (!busy) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

  // The server's error log, for failure messages.
  std::string Log() const {
    std::ifstream in(dir_ + "/log/error_log", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // The processes the server started that are still running (filters, backends), found by the
  // server directory in their environment; cupsd itself is not among them.
  std::vector<pid_t> ChildProcesses() const {
    std::vector<pid_t> found;
    if (dir_.empty()) return found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
      const std::string name = entry.path().filename();
      if (name.find_first_not_of("0123456789") != std::string::npos) continue;
      const pid_t pid = static_cast<pid_t>(std::stol(name));
      if (pid == daemon_ || pid == getpid()) continue;
      std::ifstream in(entry.path() / "environ", std::ios::binary);
      const std::string environment(std::istreambuf_iterator<char>(in), {});
      if (environment.find("CUPS_SERVERROOT=" + dir_) != std::string::npos) found.push_back(pid);
    }
    return found;
  }

 private:
  // Waits up to `seconds` for `pid` to end; its wait status, or nothing on time-out.
  static std::optional<int> WaitFor(pid_t pid, int seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
      int status = 0;
      const pid_t ended = waitpid(pid, &status, WNOHANG);
      if (ended == pid) return status;
      if (ended < 0) return std::nullopt;
      if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  static bool WriteText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    return static_cast<bool>(out);
  }

  // The folders, the two configuration files and the private ServerBin.
  bool Prepare(const std::vector<std::string>& extraFilters) {
    namespace fs = std::filesystem;
    std::error_code error;
    for (const char* folder : {"conf", "conf/ppd", "conf/ssl", "spool", "spool/tmp", "cache",
                               "state", "log", "home", "bin", "bin/filter"}) {
      fs::create_directories(dir_ + "/" + folder, error);
      chmod((dir_ + "/" + folder).c_str(), 0755);
    }
    // spool/tmp is where filters write their temporary files, as the unprivileged user.
    chmod((dir_ + "/spool/tmp").c_str(), 01777);
    // Every folder of the machine's ServerBin but filter/ is shared as it is; filter/ holds a
    // link to each machine filter plus the test's own programs.
    for (const auto& entry : fs::directory_iterator(kCupsServerBin, error)) {
      const std::string name = entry.path().filename();
      if (name == "filter") continue;
      fs::create_symlink(entry.path(), dir_ + "/bin/" + name, error);
    }
    for (const auto& entry : fs::directory_iterator(std::string(kCupsServerBin) + "/filter", error))
      fs::create_symlink(entry.path(), dir_ + "/bin/filter/" + entry.path().filename().string(),
                         error);
    for (const std::string& program : extraFilters) {
      const fs::path target = fs::absolute(program, error);
      const fs::path link = dir_ + "/bin/filter/" + target.filename().string();
      fs::remove(link, error);
      fs::create_symlink(target, link, error);
      if (error) {
        why_ = "cannot link the filter " + program + ": " + error.message();
        return false;
      }
    }
    const std::string files =
        "ServerRoot " + dir_ + "/conf\n" + "ServerBin " + dir_ + "/bin\n" + "RequestRoot " + dir_ +
        "/spool\n" + "TempDir " + dir_ + "/spool/tmp\n" + "CacheDir " + dir_ + "/cache\n" +
        "StateDir " + dir_ + "/state\n" + "ErrorLog " + dir_ + "/log/error_log\n" + "AccessLog " +
        dir_ + "/log/access_log\n" + "PageLog " + dir_ + "/log/page_log\n" + "FileDevice Yes\n" +
        "SystemGroup root\n" + "Sandboxing Relaxed\n";
    const std::string conf =
        "LogLevel debug\n"
        "Listen " +
        Socket() +
        "\n"
        "Browsing No\n"
        "BrowseLocalProtocols none\n"
        "WebInterface No\n"
        "ErrorPolicy abort-job\n"
        "MaxLogSize 0\n"
        "JobKillDelay 5\n"
        "PreserveJobHistory No\n"
        "DefaultAuthType None\n"
        "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
        "<Policy default>\n  <Limit All>\n    Order deny,allow\n"
        "  </Limit>\n</Policy>\n";
    std::string passThrough =
        "*PPD-Adobe: \"4.3\"\n*FormatVersion: \"4.3\"\n*FileVersion: \"1.0\"\n"
        "*LanguageVersion: English\n*LanguageEncoding: ISOLatin1\n*PCFileName: \"PASS.PPD\"\n"
        "*Manufacturer: \"Test\"\n*Product: \"(Pass-through)\"\n*ModelName: \"Pass-through\"\n"
        "*ShortNickName: \"Pass-through\"\n*NickName: \"Pass-through\"\n"
        "*PSVersion: \"(3010.000) 0\"\n*LanguageLevel: \"3\"\n*ColorDevice: False\n"
        "*DefaultColorSpace: Gray\n*FileSystem: False\n*Throughput: \"1\"\n"
        "*LandscapeOrientation: Plus90\n*TTRasterizer: Type42\n";
    for (const char* type : {"application/octet-stream", "text/plain", "application/pdf",
                             "application/postscript", "image/png", "image/gif", "image/jpeg"})
      passThrough +=
          std::string("*cupsFilter2: \"") + type + " application/vnd.cups-pass 0 gziptoany\"\n";
    passThrough +=
        "*OpenUI *PageSize/Media Size: PickOne\n*OrderDependency: 10 AnySetup *PageSize\n"
        "*DefaultPageSize: Letter\n*PageSize Letter/US Letter: \"\"\n*CloseUI: *PageSize\n"
        "*OpenUI *PageRegion/Media Size: PickOne\n*OrderDependency: 10 AnySetup *PageRegion\n"
        "*DefaultPageRegion: Letter\n*PageRegion Letter/US Letter: \"\"\n*CloseUI: *PageRegion\n"
        "*DefaultImageableArea: Letter\n*ImageableArea Letter/US Letter: \"0 0 612 792\"\n"
        "*DefaultPaperDimension: Letter\n*PaperDimension Letter/US Letter: \"612 792\"\n";
    if (!WriteText(dir_ + "/conf/pass-through.ppd", passThrough) ||
        !WriteText(dir_ + "/conf/cups-files.conf", files) ||
        !WriteText(dir_ + "/conf/cupsd.conf", conf)) {
      why_ = "cannot write the configuration in " + dir_;
      return false;
    }
    return true;
  }

  void SetEnvironment() {
    for (const char* name : {"CUPS_SERVER", "HOME"}) {
      const char* value = getenv(name);
      saved_.push_back({name, value ? std::optional<std::string>(value) : std::nullopt});
    }
    setenv("CUPS_SERVER", Socket().c_str(), 1);
    setenv("HOME", (dir_ + "/home").c_str(), 1);
    cupsSetServer(nullptr);  // the client library reads CUPS_SERVER again
    environmentSet_ = true;
  }

  void RestoreEnvironment() {
    if (!environmentSet_) return;
    for (const auto& [name, value] : saved_) {
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
    }
    cupsSetServer(nullptr);
    environmentSet_ = false;
  }

  // Starts cupsd in its own process group and waits up to 20 s for its socket to answer.
  void StartDaemon() {
    const std::string conf = dir_ + "/conf/cupsd.conf";
    const std::string files = dir_ + "/conf/cups-files.conf";
    daemon_ = fork();
    if (daemon_ < 0) {
      why_ = std::string("cannot fork: ") + std::strerror(errno);
      daemon_ = 0;
      return;
    }
    if (daemon_ == 0) {
      setpgid(0, 0);
      const int devNull = open("/dev/null", O_RDWR);
      if (devNull >= 0) {
        dup2(devNull, 0);
        dup2(devNull, 1);
      }
      const int log =
          open((dir_ + "/log/cupsd_output").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (log >= 0) dup2(log, 2);
      execl(kCupsd, kCupsd, "-f", "-c", conf.c_str(), "-s", files.c_str(),
            static_cast<char*>(nullptr));
      _exit(127);
    }
    setpgid(daemon_, daemon_);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      if (waitpid(daemon_, &status, WNOHANG) == daemon_) {
        daemon_ = 0;
        why_ = "cupsd ended at start; its log ends:\n" + Tail(Log() + ReadOutput());
        return;
      }
      std::string answer;
      if (Run({"lpstat", "-r"}, &answer, 5) == 0 &&
          answer.find("is running") != std::string::npos) {
        started_ = true;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    why_ = "cupsd did not answer in 20 s; its log ends:\n" + Tail(Log() + ReadOutput());
  }

  // SIGTERM to cupsd (it stops its jobs), then SIGKILL to whatever of its group or its jobs is
  // left after 10 s.
  void StopDaemon() {
    if (daemon_ > 0) {
      kill(daemon_, SIGTERM);
      if (!WaitFor(daemon_, 10)) {
        kill(-daemon_, SIGKILL);
        WaitFor(daemon_, 5);
      }
      kill(-daemon_, SIGKILL);
      daemon_ = 0;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (std::vector<pid_t> left = ChildProcesses(); !left.empty(); left = ChildProcesses()) {
      for (pid_t pid : left) kill(pid, SIGKILL);
      if (std::chrono::steady_clock::now() >= deadline) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }

  std::string ReadOutput() const {
    std::ifstream in(dir_ + "/log/cupsd_output", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  static std::string Tail(const std::string& text) {
    return text.size() > 3000 ? text.substr(text.size() - 3000) : text;
  }

  std::string dir_;
  std::string why_;
  bool started_ = false;
  bool environmentSet_ = false;
  pid_t daemon_ = 0;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace quillet::test
