// Fuzz target: vCard and iCalendar files (one reader for both): content lines unfolded,
// quoted-printable and charsets decoded; read as a scan reads them, with what they hold nested,
// under the default budgets of a read.
#include <cstddef>
#include <cstdint>

#include "fuzz/FuzzOutput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tessarine::fuzzing::ReadAsKind(tessarine::DocumentKind::Vcard, data, size);
  return 0;
}
