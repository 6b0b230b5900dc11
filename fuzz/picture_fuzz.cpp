// Fuzz target: the picture reader's path up to recognition: whether the bytes are taken for a
// picture, then every page decoded by leptonica within the picture budgets, as the recognition
// process decodes what it is sent. Recognition itself (tesseract) is left out: it reads the
// decoded pixels only, and would take seconds per input.
#include <cstddef>
#include <cstdint>

#include "fuzz/FuzzOutput.h"
#include "read/PicturePages.h"
#include "read/PictureSignature.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tessarine;
  static const bool silenced = (SilencePictureDecoding(), true);
  (void)silenced;
  const std::string_view bytes = fuzzing::AsBytes(data, size);
  if (!LooksLikePicture(bytes)) return 0;
  const PicturePages pages(bytes);
  const uint32_t count = pages.PageCount();
  for (uint32_t index = 0; index < count; ++index) {
    if (PixPtr pix = pages.Page(index)) {
      fuzzing::touched = static_cast<unsigned char>(pixGetWidth(pix.get()));
    }
  }
  return 0;
}
