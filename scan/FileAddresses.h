// FileAddresses: what one file gives when it is read on a worker of a pool, kept until every
// file before it has been handed on. It answers no address as held, so the extraction offers it
// every occurrence, in order; HandTo then makes with the real sink exactly the calls the
// extraction would have made had it read the file into that sink, so that the sink's own
// duplicate test keeps the same first spellings, and a sink that queues every occurrence gets
// every one, as with one thread reading the files in turn.
#pragma once

#include <algorithm>
#include <atomic>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Extract.h"
#include "engine/Runtime.h"

namespace tessarine {

class FileAddresses : public AddressSink {
 public:
  bool Contains(std::string_view) override { return false; }
  void Append(std::string_view address) override {
    text_.append(address);
    ends_.push_back(text_.size());
  }

  size_t size() const { return ends_.size(); }
  std::string_view operator[](size_t i) const {
    const size_t begin = i ? ends_[i - 1] : 0;
    return std::string_view(text_).substr(begin, ends_[i] - begin);
  }
  // Memory the addresses take.
  size_t Bytes() const { return text_.size() + ends_.size() * sizeof(size_t); }

  // Offers every address, in the order found, to the sink as the extraction would have: each
  // one only while no stop is requested, appended when the sink does not hold it yet. False
  // when a stop request ended it or is set.
  bool HandTo(AddressSink& sink, const std::atomic<bool>* stopRequest) const {
    constexpr size_t kGroup = 32;
    std::string_view group[kGroup];
    for (size_t first = 0; first < size(); first += kGroup) {
      const size_t count = std::min(kGroup, size() - first);
      for (size_t i = 0; i < count; ++i) group[i] = (*this)[first + i];
      if (count > 1) sink.Prefetch(std::span<const std::string_view>(group, count));
      for (size_t i = 0; i < count; ++i) {
        if (StopRequested(stopRequest)) return false;
        if (!sink.Contains(group[i])) sink.Append(group[i]);
      }
    }
    return !StopRequested(stopRequest);
  }

 private:
  std::string text_;          // the addresses, one after the other
  std::vector<size_t> ends_;  // where each ends in text_
};

}  // namespace tessarine
