// A reader for raster printer streams, written from the printers' command sets: PCL
// (LaserJet, QuietJet, PaintJet, DeskJet, HP-RTL), Canon CaPSL and IBM PPDS. It turns a
// stream back into a readable command log and the dots the printer puts on paper, so
// that encoder tests can hold the dots against the band buffer they started from.
//
// Positions are kept in decipoints (1/720 inch) from where the stream starts and turned
// into dots with the resolution of the raster that lands there.
//
// Log entries, one per command:
//   PCL    "ESC*t300R", "ESC&a+96H", "ESC*r-3U", "ESC*b2M", "ESC*r1A", "ESC*b12W",
//          "ESC*b40Y", "ESC*rB", "ESC*v6W 00 00 03 08 08 08", "ESC E", "CR", "FF"; a
//          combined command ("ESC*b2m12W") is logged as its parts ("ESC*b2M", "ESC*b12W").
//   CaPSL  the control sequence as sent: "ESC[96a", "ESC[80;5;300;11;40;;;0;;.r", "ESC[96e".
//   PPDS   "ESC[Q move 12,-40" (1/300 inch, across and down), "ESC[h 89 bytes: header 8,
//          300x300 dpi, 5 bytes a row, packed bits; 40 rows".
//   Other bytes: "ESC P40J ESC\", "ESC %@", "LF", "0x07", "text \"abc\"".
#pragma once

#include <algorithm>
#include <cctype>
#include <cmath>
#include <compare>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace quillet::testing_support {

enum class PrinterLanguage { kPcl, kCapsl, kPpds };

// One dot of ink: the plane in the order the printer takes a dot row's planes (0 is the
// first sent), dot row and dot column from the stream's starting point.
struct PaperDot {
  int plane = 0;
  int row = 0;
  int column = 0;
  auto operator<=>(const PaperDot&) const = default;
};

// One plane of one raster row as the printer received it, decompressed.
struct ReceivedRow {
  int plane = 0;
  int dotRow = 0;
  std::vector<uint8_t> bytes;
};

struct DecodedStream {
  std::vector<std::string> log;
  std::vector<std::string> problems;  // what a printer would reject or print wrongly
  std::set<PaperDot> dots;
  std::vector<ReceivedRow> rows;
  int dpi = 0;    // resolution of the dots
  int pages = 0;  // form feeds seen
};

namespace raster_decoder_detail {

inline std::string Hex(uint8_t value) {
  char text[3];
  std::snprintf(text, sizeof text, "%02X", value);
  return text;
}

// PCL mode 1: pairs of (repeat count - 1, byte).
inline std::vector<uint8_t> ExpandRunLength(std::string_view data,
                                            std::vector<std::string>& problems) {
  std::vector<uint8_t> out;
  if (data.size() % 2 != 0)
    problems.push_back("run-length data of odd length " + std::to_string(data.size()));
  for (size_t i = 0; i + 1 < data.size(); i += 2) {
    out.insert(out.end(), static_cast<size_t>(static_cast<uint8_t>(data[i])) + 1,
               static_cast<uint8_t>(data[i + 1]));
  }
  return out;
}

// Packed bits (TIFF): a control byte 0..127 is followed by that many + 1 literal bytes;
// -1..-127 by one byte repeated 1 - control times; -128 is nothing. Reads from `data` at
// `at` until `want` bytes came out (want < 0: to the end of the data).
inline std::vector<uint8_t> ExpandPackedBits(std::string_view data, size_t& at, long want,
                                             std::vector<std::string>& problems) {
  std::vector<uint8_t> out;
  while (at < data.size() && (want < 0 || static_cast<long>(out.size()) < want)) {
    const auto control = static_cast<int8_t>(data[at++]);
    if (control >= 0) {
      const size_t count = static_cast<size_t>(control) + 1;
      if (at + count > data.size()) {
        problems.push_back("packed-bits literal runs past the data");
        break;
      }
      for (size_t k = 0; k < count; ++k) out.push_back(static_cast<uint8_t>(data[at + k]));
      at += count;
    } else if (control != -128) {
      if (at >= data.size()) {
        problems.push_back("packed-bits run without its byte");
        break;
      }
      out.insert(out.end(), static_cast<size_t>(1 - control), static_cast<uint8_t>(data[at++]));
    }
  }
  if (want >= 0 && static_cast<long>(out.size()) != want) {
    problems.push_back("packed-bits row of " + std::to_string(out.size()) + " bytes, want " +
                       std::to_string(want));
  }
  return out;
}

class Decoder {
 public:
  Decoder(std::string_view stream, PrinterLanguage language) : in_(stream), language_(language) {}

