// Fuzz target: saved Outlook items (.msg) from any bytes: the compound file, the item's
// property streams, recipients, bodies, attachments and embedded items; read as a scan reads
// them, with what they hold nested, under the default budgets of a read.
#include <cstddef>
#include <cstdint>

#include "fuzz/FuzzOutput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tessarine::fuzzing::ReadAsKind(tessarine::DocumentKind::Msg, data, size);
  return 0;
}
