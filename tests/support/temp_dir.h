// A fresh host directory for one test, removed with everything in it when the test ends,
// whole-file reads and writes of host files, and a host path in its DOS form.
#pragma once

#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace quillet::testing_support {

// Makes the directory /tmp/quillet-<tag>-XXXXXX (the Xs made unique) and returns its
// path; empty when it cannot be made.
inline std::string MakeTempDir(std::string_view tag) {
  std::string pattern = "/tmp/quillet-" + std::string(tag) + "-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) return {};
  return pattern;
}

// Removes `dir` and all it holds; nothing when `dir` is empty. A clean-up that fails is
// not the test's fault, so errors are let go.
inline void RemoveTempDir(const std::filesystem::path& dir) {
  if (dir.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
}

// Every byte of a host file; empty when it cannot be read.
inline std::string ReadWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Makes (or replaces) a host file holding exactly `bytes`.
inline void WriteWholeFile(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The same as bytes, and a host file made of bytes.
inline std::vector<uint8_t> ReadWholeFileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
inline void WriteWholeFileBytes(const std::filesystem::path& path,
                                const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

// A host path as the DOS layer spells it, "\" between directories.
inline std::string DosForm(std::string path) {
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

}  // namespace quillet::testing_support