  DecodedStream Run() {
    while (at_ < in_.size()) {
      const auto byte = static_cast<uint8_t>(in_[at_]);
      if (byte == 0x1B) {
        ++at_;
        if (language_ == PrinterLanguage::kPcl) {
          PclEscape();
        } else {
          CsiLanguageEscape();
        }
      } else {
        ++at_;
        Control(byte);
      }
    }
    if (!pending_.empty()) Problem("a raster row's planes were never ended by W");
    return std::move(out_);
  }

 private:
  // ---- shared -----------------------------------------------------------------------

  void Log(std::string entry) { out_.log.push_back(std::move(entry)); }
  void Problem(std::string text) {
    out_.problems.push_back("at byte " + std::to_string(at_) + ": " + std::move(text));
  }
  bool Available(size_t count) {
    if (at_ + count <= in_.size()) return true;
    Problem("stream ends inside a command that needs " + std::to_string(count) + " more bytes");
    at_ = in_.size();
    return false;
  }
  int ToDots(double decipoints, int dpi) const {
    return static_cast<int>(std::lround(decipoints * dpi / 720.0));
  }

  void Control(uint8_t byte) {
    if (byte == '\r') {
      if (language_ == PrinterLanguage::kPcl) EndPclRaster();  // text ends raster graphics
      x_ = 0;
      Log("CR");
    } else if (byte == '\n') {
      Log("LF");
    } else if (byte == 0x0C) {
      if (language_ == PrinterLanguage::kPcl) EndPclRaster();
      x_ = 0;
      y_ = 0;
      ++out_.pages;
      Log("FF");
    } else if (byte >= 0x20 && byte < 0x7F) {
      std::string text(1, static_cast<char>(byte));
      while (at_ < in_.size() && static_cast<uint8_t>(in_[at_]) >= 0x20 &&
             static_cast<uint8_t>(in_[at_]) < 0x7F) {
        text += in_[at_++];
      }
      Log("text \"" + text + "\"");
    } else {
      Log("0x" + Hex(byte));
    }
  }

  // Puts one plane of one dot row on paper. `light`: the planes are RGB-style, a clear
  // bit (also one never sent, up to the raster width) inks; else a set bit inks.
  // `width` < 0: no raster width, the row is as long as its bytes.
  void Paint(int plane, int dotRow, int firstColumn, const std::vector<uint8_t>& bytes, int width,
             bool light, int dpi) {
    if (out_.dpi == 0) out_.dpi = dpi;
    if (out_.dpi != dpi) {
      Problem("raster at " + std::to_string(dpi) + " dpi on a page begun at " +
              std::to_string(out_.dpi));
    }
    const int sent = static_cast<int>(bytes.size()) * 8;
    int columns = light ? width : (width < 0 ? sent : std::min(width, sent));
    if (light && width < 0) {
      Problem("RGB planes without a raster width");
      columns = sent;
    }
    for (int c = 0; c < columns; ++c) {
      const bool bit = c < sent && (bytes[static_cast<size_t>(c / 8)] & (0x80 >> (c % 8))) != 0;
      if (bit != light) out_.dots.insert(PaperDot{plane, dotRow, firstColumn + c});
    }
  }

  // ---- PCL --------------------------------------------------------------------------

