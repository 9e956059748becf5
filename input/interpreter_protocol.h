// The callback channel between the engine and the interpreter program. The child calls
// the engine's two callbacks by sending a message and waiting for the 16-bit answer, so
// the calls stay synchronous. The child's command tail names the channel (in the place of
// a code segment) and the two callback numbers (in the place of their offsets).
//
// A message is a 12-byte header and a payload, all numbers little-endian:
//   0  u16  callback number (the info or the row callback's number from the command tail)
//   2  i16  the format code the user pointer points to
//   4  u16  row index (0 for the image description)
//   6  u16  bytes in the row as delivered, low 16 bits (0 for the image description)
//   8  u32  payload length: 1064 for the image description, the row's bytes for a row
// The answer is an i16: 0 goes on, -1 stops.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace quillet::interpreter_protocol {

// The loadable library's two entry points, "IdentifyFormat" and "ReadPage", and the
// callbacks ReadPage calls, as the engine looks them up.
using ImageInfoCallback = int16_t (*)(const uint8_t* info, void* user);
using RowCallback = int16_t (*)(const uint8_t* row, void* user, uint16_t rowIndex,
                                uint16_t byteCount);
using IdentifyFormatEntry = int16_t (*)(const char* name);
using ReadPageEntry = int16_t (*)(int handle, int32_t startOffset, int16_t pageIndex,
                                  RowCallback rowCallback, void* user,
                                  ImageInfoCallback infoCallback);

// The names of the format codes, in code order, at most 12 characters each.
inline constexpr std::array<std::string_view, 24> kFormatNames = {
    "TIFF",         "BMP",          "PCX",         "TARGA",    "GIF",         "WPG",
    "WMF",          "TIFF-Huffman", "TIFF-G3 fax", "TIFF-LZW", "TIFF-G4 fax", "DCX",
    "BMP-compress", "JPEG",         "PICT",        "EPS",      "TIFF-pack",   "TIFF-2D",
    "PNG",          "TIFF-other",   "PNM",         "SUN",      "SGI",         "WEBP"};

inline constexpr int kHeaderSize = 12;
inline constexpr int kAnswerSize = 2;
inline constexpr uint32_t kImageInfoSize = 1064;
// The longest row a picture of 65535 pixels of 3 bytes can have; longer payloads are
// refused before they are read.
inline constexpr uint32_t kMaxPayload = 65535u * 3u;

// The callback numbers the engine puts on the command line.
inline constexpr uint16_t kImageInfoCallbackNumber = 1;
inline constexpr uint16_t kRowCallbackNumber = 2;

struct MessageHeader {
  uint16_t callback = 0;
  int16_t formatCode = 0;
  uint16_t rowIndex = 0;
  uint16_t byteCount = 0;
  uint32_t payloadLength = 0;
};

inline std::array<uint8_t, kHeaderSize> EncodeHeader(const MessageHeader& h) {
  const auto format = static_cast<uint16_t>(h.formatCode);
  return {static_cast<uint8_t>(h.callback),
          static_cast<uint8_t>(h.callback >> 8),
          static_cast<uint8_t>(format),
          static_cast<uint8_t>(format >> 8),
          static_cast<uint8_t>(h.rowIndex),
          static_cast<uint8_t>(h.rowIndex >> 8),
          static_cast<uint8_t>(h.byteCount),
          static_cast<uint8_t>(h.byteCount >> 8),
          static_cast<uint8_t>(h.payloadLength),
          static_cast<uint8_t>(h.payloadLength >> 8),
          static_cast<uint8_t>(h.payloadLength >> 16),
          static_cast<uint8_t>(h.payloadLength >> 24)};
}

inline MessageHeader DecodeHeader(std::span<const uint8_t, kHeaderSize> b) {
  MessageHeader h;
  h.callback = static_cast<uint16_t>(b[0] | b[1] << 8);
  h.formatCode = static_cast<int16_t>(static_cast<uint16_t>(b[2] | b[3] << 8));
  h.rowIndex = static_cast<uint16_t>(b[4] | b[5] << 8);
  h.byteCount = static_cast<uint16_t>(b[6] | b[7] << 8);
  h.payloadLength = static_cast<uint32_t>(b[8]) | static_cast<uint32_t>(b[9]) << 8 |
                    static_cast<uint32_t>(b[10]) << 16 | static_cast<uint32_t>(b[11]) << 24;
  return h;
}

inline std::array<uint8_t, kAnswerSize> EncodeAnswer(int16_t answer) {
  const auto value = static_cast<uint16_t>(answer);
  return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
}

inline int16_t DecodeAnswer(std::span<const uint8_t, kAnswerSize> b) {
  return static_cast<int16_t>(static_cast<uint16_t>(b[0] | b[1] << 8));
}

}  // namespace quillet::interpreter_protocol
