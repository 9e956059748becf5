// The image store: a copy of the whole decoded picture in extended memory, for pictures
// that must be read out of file order (interlaced GIF rows), column by column (landscape
// pages), more than once (one pass per ribbon colour, screen redraws), or that arrive
// through the interpreter's row callbacks. Row r lives at offset r x pitch.
#pragma once

#include <cstdint>

#include "input/gif_reader.h"

namespace quillet {

struct Job;

struct ImageStore {
  int32_t imageStoreHandle = 0;  // 0: no store; -1: needed but could not be had
  uint32_t pitch = 0;            // bytes of one stored row, a multiple of 16
  uint32_t storeBytes = 0;       // the block's size (whole KB)
  uint16_t storedWidth = 0;      // the picture as stored, before any landscape exchange
  uint16_t storedHeight = 0;
  RowFormat rowFormat = RowFormat::kByte;
  int32_t pairedColumn = -1;  // landscape: column waiting in the row buffer's upper half
};

// Bytes of one row of `image` packed in its row format (8 pixels a byte, 2, 1, or 3 bytes
// a pixel).
uint32_t PackedRowBytes(const ImageDescription& image);

// Bytes of one stored row of `image`: its packed row rounded up to a multiple of 16.
uint32_t StoredRowPitch(const ImageDescription& image);

// The windowed edition's own answer to the extended-memory driver keeps the store in blocks
// of at most 65535 bytes, each holding whole rows (65535 / pitch of them, no more than the
// picture has), and at most 256 blocks: a picture that needs more has no store, as on a
// machine without the driver. The count of blocks a picture needs.
inline constexpr uint32_t kEmulatedBlockBytes = 65535;
inline constexpr uint32_t kEmulatedBlockLimit = 256;
uint32_t EmulatedBlockCount(uint32_t pitch, uint32_t height);

// Allocates the store for the image's size and row format: imageStoreHandle becomes the
// XMS handle, or -1 without an XMS driver or when the allocation fails.
void CreateImageStore(Job& job, ImageStore& store, const ImageDescription& image);

// Decodes the whole picture (or the shade pattern) into the store, placing interlaced
// rows by the four GIF passes and repeating the last row when the data ends early.
// Shows "Reading   0%" with its progress unless a picture is on a screen without BIOS
// text. Leaves rowsRead at 0.
void PreloadImage(Job& job, GifReader& reader, ImageStore& store);

// Delivers row `rowsRead` from the store into reader.row as one byte (or three) per
// pixel and counts it. In landscape the image description already holds the exchanged
// width and height, and row r is stored column r read from the bottom row up.
void ReadStoredRow(Job& job, GifReader& reader, ImageStore& store);

// Frees the store when one was allocated.
void FreeImageStore(Job& job, ImageStore& store);

// A landscape page turns the picture's height into the row width, which the row buffer
// holds only up to 4096 pixels (3071 for RGB rows). A taller picture is refused with
// "Maximum image width exceeded" and status 21; false then.
[[nodiscard]] bool CheckLandscapeHeight(Job& job, const ImageDescription& image);

}  // namespace quillet
