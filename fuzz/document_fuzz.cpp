// Fuzz target: one file read as a scan reads it, with recognition, every reader and nesting
// (archives in mail in office documents), under the default budgets of a read. PDFs nested or
// not are laid out by the page process beside this program, as in the product.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "read/Documents.h"

namespace {

// Reads every byte of what the readers hand over, so that the sanitizers see each text whole.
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
  tessarine::ReadDocument("input", bytes, tessarine::DocumentOptions{}, texts);
  touched = texts.sum;
  return 0;
}