  // An escape sequence: ESC and one character 0x30..0x7E, or a parameterised command:
  // ESC, a character 0x21..0x2F, a group character 0x60..0x7E (some commands have none),
  // then value fields ([+-]digits[.digits]) each closed by a parameter character,
  // lower case to continue with the same group, upper case to end.
  void PclEscape() {
    if (!Available(1)) return;
    const char first = in_[at_++];
    if (first >= 0x30 && first <= 0x7E) {
      if (first == 'E') ResetPcl();
      Log(std::string("ESC ") + first);
      return;
    }
    if (first < 0x21 || first > 0x2F) {
      Problem("ESC followed by 0x" + Hex(static_cast<uint8_t>(first)));
      return;
    }
    char group = 0;
    if (at_ < in_.size() && in_[at_] >= 0x60 && in_[at_] <= 0x7E) group = in_[at_++];
    for (;;) {
      std::string value;
      while (at_ < in_.size() && (std::isdigit(static_cast<unsigned char>(in_[at_])) ||
                                  in_[at_] == '+' || in_[at_] == '-' || in_[at_] == '.')) {
        value += in_[at_++];
      }
      if (!Available(1)) return;
      const char parameter = in_[at_++];
      const bool last = parameter >= 0x40 && parameter <= 0x5E;
      if (!last && !(parameter >= 0x60 && parameter <= 0x7E)) {
        Problem("bad PCL parameter character 0x" + Hex(static_cast<uint8_t>(parameter)));
        return;
      }
      const char upper = last ? parameter : static_cast<char>(parameter - 0x20);
      PclCommand(first, group, value, upper);
      if (last || at_ >= in_.size()) return;
    }
  }

  void PclCommand(char kind, char group, const std::string& value, char parameter) {
    std::string name =
        std::string("ESC") + kind + (group ? std::string(1, group) : "") + value + parameter;
    const double number = value.empty() ? 0 : std::atof(value.c_str());
    const bool relative = !value.empty() && (value[0] == '+' || value[0] == '-');
    const int count = static_cast<int>(number);
    const std::string code =
        std::string(1, kind) + (group ? std::string(1, group) : "") + parameter;

    if (code == "*bW" || code == "*bV") {
      Log(name);
      if (count < 0 || !Available(static_cast<size_t>(count))) return;
      std::string_view data = in_.substr(at_, static_cast<size_t>(count));
      at_ += static_cast<size_t>(count);
      TransferPlane(data, parameter == 'W');
      return;
    }
    if (code == "*vW") {  // configure image data: colour space, encoding, bits per index, ...
      if (count < 0 || !Available(static_cast<size_t>(count))) return;
      for (int k = 0; k < count; ++k)
        name += " " + Hex(static_cast<uint8_t>(in_[at_ + static_cast<size_t>(k)]));
      if (count >= 3) {
        const auto space = static_cast<uint8_t>(in_[at_]);
        const auto bitsPerIndex = static_cast<uint8_t>(in_[at_ + 2]);
        planes_ = bitsPerIndex;
        // The default palette of an RGB space with more than one bit an index runs from
        // black (0) to white (all bits); with one bit it is white and black.
        light_ = space == 0 && bitsPerIndex > 1;
      }
      at_ += static_cast<size_t>(count);
      Log(name);
      return;
    }
    if (parameter == 'W') {  // any other command with a data block
      if (count > 0 && Available(static_cast<size_t>(count))) at_ += static_cast<size_t>(count);
      Log(name + " (" + std::to_string(count) + " bytes)");
      return;
    }
    Log(name);
    if (code == "*tR") {
      if (rasterOn_) return;  // locked out while raster graphics are on
      dpi_ = count;
    } else if (code == "*rU") {
      if (rasterOn_) return;
      planes_ = std::abs(count);
      light_ = count > 1;  // a positive count above 1 selects the RGB palette
    } else if (code == "*rS") {
      if (rasterOn_) return;
      width_ = count;
    } else if (code == "*bM") {
      compression_ = count;
      if (count < 0 || count > 2) Problem("compression method " + value + " not read here");
    } else if (code == "*rA") {
      if (rasterOn_) return;
      rasterOn_ = true;
      rasterLeft_ = count == 1 ? x_ : 0;  // 1: at the cursor; 0 or none: at the left edge
    } else if (code == "*rB" || code == "*rC") {
      EndPclRaster();
      if (code == "*rC") compression_ = 0;
    } else if (code == "*bY") {
      if (!rasterOn_) {
        Problem(name + " outside raster graphics is ignored");
        return;
      }
      if (!pending_.empty()) Problem(name + " inside a row");
      for (int r = 0; r < count; ++r) {
        // The skipped rows are zero-filled: index 0, which inks in an RGB palette.
        if (light_) {
          for (int p = 0; p < planes_; ++p)
            Paint(p, CurrentRow(), RasterLeftDots(), {}, width_, true, dpi_);
        }
        y_ += 720.0 / dpi_;
      }
    } else if (code == "&aH" || code == "&aV") {
      EndPclRaster();  // a cursor move ends raster graphics
      double& axis = parameter == 'H' ? x_ : y_;
      axis = relative ? axis + number : number;
    } else if (code == "*pX" || code == "*pY") {
      EndPclRaster();
      double& axis = parameter == 'X' ? x_ : y_;
      axis = (relative ? axis * 300 / 720 + number : number) * 720 / 300;
    }
  }

