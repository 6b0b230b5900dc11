// Fuzz target: the readers of archives (ZIP, TAR, 7z) and of lone compressed streams, on the same
// bytes, under the expansion budget of a whole read.
#include <cstddef>
#include <cstdint>

#include "fuzz/FuzzOutput.h"
#include "read/ArchiveReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tessarine;
  fuzzing::PrepareOnce();
  static const auto archive = MakeArchiveReader();
  static const auto compressed = MakeCompressedReader();
  fuzzing::ReadWith(*archive, fuzzing::AsBytes(data, size));
  fuzzing::ReadWith(*compressed, fuzzing::AsBytes(data, size));
  return 0;
}
