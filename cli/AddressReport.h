// tessarine-cli's csv and jsonl outputs: for each address, in the order found, its first
// spelling, where it was first found (the source, the line and the byte offset in the source's
// text as the extraction saw it) and how many times it was seen in all, letter case ignored.
// The text output does not come through here: it keeps its own, lighter sink. Main thread only.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/AddressIndex.h"
#include "scan/AddressPlaces.h"

namespace tessarine {

enum class ReportFormat { kCsv, kJsonl };

class AddressReport : public SourcedSink {
 public:
  // Every accepted occurrence is asked for: one held already is counted here.
  bool Contains(std::string_view address) override;
  void Append(std::string_view address) override;
  void Prefetch(std::span<const std::string_view> addresses) override {
    index_.Prefetch(addresses);
  }
  void SourceBegins(std::string_view source, SourceStep step) override;
  void TextEnds(std::string_view text) override;
  bool WantsPlaces() const override { return true; }
  void AppendAt(std::string_view address, const AddressPlace& place) override;
  void Scanned(uint64_t) override {}

  size_t size() const { return records_.size(); }

  // An address line of a part that this program wrote, for merging parts: a new address is kept
  // with its source and place (line 0: none), one held already has the count added to its own.
  // Not mixed with the sink's calls. False, changing nothing, when the sum would not fit.
  bool Merge(std::string_view address, std::string_view source, const AddressPlace& place,
             uint64_t count);

  // The first line of the output (the CSV header), possibly empty, with its line end.
  static std::string_view Header(ReportFormat format);
  // Calls line(text) for each address's line, with its line end, in the order found.
  template <typename Line>
  void ForEachLine(ReportFormat format, Line&& line) const {
    std::string text;
    size_t i = 0;
    index_.ForEach([&](std::string_view address) {
      text.clear();
      Format(format, records_[i++], address, text);
      line(std::string_view(text));
    });
  }

 private:
  struct Record {
    uint32_t entry;   // in index_
    uint32_t source;  // in sources_
    AddressPlace place;
  };

  // Adds a new address found in the current source; gives its record.
  size_t Add(std::string_view address);
  void Format(ReportFormat format, const Record& record, std::string_view address,
              std::string& out) const;

  AddressIndex index_;            // first spellings, in the order found
  std::vector<uint64_t> counts_;  // by entry of index_
  std::vector<Record> records_;   // in the order found
  // The sources that hold a first occurrence; the current one once it is needed.
  std::vector<std::string> sources_;
  bool sourceKept_ = false;
  PlaceTracker tracker_;
};

}  // namespace tessarine
