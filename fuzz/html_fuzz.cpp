// Fuzz target: the HTML reader, its encoding detection included.
#include <cstddef>
#include <cstdint>

#include "fuzz/FuzzOutput.h"
#include "read/HtmlReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tessarine;
  fuzzing::PrepareOnce();
  static const auto reader = MakeHtmlReader();
  fuzzing::ReadWith(*reader, fuzzing::AsBytes(data, size));
  return 0;
}
