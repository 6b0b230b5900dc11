// Fuzz target: the PDF reader: its link targets read through qpdf in this process, and the pages
// laid out by the page process beside this program and handed back, as in the product.
#include <cstddef>
#include <cstdint>

#include "fuzz/FuzzOutput.h"
#include "read/PdfReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tessarine;
  fuzzing::PrepareOnce();
  static const auto reader = MakePdfReader();
  fuzzing::ReadWith(*reader, fuzzing::AsBytes(data, size));
  return 0;
}
