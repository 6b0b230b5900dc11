// Fuzz target: Outlook data files (.pst, .ost) from any bytes, through libpff and the walk over
// its folders, items, recipients, bodies and attachments; read as a scan reads them, with what
// they hold nested, under the default budgets of a read.
#include <cstddef>
#include <cstdint>

#include "fuzz/FuzzOutput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tessarine::fuzzing::ReadAsKind(tessarine::DocumentKind::Pst, data, size);
  return 0;
}
