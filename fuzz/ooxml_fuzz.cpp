// Fuzz target: the reader of Office Open XML documents (DOCX, XLSX, PPTX: one reader).
#include <cstddef>
#include <cstdint>

#include "fuzz/FuzzOutput.h"
#include "read/OfficeReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tessarine;
  fuzzing::PrepareOnce();
  static const auto reader = MakeOoxmlReader();
  fuzzing::ReadWith(*reader, fuzzing::AsBytes(data, size));
  return 0;
}
