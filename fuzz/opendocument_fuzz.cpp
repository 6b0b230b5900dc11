// Fuzz target: the reader of OpenDocument files (ODT, ODS, ODP: one reader).
#include <cstddef>
#include <cstdint>

#include "fuzz/FuzzOutput.h"
#include "read/OfficeReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tessarine;
  fuzzing::PrepareOnce();
  static const auto reader = MakeOpenDocumentReader();
  fuzzing::ReadWith(*reader, fuzzing::AsBytes(data, size));
  return 0;
}
