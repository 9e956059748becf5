// quillet.ovr run as the engine runs it: a socket pair as the callback channel, the messages
// the program sends, the answers it honours and its exit codes; and quillet.so loaded at run
// time, reading a picture through its exported entry points.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "input/interpreter_protocol.h"
#include "interpreter/kit.h"
#include "tests/interpreter/picture_fixtures.h"

// Runs the program as a child process and plays the engine's side of the conversation. RunProgram
// spawns it with one end of a socket pair, then takes one message at a time, records it and
// answers before waiting for the next; exit status and error text are collected once the child has
// ended. AsDelivery turns the recorded messages into the same Delivery that in-process callbacks
// fill, so Unpack and MagickDecode can judge both. The library test needs no channel: it looks up
// the exported functions and hands them the recording callbacks directly.
extern char** environ;

namespace quillet::kit_test {
namespace {

namespace protocol = quillet::interpreter_protocol;

// Used twice, and both uses must agree: RunProgram duplicates the socket onto this number, and
// Arguments passes the number to the program as text.
constexpr int kChildChannel = 3;     // where the program finds its end of the channel
// The limit holds for one poll, not for the whole run, so a long picture may take longer as long
// as bytes keep coming.
constexpr int kWaitLimitMs = 30000;  // a program silent this long has hung

struct Message {
  protocol::MessageHeader header;
  Bytes payload;
};

// How the test's engine answers: -1 to the message with this number (0 = first), or it
// closes the channel without answering that message.
struct Answers {
  // Messages count from 0, so the default -1 matches none and every message is answered with 0.
  int minusOneAt = -1;
  int hangUpAt = -1;
};

// An exitCode of -1 lies outside the 0 to 255 a process can return; it means the program did not
// start or was ended by a signal. A hung program is killed, so it counts as signalled too.
struct ProgramRun {
  int exitCode = -1;
  bool signalled = false;
  bool hung = false;
  std::vector<Message> messages;
  std::string errors;  // what the program wrote to its standard error
};

// Loops because a stream socket may hand over a message in pieces. Timeout, end of stream and
// error all give false; a count of 0 gives true without touching the descriptor, which an empty
// payload relies on.
bool ReadExactly(int fd, uint8_t* into, size_t count) {
  size_t done = 0;
  while (done < count) {
    pollfd wait{fd, POLLIN, 0};
    if (poll(&wait, 1, kWaitLimitMs) <= 0) return false;
    const ssize_t got = read(fd, into + done, count - done);
    if (got <= 0) return false;
    done += static_cast<size_t>(got);
  }
  return true;
}

// Starts quillet.ovr with `arguments` (after the program name) and plays the engine.
ProgramRun RunProgram(const std::vector<std::string>& arguments, Answers answers = {}) {
  ProgramRun run;
  int channel[2];
  int errors[2];
  // Close-on-exec on all four descriptors leaves the child with only the copies made by the spawn
  // actions. If it inherited the engine's end as well, it could not notice the engine hanging up.
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, channel) != 0 ||
      pipe2(errors, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "no socket pair or pipe: " << std::strerror(errno);
    return run;
  }
  const std::string program = std::string(QUILLET_PROGRAM_DIR) + "/quillet.ovr";
  std::vector<char*> argv = {const_cast<char*>(program.c_str())};
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The copy made by dup2 does not carry the close-on-exec flag, so it stays open in the started
  // program.
  posix_spawn_file_actions_adddup2(&actions, channel[1], kChildChannel);
  posix_spawn_file_actions_adddup2(&actions, errors[1], STDERR_FILENO);
  pid_t child = 0;
  const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop its copies of the child's ends. Otherwise the channel would not report
  // its end when the program exits, and the loop that reads the error text below would wait for
  // ever.
  close(channel[1]);
  close(errors[1]);
  if (spawned != 0) {
    // posix_spawn returns the error number itself instead of setting errno.
    ADD_FAILURE() << "cannot start " << program << ": " << std::strerror(spawned);
    close(channel[0]);
    close(errors[0]);
    return run;
  }

