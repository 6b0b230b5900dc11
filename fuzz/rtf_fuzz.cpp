// Fuzz target: RTF from any bytes: the tokenizer with its code pages, skipped destinations, \\bin
// data and fields; read as a scan reads them, with what they hold nested, under the default budgets
// of a read.
#include <cstddef>
#include <cstdint>

#include "fuzz/FuzzOutput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tessarine::fuzzing::ReadAsKind(tessarine::DocumentKind::Rtf, data, size);
  return 0;
}