  int CurrentRow() const { return ToDots(y_, dpi_); }
  int RasterLeftDots() const { return ToDots(rasterLeft_, dpi_); }

  void TransferPlane(std::string_view data, bool endOfRow) {
    if (!rasterOn_) {  // data outside raster graphics starts it at the left edge
      Problem("raster data before start raster graphics");
      rasterOn_ = true;
      rasterLeft_ = 0;
    }
    std::vector<uint8_t> bytes;
    if (compression_ == 1) {
      bytes = ExpandRunLength(data, out_.problems);
    } else if (compression_ == 2) {
      size_t from = 0;
      bytes = ExpandPackedBits(data, from, -1, out_.problems);
    } else {
      bytes.assign(data.begin(), data.end());
    }
    if (static_cast<int>(pending_.size()) >= planes_) {
      Problem("more planes in a row than the " + std::to_string(planes_) + " set");
    } else {
      out_.rows.push_back(ReceivedRow{static_cast<int>(pending_.size()), CurrentRow(), bytes});
      pending_.push_back(std::move(bytes));
    }
    if (!endOfRow) return;
    for (int p = 0; p < planes_; ++p) {
      static const std::vector<uint8_t> kNone;
      const auto& plane =
          p < static_cast<int>(pending_.size()) ? pending_[static_cast<size_t>(p)] : kNone;
      Paint(p, CurrentRow(), RasterLeftDots(), plane, width_, light_, dpi_);
    }
    pending_.clear();
    y_ += 720.0 / dpi_;  // the next raster row
  }

  void EndPclRaster() {
    if (!rasterOn_) return;
    if (!pending_.empty()) Problem("raster graphics ended inside a row");
    pending_.clear();
    rasterOn_ = false;
  }

  void ResetPcl() {
    EndPclRaster();
    dpi_ = 75;
    planes_ = 1;
    light_ = false;
    width_ = -1;
    compression_ = 0;
    x_ = 0;
    y_ = 0;
  }

  // ---- CaPSL and PPDS: ESC [ sequences ------------------------------------------------

  void CsiLanguageEscape() {
    if (!Available(1)) return;
    const char first = in_[at_];
    if (first == '[') {
      ++at_;
      if (language_ == PrinterLanguage::kPpds) {
        PpdsCommand();
      } else {
        CapslControlSequence();
      }
      return;
    }
    if (first == 'P') {  // a device control string, up to ESC backslash
      ++at_;
      const size_t end = in_.find("\x1B\\", at_);
      const size_t stop = end == std::string_view::npos ? in_.size() : end;
      Log("ESC P" + std::string(in_.substr(at_, stop - at_)) + " ESC\\");
      at_ = end == std::string_view::npos ? in_.size() : end + 2;
      return;
    }
    // ESC, intermediate characters 0x20..0x2F, a final character.
    std::string name = "ESC ";
    while (at_ < in_.size() && in_[at_] >= 0x20 && in_[at_] <= 0x2F) name += in_[at_++];
    if (!Available(1)) return;
    name += in_[at_++];
    Log(name);
  }

