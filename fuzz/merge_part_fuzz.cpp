// tessarine-cli merge's reading of a part: any bytes, as a text, CSV or JSON lines part, end as a
// merged result or a named problem, never a crash, a hang or memory beyond the part's addresses.
// The bytes come in reads of a few bytes, so that lines and records cross the reads.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "cli/PartMerge.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tessarine;
  for (const PartFormat format : {PartFormat::kText, PartFormat::kCsv, PartFormat::kJsonl}) {
    AddressList list;
    AddressReport report;
    PartMerger merger(format, list, report);
    size_t at = 0;
    const bool merged = merger.Merge([&](char* buffer, size_t room) -> ssize_t {
      const size_t n = std::min({room, size - at, size_t(7)});
      std::memcpy(buffer, data + at, n);
      at += n;
      return static_cast<ssize_t>(n);
    });
    if (!merged) continue;
    // What a whole part gave is written back as merge writes it.
    size_t bytes = 0;
    list.ForEachLine([&](std::string_view line) { bytes += line.size(); });
    for (const ReportFormat reportFormat : {ReportFormat::kCsv, ReportFormat::kJsonl}) {
      report.ForEachLine(reportFormat, [&](std::string_view line) { bytes += line.size(); });
    }
    if (bytes == SIZE_MAX) return 1;
  }
  return 0;
}