  int engine = channel[0];
  for (int number = 0;; ++number) {
    std::array<uint8_t, protocol::kHeaderSize> header{};
    pollfd wait{engine, POLLIN, 0};
    // Waiting here, before ReadExactly, tells silence apart from a closed channel; ReadExactly
    // answers false to both.
    if (poll(&wait, 1, kWaitLimitMs) <= 0) {
      run.hung = true;
      break;
    }
    if (!ReadExactly(engine, header.data(), header.size())) break;  // the program ended
    Message message{protocol::DecodeHeader(header), {}};
    // Checked before the resize, so that a garbled length is reported instead of being allocated.
    if (message.header.payloadLength > protocol::kMaxPayload) {
      ADD_FAILURE() << "payload of " << message.header.payloadLength << " bytes";
      break;
    }
    message.payload.resize(message.header.payloadLength);
    if (!ReadExactly(engine, message.payload.data(), message.payload.size())) {
      ADD_FAILURE() << "message " << number << " cut short";
      break;
    }
    // Recorded before the answer goes out, so a message that is answered with -1 still counts:
    // minusOneAt 2 leaves three messages, numbers 0, 1 and 2.
    run.messages.push_back(std::move(message));
    if (number == answers.hangUpAt) {
      close(engine);
      // Marks the end as closed, so that it is not closed a second time after the loop.
      engine = -1;
      break;
    }
    const auto answer = protocol::EncodeAnswer(number == answers.minusOneAt ? -1 : 0);
    if (write(engine, answer.data(), answer.size()) != static_cast<ssize_t>(answer.size())) break;
  }
  // Without the kill, waitpid would block on a program that no longer moves.
  if (run.hung) kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  if (engine >= 0) close(engine);
  run.signalled = WIFSIGNALED(status);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  char text[512];
  // The child is gone and the parent's write end is closed, so read returns 0 after the last byte
  // and ends the loop.
  for (ssize_t got; (got = read(errors[0], text, sizeof text)) > 0;) run.errors.append(text, got);
  close(errors[0]);
  return run;
}

// The last two numbers are the callback ids that come back in the message headers: 5 marks the
// description, 9 a row.
std::vector<std::string> Arguments(const std::string& path, const std::string& page) {
  return {path, page, std::to_string(kChildChannel), "5", "9"};
}

// The messages put back together as the kit's callbacks would have received them.
Delivery AsDelivery(const ProgramRun& run) {
  Delivery delivery;
  for (const Message& message : run.messages) {
    // The size test keeps the memcpy within the 1064 bytes of info. A description of another size
    // is filed as a row, and infoCalls stays 0.
    if (message.header.callback == 5 && message.payload.size() == delivery.info.size()) {
      ++delivery.infoCalls;
      std::memcpy(delivery.info.data(), message.payload.data(), delivery.info.size());
    } else {
      delivery.rows.push_back({message.header.rowIndex, message.header.byteCount, message.payload});
    }
  }
  return delivery;
}

TEST(InterpreterProgram, SendsTheDescriptionAndEveryRowAsMessages) {
  TempFolder folder;
  const std::string path = folder.Write("a.bmp", Rle8Bmp());
  const ProgramRun run = RunProgram(Arguments(path, "0"));
  ASSERT_FALSE(run.hung);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.errors, "");
  ASSERT_EQ(run.messages.size(), 5u);  // the description and 4 rows

  const Message& info = run.messages[0];
  EXPECT_EQ(info.header.callback, 5);
  EXPECT_EQ(info.header.formatCode, 12);  // BMP-compress
  EXPECT_EQ(info.header.rowIndex, 0);
  EXPECT_EQ(info.header.byteCount, 0);
  // A header of 40 bytes and 256 palette entries of 4 bytes: 40 + 1024 = 1064.
  EXPECT_EQ(info.payload.size(), 1064u);
  for (size_t i = 1; i < run.messages.size(); ++i) {
    const protocol::MessageHeader& row = run.messages[i].header;
    EXPECT_EQ(row.callback, 9) << "message " << i;
    EXPECT_EQ(row.formatCode, 12) << "message " << i;
    // Message 1 carries row 3 and message 4 carries row 0.
    EXPECT_EQ(row.rowIndex, 4 - i) << "message " << i << ": a BMP's bottom row comes first";
    EXPECT_EQ(row.byteCount, 6) << "message " << i << ": 6 pixels of 8 bits";
    EXPECT_EQ(row.payloadLength, 6u) << "message " << i;
  }

  const Delivery delivery = AsDelivery(run);
  EXPECT_EQ(delivery.Bits(), 8);
  const Decoded have = Unpack(delivery);
  const Decoded want = MagickDecode("BMP:" + path, 0);
  ASSERT_TRUE(have.error.empty()) << have.error;
  ASSERT_TRUE(want.error.empty()) << want.error;
  EXPECT_TRUE(have.rgb == want.rgb);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 6; ++x) {
      // Rows are stored in order of arrival, bottom first, so picture row 0 is found in rows[3].
      EXPECT_EQ(delivery.rows[3 - y].bytes[x], kRle8BmpIndexes[y][x]) << "pixel " << x << ", " << y;
    }
  }
}

TEST(InterpreterProgram, ReadsThePageItsSecondArgumentNames) {
  TempFolder folder;
  // Each page has its own size, so a wrong page already shows in the width and height. Pages count
  // from 0: argument 2 is the third, 6 x 4.
  const std::string path = WriteWithMagick(
      folder.Path("a.tif"), {RgbPicture(4, 2, 71), RgbPicture(5, 3, 72), RgbPicture(6, 4, 73)},
      {"TIFF", LZWCompression});
  const ProgramRun run = RunProgram(Arguments(path, "2"));
  EXPECT_EQ(run.exitCode, 0);
  ASSERT_EQ(run.messages.size(), 5u);               // the description and 4 rows of the third page
  EXPECT_EQ(run.messages[0].header.formatCode, 9);  // TIFF-LZW
  const Delivery delivery = AsDelivery(run);
  EXPECT_EQ(delivery.Width(), 6);
  EXPECT_EQ(delivery.Height(), 4);
  EXPECT_EQ(run.messages[1].header.payloadLength, 18u);  // 6 pixels of 3 bytes
  const Decoded want = MagickDecode("TIFF:" + path, 2);
  EXPECT_TRUE(Unpack(delivery).rgb == want.rgb);
}

