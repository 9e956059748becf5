// Where the picture reader's bytes come from: a file opened read-only by its DOS name.
// The real one reads through the DOS file layer (input/dos_picture_files.h); tests script one with short
// reads and errors (input/scripted_input.h).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

namespace quillet {

class InputFile {
 public:
  virtual ~InputFile() = default;
  // Reads up to destination.size() bytes at the current position: the count read, 0 at
  // the end of the file, -1 on a read error. Fewer bytes than asked is not the end.
  virtual int Read(std::span<uint8_t> destination) = 0;
};

class PictureFiles {
 public:
  virtual ~PictureFiles() = default;
  // Opens a DOS file name ("C:\PICS\CAT.GIF") for reading; null when it cannot be opened.
  virtual std::unique_ptr<InputFile> OpenRead(std::string_view dosName) = 0;
};

}  // namespace quillet
