// Fuzz target: the text of an XML part under rules that use every feature (blocks, breaks,
// holders, skipped elements, links with conditions, holders by their block's attribute), parsed
// in pieces as a reader inflates it: the first byte of the input sets the piece size, so that
// splits fall inside names, references and multi-byte characters. Then the same part visited
// element by element, as the EPUB reader visits its structural files.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/FuzzOutput.h"
#include "read/XmlText.h"

namespace {

const tessarine::XmlTextRules kRules{
    .blocks = {"p", "si", "c", "tc"},
    .breaks = {"tab", "br", "noBreakHyphen", "s"},
    .holders = {"t", "instrText", "v", "span"},
    .skipped = {"rPh", "del"},
    .links = {{"hyperlink", "display", {}, {}},
              {"a", "href", {}, {}},
              {"Relationship", "Target", "TargetMode", "External"}},
    .holdersIf = {{"v", "c", "t", "str"}},
    .everyElementIsBlock = false,
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tessarine;
  if (size == 0) return 0;
  const size_t piece = size_t(data[0]) + 1;
  std::string_view xml = fuzzing::AsBytes(data + 1, size - 1);
  {
    fuzzing::BudgetOutput out(xml.size());
    XmlText text(kRules, out);
    for (std::string_view rest = xml; !rest.empty();) {
      const size_t take = std::min(piece, rest.size());
      if (!text.Feed(rest.substr(0, take))) break;
      rest.remove_prefix(take);
    }
    text.Finish();
  }
  VisitXmlElements(xml, [](std::string_view name, const char** attributes) {
    fuzzing::Touch(name);
    for (const char** at = attributes; *at; ++at) fuzzing::Touch(*at);
  });
  return 0;
}
