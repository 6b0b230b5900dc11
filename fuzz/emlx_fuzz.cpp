// Fuzz target: Apple Mail .emlx files: the byte-count line, then the message as mail; read as a
// scan reads them, with what they hold nested, under the default budgets of a read.
#include <cstddef>
#include <cstdint>

#include "fuzz/FuzzOutput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tessarine::fuzzing::ReadAsKind(tessarine::DocumentKind::Emlx, data, size);
  return 0;
}
