// Compound files from any bytes: the directory listed, every stream read within the product's
// own bound (a stream is never read past what a nested file may hold).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "read/Cfb.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto file = tessarine::CompoundFile::Open(bytes);
  if (!file) return 0;
  for (size_t i = 0; i < file->Entries().size(); ++i) {
    (void)file->Read(i, size * 100);
    (void)file->Children(i);
  }
  (void)file->Find("WordDocument");
  return 0;
}
