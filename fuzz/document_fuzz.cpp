// Fuzz target: one file read as a scan reads it, with recognition, every reader and nesting
// (archives in mail in office documents), under the default budgets of a read. PDFs nested or
// not are laid out by the page process beside this program, as in the product.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/FuzzOutput.h"
#include "read/Documents.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tessarine;
  fuzzing::PrepareOnce();
  fuzzing::TouchTexts texts;
  ReadDocument("input", fuzzing::AsBytes(data, size), DocumentOptions{}, texts);
  return 0;
}
