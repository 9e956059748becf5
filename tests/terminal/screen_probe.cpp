// Drives the terminal text screen for the platform tests: takes the terminal, shows a
// known screen, reads keys and mouse presses until "q", gives the terminal back and then
// writes what it read to a file. Usage: screen_probe <file prefix>
//   <prefix>.pid   its process id, written before the terminal is taken
//   <prefix>.input one line per key ("key 4800") or press ("left 1 3 5": count, row,
//                  column), written after the terminal is given back; "h" hands the
//                  terminal over, writes "PICTURE" on it, waits for one key ("picture
//                  key 4800") and takes the terminal back
// The screen: row 1 the line-drawing characters, row 2 the arrows, the block and a few
// letters, row 3 "A".."P" in the sixteen foregrounds on black, row 4 "a".."p" in white
// on the sixteen backgrounds, row 25 "READY" in black on light grey from column 71 and
// "Z" in the last cell; the cursor at row 10, column 20.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/curses_screen.h"

using quillet::platform::Cell;
using quillet::platform::CursesScreen;

namespace {

void ShowText(CursesScreen& screen, int row, int column, const std::string& text,
              uint8_t attribute) {
  std::vector<Cell> cells;
  for (unsigned char c : text) cells.push_back(Cell{c, attribute});
  screen.Show(row, column, cells);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: screen_probe <file prefix>\n");
    return 2;
  }
  std::string prefix = argv[1];
  if (FILE* pid = std::fopen((prefix + ".pid").c_str(), "w")) {
    std::fprintf(pid, "%d\n", static_cast<int>(getpid()));
    std::fclose(pid);
  }

  CursesScreen screen;
  if (!screen.Usable()) {
    std::fprintf(stderr, "screen_probe: no usable terminal (%d x %d)\n", screen.Columns(),
                 screen.Rows());
    return 3;
  }
  screen.Begin();
  ShowText(screen, 1, 1,
           "\xC4\xCD\xB3\xBA\xDA\xBF\xC0\xD9\xC9\xBB\xC8\xBC\xC5\xCE\xC3\xB4\xC2\xC1\xCC\xB9\xCB"
           "\xCA",
           0x07);
  ShowText(screen, 2, 1, "\x18\x19\x1A\x1B\xDB\x82\xE1", 0x07);
  for (int colour = 0; colour < 16; ++colour) {
    ShowText(screen, 3, 1 + colour, std::string(1, static_cast<char>('A' + colour)),
             static_cast<uint8_t>(colour));
    ShowText(screen, 4, 1 + colour, std::string(1, static_cast<char>('a' + colour)),
             static_cast<uint8_t>(colour << 4 | 0x0F));
  }
  ShowText(screen, 25, 71, "READY", 0x70);
  ShowText(screen, 25, 80, "Z", 0x07);
  screen.MoveCursor(10, 20);
  screen.SetCursorVisible(true);
  screen.Refresh();

  std::vector<std::string> input;
  bool done = false;
  while (!done) {
    screen.WaitForInput(-1);
    for (int button = 0; button < 2; ++button) {
      quillet::platform::ButtonPresses presses = screen.TakePresses(button);
      if (presses.count > 0) {
        input.push_back(std::string(button == 0 ? "left " : "right ") +
                        std::to_string(presses.count) + " " + std::to_string(presses.row) + " " +
                        std::to_string(presses.column));
      }
    }
    while (!done && screen.KeyWaiting()) {
      uint16_t key = screen.ReadKey();
      if (key == 'q') {
        done = true;
      } else if (key == 'h') {
        // A picture takes the terminal until a key comes, which is read meanwhile.
        screen.HandOver();
        const char picture[] = "\r\nPICTURE\r\n";
        if (write(STDOUT_FILENO, picture, sizeof picture - 1) < 0) return 4;
        while (!screen.KeyWaiting()) screen.WaitForInput(-1);
        char word[24];
        std::snprintf(word, sizeof word, "picture key %04X", screen.ReadKey());
        input.push_back(word);
        screen.TakeBack();
        screen.Refresh();
      } else {
        char word[16];
        std::snprintf(word, sizeof word, "key %04X", key);
        input.push_back(word);
      }
    }
  }
  screen.End();
  screen.End();  // a second End changes nothing

  if (FILE* out = std::fopen((prefix + ".input").c_str(), "w")) {
    for (const std::string& line : input) std::fprintf(out, "%s\n", line.c_str());
    std::fclose(out);
  }
  return 0;
}
