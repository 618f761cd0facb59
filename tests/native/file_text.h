#pragma once

// Whole files as text, for tests of what the program stores.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace glimra::testing {

inline std::string read_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Writes the file, and the folders above it that are missing.
inline void write_file(const std::filesystem::path& file, const std::string& text) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

}  // namespace glimra::testing
