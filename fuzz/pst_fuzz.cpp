// Fuzz target: Outlook data files (.pst, .ost) from any bytes, through libpff and the walk over
// its folders, items, recipients, bodies and attachments; read as a scan reads them, with what
// they hold nested, under the default budgets of a read.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "read/Documents.h"

namespace {

class TouchTexts final : public tessarine::DocumentTexts {
 public:
  bool Text(std::string_view source, std::string_view utf8) override {
    for (char c : source) sum += static_cast<unsigned char>(c);
    for (char c : utf8) sum += static_cast<unsigned char>(c);
    return true;
  }
  unsigned sum = 0;
};

volatile unsigned touched;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool prepared = (tessarine::PrepareDocumentReaders(), true);
  (void)prepared;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  TouchTexts texts;
  tessarine::ReadDocumentAs(tessarine::DocumentKind::Pst, "input", bytes,
                            tessarine::DocumentOptions{}, texts);
  touched = texts.sum;
  return 0;
}
