// Fuzz target: TNEF streams (winmail.dat): attributes, MAPI property lists, compressed RTF bodies
// and nested attachments; read as a scan reads them, with what they hold nested, under the default
// budgets of a read.
#include <cstddef>
#include <cstdint>

#include "fuzz/FuzzOutput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tessarine::fuzzing::ReadAsKind(tessarine::DocumentKind::Tnef, data, size);
  return 0;
}