  // ESC [ parameters (0x30..0x3F) intermediates (0x20..0x2F) final (0x40..0x7E).
  void CapslControlSequence() {
    std::string parameters;
    while (at_ < in_.size() && in_[at_] >= 0x30 && in_[at_] <= 0x3F) parameters += in_[at_++];
    std::string intermediates;
    while (at_ < in_.size() && in_[at_] >= 0x20 && in_[at_] <= 0x2F) intermediates += in_[at_++];
    if (!Available(1)) return;
    const char final = in_[at_++];
    Log("ESC[" + parameters + intermediates + final);
    std::vector<std::string> fields(1);
    for (char c : parameters) {
      if (c == ';') {
        fields.emplace_back();
      } else {
        fields.back() += c;
      }
    }
    const double first = fields[0].empty() ? 1 : std::atof(fields[0].c_str());
    if (intermediates.empty()) {
      switch (final) {
        case 'a':
          x_ += first;
          return;  // horizontal position, relative forward
        case 'j':
          x_ -= first;
          return;  // backward
        case 'e':
          y_ += first;
          return;  // vertical position, relative down
        case 'k':
          y_ -= first;
          return;  // up
        default:
          return;
      }
    }
    if (intermediates == "." && final == 'r') CapslRaster(fields);
  }

  // Raster image: total data bytes; bytes a row; dpi; compression (11: packed bits);
  // rows; ...; an eighth field of 11 for the three-plane colour block of the bubble-jet's
  // colour mode (RGB-style planes: a clear bit inks), 0 or none for one plane. The block
  // is put at the cursor, which stays where it was.
  void CapslRaster(const std::vector<std::string>& fields) {
    auto field = [&fields](size_t k) {
      return k < fields.size() && !fields[k].empty() ? std::atol(fields[k].c_str()) : -1L;
    };
    const long total = field(0);
    const long rowBytes = field(1);
    const long dpi = field(2);
    const long compression = field(3);
    const long planes = field(7) == 11 ? 3 : 1;
    if (total < 0 || rowBytes <= 0 || dpi <= 0) {
      Problem("raster header without size, row bytes or resolution");
      return;
    }
    if (compression != -1 && compression != 11)
      Problem("compression " + fields[3] + " not read here");
    if (!Available(static_cast<size_t>(total))) return;
    std::string_view data = in_.substr(at_, static_cast<size_t>(total));
    at_ += static_cast<size_t>(total);
    long rows = field(4);
    if (rows < 0) {
      rows = total / (rowBytes * planes);
      if (compression == 11) Problem("compressed raster without a row count");
      if (rows * rowBytes * planes != total) Problem("raster data not whole rows");
    }
    const int top = ToDots(y_, static_cast<int>(dpi));
    const int left = ToDots(x_, static_cast<int>(dpi));
    size_t used = 0;
    for (long r = 0; r < rows; ++r) {
      for (long p = 0; p < planes; ++p) {
        std::vector<uint8_t> bytes;
        if (compression == 11) {
          bytes = ExpandPackedBits(data, used, rowBytes, out_.problems);
        } else if (used + static_cast<size_t>(rowBytes) <= data.size()) {
          bytes.assign(data.begin() + static_cast<long>(used),
                       data.begin() + static_cast<long>(used) + rowBytes);
          used += static_cast<size_t>(rowBytes);
        }
        const int row = top + static_cast<int>(r);
        Paint(static_cast<int>(p), row, left, bytes, static_cast<int>(rowBytes) * 8, planes > 1,
              static_cast<int>(dpi));
        out_.rows.push_back(ReceivedRow{static_cast<int>(p), row, std::move(bytes)});
      }
    }
    if (used != data.size()) {
      Problem("raster header gives " + std::to_string(total) + " data bytes, its rows took " +
              std::to_string(used));
    }
  }

