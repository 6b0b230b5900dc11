// The fuzz targets' seed corpora come from the tests' own fixtures: with TESSARINE_FUZZ_SEEDS
// set to a folder (the repository's fuzz/corpus), a suite writes its fixtures there, one folder
// per target. Without it nothing is written. Test thread only.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace tessarine::testing {

inline void WriteSeed(std::string_view target, std::string_view name, std::string_view bytes) {
  const char* root = std::getenv("TESSARINE_FUZZ_SEEDS");
  if (!root || !*root) return;
  const std::filesystem::path folder = std::filesystem::path(root) / std::string(target);
  std::filesystem::create_directories(folder);
  std::ofstream(folder / std::string(name), std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace tessarine::testing
