// Fuzz target: the EPUB reader (container, package file, spine order).
#include <cstddef>
#include <cstdint>

#include "fuzz/FuzzOutput.h"
#include "read/EpubReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tessarine;
  fuzzing::PrepareOnce();
  static const auto reader = MakeEpubReader();
  fuzzing::ReadWith(*reader, fuzzing::AsBytes(data, size));
  return 0;
}