  // ESC [ letter, a 16-bit little-endian length, that many bytes.
  void PpdsCommand() {
    if (!Available(3)) return;
    const char letter = in_[at_];
    const size_t length = static_cast<uint8_t>(in_[at_ + 1]) | static_cast<uint8_t>(in_[at_ + 2])
                                                                   << 8;
    at_ += 3;
    if (!Available(length)) return;
    std::string_view body = in_.substr(at_, length);
    at_ += length;
    auto word = [&body](size_t k) {  // big-endian
      return static_cast<int>(static_cast<uint8_t>(body[k]) << 8 |
                              static_cast<uint8_t>(body[k + 1]));
    };
    if (letter == 'Q' && length == 6 && body[0] == 0x03 && body[1] == 0x04) {
      // Relative move in 1/300 inch: across, down (signed).
      const int across = static_cast<int16_t>(word(2));
      const int down = static_cast<int16_t>(word(4));
      x_ += across * 2.4;
      y_ += down * 2.4;
      Log("ESC[Q move " + std::to_string(across) + "," + std::to_string(down));
      return;
    }
    if (letter == 'h' && length >= 7) {
      PpdsRaster(body, word);
      return;
    }
    std::string name = std::string("ESC[") + letter + " " + std::to_string(length) + " bytes:";
    for (char c : body) name += " " + Hex(static_cast<uint8_t>(c));
    Log(name);
  }

  // Raster image: the count of header bytes that follow (6, or 8 with a compression
  // field), horizontal and vertical dpi and bytes a row as big-endian words, then
  // 00 11 for packed bits; then the rows. The cursor moves down past the rows.
  template <typename Word>
  void PpdsRaster(std::string_view body, Word word) {
    const int header = static_cast<uint8_t>(body[0]);
    const int across = word(1);
    const int down = word(3);
    const int rowBytes = word(5);
    bool packed = false;
    if (header == 8 && body.size() >= 9) {
      packed = body[7] == 0x00 && body[8] == 0x11;
      if (!packed) Problem("raster compression field not 00 11");
    } else if (header != 6) {
      Problem("raster header of " + std::to_string(header) + " bytes");
    }
    if (across != down)
      Problem("raster of " + std::to_string(across) + "x" + std::to_string(down) + " dpi");
    std::string_view data = body.substr(std::min(body.size(), static_cast<size_t>(1 + header)));
    const int left = ToDots(x_, across);
    int rows = 0;
    size_t used = 0;
    while (used < data.size() && rowBytes > 0) {
      std::vector<uint8_t> bytes;
      if (packed) {
        bytes = ExpandPackedBits(data, used, rowBytes, out_.problems);
      } else {
        const size_t take = std::min(data.size() - used, static_cast<size_t>(rowBytes));
        if (take < static_cast<size_t>(rowBytes)) Problem("raster data not whole rows");
        bytes.assign(data.begin() + static_cast<long>(used),
                     data.begin() + static_cast<long>(used + take));
        used += take;
      }
      const int row = ToDots(y_, down);
      Paint(0, row, left, bytes, rowBytes * 8, false, down);
      out_.rows.push_back(ReceivedRow{0, row, std::move(bytes)});
      y_ += 720.0 / down;
      ++rows;
    }
    Log("ESC[h " + std::to_string(body.size()) + " bytes: header " + std::to_string(header) + ", " +
        std::to_string(across) + "x" + std::to_string(down) + " dpi, " + std::to_string(rowBytes) +
        " bytes a row, " + (packed ? "packed bits" : "raw") + "; " + std::to_string(rows) +
        " rows");
  }

  std::string_view in_;
  PrinterLanguage language_;
  size_t at_ = 0;
  DecodedStream out_;

  double x_ = 0;  // cursor, decipoints
  double y_ = 0;

  // PCL state.
  int dpi_ = 75;
  int planes_ = 1;
  bool light_ = false;
  int width_ = -1;  // dots; -1: none set
  int compression_ = 0;
  bool rasterOn_ = false;
  double rasterLeft_ = 0;
  std::vector<std::vector<uint8_t>> pending_;  // planes of the row being received
};

}  // namespace raster_decoder_detail

// Reads a whole stream for a printer of `language`.
inline DecodedStream DecodeRasterStream(std::string_view stream, PrinterLanguage language) {
  return raster_decoder_detail::Decoder(stream, language).Run();
}

}  // namespace quillet::testing_support
