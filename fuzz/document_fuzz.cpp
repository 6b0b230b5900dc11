// Fuzz target: one file read as a scan reads it, with recognition, every reader and nesting
// (archives in mail in office documents), under the default budgets of a read. PDFs nested or
// not are laid out by the page process beside this program, as in the product.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/Text.h"
#include "fuzz/FuzzOutput.h"
#include "read/Documents.h"

namespace {

class TouchTexts final : public tessarine::DocumentTexts {
 public:
  bool Text(std::string_view source, std::string_view utf8) override {
#if TESSARINE_FUZZ_CHECK_UTF8
    if (!tessarine::IsValidUtf8(utf8)) __builtin_trap();
#endif
    tessarine::fuzzing::Touch(source);
    tessarine::fuzzing::Touch(utf8);
    return true;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tessarine;
  fuzzing::PrepareOnce();
  TouchTexts texts;
  ReadDocument("input", fuzzing::AsBytes(data, size), DocumentOptions{}, texts);
  return 0;
}
