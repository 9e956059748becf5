// Child programs with a channel: a program started without a shell, one end of a stream
// socket handed to it at a known descriptor, reads with a time limit, and the DOS exit
// code at the end. One child at a time; it never outlives its owner.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace quillet::platform {

class ChildPrograms {
 public:
  // Read and Write: nothing moved before the time limit.
  static constexpr long kTimedOut = -2;
  // Wait: the child is still running when the time limit is reached.
  static constexpr int kStillRunning = -1;
  // A time limit that never runs out.
  static constexpr int kNoLimit = -1;

  virtual ~ChildPrograms() = default;

  // Starts the program at host path `program` with `arguments` (argument 1 onwards; the
  // program's own name is put in front). A child still running from before is killed
  // first. False when the program cannot be started.
  virtual bool Start(const std::string& program, const std::vector<std::string>& arguments) = 0;

  // The descriptor number at which the child finds its end of the channel.
  virtual int ChannelNumber() const = 0;

  // Bytes read (1 .. buffer.size()), 0 when the child has closed the channel, -1 on an
  // error or without a child, kTimedOut when nothing arrived within `timeoutMs`.
  virtual long Read(std::span<uint8_t> buffer, int timeoutMs) = 0;

  // Bytes written (possibly fewer than given when the time limit ran out midway), -1
  // when the child has closed the channel or on an error, kTimedOut when nothing could
  // be written within `timeoutMs`.
  virtual long Write(std::span<const uint8_t> bytes, int timeoutMs) = 0;

  // Ends the child at once and reaps it, with anything it started; nothing when there is
  // none.
  virtual void Kill() = 0;

  // The child's DOS exit code (the low byte of its exit status; 255 for a child ended by
  // a signal) once it has ended, or kStillRunning after `timeoutMs`. Reaps the child and
  // closes the channel. Without a child: the code of the last one, or 255.
  virtual int Wait(int timeoutMs) = 0;
};

// Children of this process through posix_spawn. The child's end of a socketpair is put
// at descriptor 3; every other descriptor above 2 is closed in the child, and its
// standard input reads /dev/null so that it never takes the user's keys. The child leads
// a process group of its own, which Kill ends whole. Writes never raise SIGPIPE.
class LinuxChildPrograms : public ChildPrograms {
 public:
  static constexpr int kChannelNumber = 3;

  LinuxChildPrograms() = default;
  ~LinuxChildPrograms() override;
  LinuxChildPrograms(const LinuxChildPrograms&) = delete;
  LinuxChildPrograms& operator=(const LinuxChildPrograms&) = delete;

  bool Start(const std::string& program, const std::vector<std::string>& arguments) override;
  int ChannelNumber() const override { return kChannelNumber; }
  long Read(std::span<uint8_t> buffer, int timeoutMs) override;
  long Write(std::span<const uint8_t> bytes, int timeoutMs) override;
  void Kill() override;
  int Wait(int timeoutMs) override;

  // The running child's process id, 0 when there is none.
  pid_t Pid() const { return pid_; }

 private:
  void CloseChannel();
  void Reaped(int waitStatus);

  pid_t pid_ = 0;
  pid_t group_ = 0;   // the child's process group, until Kill ends what is left of it
  int channel_ = -1;  // the engine's end
  int lastExitCode_ = 255;
};

}  // namespace quillet::platform
