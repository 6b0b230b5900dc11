// Fuzz target: the readers of one mail message and of an mbox file, on the same bytes.
#include <cstddef>
#include <cstdint>

#include "fuzz/FuzzOutput.h"
#include "read/MailReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tessarine;
  fuzzing::PrepareOnce();
  static const auto mail = MakeMailReader();
  static const auto mbox = MakeMboxReader();
  fuzzing::ReadWith(*mail, fuzzing::AsBytes(data, size));
  fuzzing::ReadWith(*mbox, fuzzing::AsBytes(data, size));
  return 0;
}
