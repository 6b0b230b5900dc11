// Archives of every kind from any bytes, read as the product reads them: through the one recursion
// with its real budgets, every member recognised and read in turn.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "read/Documents.h"

namespace {

struct Discard : tessarine::DocumentTexts {
  bool Text(std::string_view, std::string_view) override { return true; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Discard texts;
  tessarine::ReadDocumentAs(tessarine::DocumentKind::Archive, "fuzz.archive",
                            std::string_view(reinterpret_cast<const char*>(data), size), {}, texts);
  return 0;
}
