// Fuzz target: the decoding of a text file's bytes (byte-order marks, UTF-16 of either order,
// UTF-8 with replacement). The text must be well-formed UTF-8 and hold no U+0000, whatever the
// bytes were.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/Text.h"
#include "engine/TextFile.h"
#include "fuzz/FuzzOutput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tessarine;
  const std::string text = DecodeTextBytes(fuzzing::AsBytes(data, size));
  if (!IsValidUtf8(text) || text.find('\0') != std::string::npos) __builtin_trap();
  return 0;
}