TEST(InterpreterProgram, HonoursTheEnginesAnswers) {
  TempFolder folder;
  const std::string path =
      WriteWithMagick(folder.Path("a.tif"), {RgbPicture(5, 6, 74)}, {"TIFF", NoCompression});
  // Message 0 is the description, so -1 to message 2 refuses the second row, after one description
  // and two rows.
  const struct {
    std::string name;
    Answers answers;
    size_t messages;
  } cases[] = {
      {"minus-one-to-the-description", {0, -1}, 1},
      {"minus-one-to-the-second-row", {2, -1}, 3},
      {"engine-gone-after-the-description", {-1, 0}, 1},
  };
  for (const auto& c : cases) {
    const ProgramRun run = RunProgram(Arguments(path, "0"), c.answers);
    EXPECT_FALSE(run.hung) << c.name;
    // Writing to a socket whose other end is closed raises SIGPIPE, which by default kills the
    // process; that would show here.
    EXPECT_FALSE(run.signalled) << c.name << ": the program must end by itself";
    EXPECT_NE(run.exitCode, 0) << c.name;
    EXPECT_EQ(run.messages.size(), c.messages) << c.name;
  }
}

TEST(InterpreterProgram, ExitCodesOfFilesItCannotRead) {
  TempFolder folder;
  const std::string text = folder.Write("notes.tif", {'n', 'o', ' ', 'p', 'i', 'c', '\n'});
  const ProgramRun missing = RunProgram(Arguments(folder.Path("missing.tif"), "0"));
  EXPECT_EQ(missing.exitCode, 2) << "a missing file";
  EXPECT_TRUE(missing.messages.empty());

  // The name ends in .tif but the content is plain text, so the extension alone must not make it a
  // TIFF.
  const ProgramRun unknown = RunProgram(Arguments(text, "0"));
  EXPECT_NE(unknown.exitCode, 0) << "a file of no known format";
  EXPECT_NE(unknown.exitCode, 2) << "a file of no known format";
  EXPECT_TRUE(unknown.messages.empty());
  EXPECT_EQ(unknown.errors, "") << "the kit stays quiet";

  const ProgramRun tooFew = RunProgram({text, "0", "3"});
  EXPECT_EQ(tooFew.exitCode, 2) << "fewer than five arguments";
  EXPECT_NE(tooFew.errors.find("usage"), std::string::npos) << tooFew.errors;
  EXPECT_TRUE(tooFew.messages.empty());
}

TEST(InterpreterLibrary, ReadsAPictureThroughItsExportedEntryPoints) {
  const std::string library = std::string(QUILLET_PROGRAM_DIR) + "/quillet.so";
  // RTLD_NOW resolves all symbols at once, so an unresolved one fails here and not in a later
  // call.
  void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << dlerror();
  // dlsym gives an untyped address and nothing checks the casts: these signatures must be kept
  // equal to those of the exported functions.
  const auto identify = reinterpret_cast<int16_t (*)(const char*)>(dlsym(handle, "IdentifyFormat"));
  const auto read = reinterpret_cast<int16_t (*)(int, int32_t, int16_t, RowCallbackFn, void*,
                                                 ImageInfoCallbackFn)>(dlsym(handle, "ReadPage"));
  const auto describe = reinterpret_cast<const char* (*)()>(dlsym(handle, "KitDescription"));
  ASSERT_NE(identify, nullptr);
  ASSERT_NE(read, nullptr);
  ASSERT_NE(describe, nullptr);

  TempFolder folder;
  const std::string path = WriteWithMagick(folder.Path("a.bmp"), {RgbPicture(7, 5, 75)}, {"BMP"});
  Delivery delivery;
  delivery.formatCode = identify(path.c_str());
  EXPECT_EQ(delivery.formatCode, 1);
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(read(fd, 0, 0, RecordRow, &delivery, RecordInfo), 0);
  close(fd);
  EXPECT_EQ(delivery.Bits(), 24);
  ASSERT_EQ(delivery.rows.size(), 5u);
  EXPECT_EQ(delivery.rows[0].index, 4);
  const Decoded want = MagickDecode("BMP:" + path, 0);
  EXPECT_TRUE(Unpack(delivery).rgb == want.rgb);
  // rfind with position 0 can match only at the start, so this is a test for the prefix.
  EXPECT_EQ(std::string(describe()).rfind("GraphicsMagick ", 0), 0u) << describe();
  dlclose(handle);
}

}  // namespace
}  // namespace quillet::kit_test
