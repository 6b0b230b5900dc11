// FileAddresses: what one file gives when it is read on a worker of a pool, kept until every
// file before it has been handed on. For a sink that keeps first occurrences only
// (AddressSink::KeepsFirstOccurrencesOnly) it keeps each address once, letter case ignored, in
// the order first found: all that such a sink can tell from every occurrence, and the repeats,
// most of what a long text gives, are dropped on the worker rather than on the one thread that
// hands results on. For any other sink it answers no address as held, so the extraction offers
// it every occurrence, in order. HandTo then makes with the real sink the calls the extraction
// would have made had it read the file into that sink, so that the sink's own duplicate test
// keeps the same first spellings, and a sink that queues or counts every occurrence gets every
// one, as with one thread reading the files in turn.
#pragma once

#include <algorithm>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/AddressIndex.h"
#include "engine/Extract.h"
#include "engine/StopToken.h"
#include "scan/AddressPlaces.h"

namespace tessarine {

class FileAddresses : public AddressSink {
 public:
  // What is recorded besides the addresses: for a SourcedSink, the sources and the size of their
  // texts, and, when it wants them, each address's place, so that HandTo can tell it those too.
  // kFirstOccurrences: the addresses alone, each once.
  enum class Record { kFirstOccurrences, kAddresses, kSources, kPlaces };
  static Record RecordFor(const AddressSink& sink) {
    const auto* sourced = dynamic_cast<const SourcedSink*>(&sink);
    if (!sourced) {
      return sink.KeepsFirstOccurrencesOnly() ? Record::kFirstOccurrences : Record::kAddresses;
    }
    return sourced->WantsPlaces() ? Record::kPlaces : Record::kSources;
  }
  // Whether the sink wants the addresses alone, not where they were found.
  static bool WantsAddressesAlone(const AddressSink& sink) {
    const Record record = RecordFor(sink);
    return record == Record::kAddresses || record == Record::kFirstOccurrences;
  }
  // Before anything is recorded.
  void SetRecord(Record record) { record_ = record; }
  bool RecordsSources() const { return record_ == Record::kSources || record_ == Record::kPlaces; }

  bool Contains(std::string_view address) override {
    return record_ == Record::kFirstOccurrences && once_.Contains(address);
  }
  void Prefetch(std::span<const std::string_view> addresses) override {
    if (record_ == Record::kFirstOccurrences) once_.Prefetch(addresses);
  }
  void Append(std::string_view address) override {
    if (record_ == Record::kFirstOccurrences) {
      once_.Insert(address);
      return;
    }
    text_.append(address);
    ends_.push_back(text_.size());
    if (record_ == Record::kPlaces) {
      places_.emplace_back();
      tracker_.Pending(address, ends_.size() - 1);
    }
  }
  void SourceBegins(std::string_view source, SourceStep step) override {
    if (!RecordsSources()) return;
    sources_.push_back({std::string(source), step, size(), 0});
    if (record_ == Record::kPlaces) tracker_.SourceBegins(source, step);
  }
  void TextEnds(std::string_view text) override {
    if (!RecordsSources()) return;
    if (!sources_.empty()) sources_.back().bytes += text.size();
    if (record_ == Record::kPlaces) {
      tracker_.TextEnds(text, [this](size_t i, const AddressPlace& place) { places_[i] = place; });
    }
  }

  // Whether the reading went to its end: false when a stop may have cut it short, so that what
  // is held is only a beginning of what the files hold. True until told otherwise.
  void SetWhole(bool whole) { whole_ = whole; }
  bool whole() const { return whole_; }

  // Memory the record takes.
  size_t Bytes() const {
    size_t bytes = once_.MemoryBytes() + text_.size() + ends_.size() * sizeof(size_t);
    for (const auto& source : sources_) bytes += sizeof(Source) + source.name.size();
    return bytes + places_.size() * sizeof(AddressPlace);
  }

  // Offers every address, in the order found, to the sink as the extraction would have: each
  // one only while no stop is requested, appended when the sink does not hold it yet. A
  // SourcedSink is told each source before its addresses, which come with their places, and the
  // size of its texts after them. False when a stop request ended it or is set.
  bool HandTo(AddressSink& sink, const StopToken& stop) const {
    if (record_ == Record::kFirstOccurrences) return OfferOnce(sink, stop);
    auto* sourced = RecordsSources() ? dynamic_cast<SourcedSink*>(&sink) : nullptr;
    if (!sourced || sources_.empty()) return Offer(sink, sourced, 0, size(), stop);
    if (!Offer(sink, sourced, 0, sources_.front().first, stop)) return false;
    for (size_t i = 0; i < sources_.size(); ++i) {
      const Source& source = sources_[i];
      sourced->SourceBegins(source.name, source.step);
      const size_t end = i + 1 < sources_.size() ? sources_[i + 1].first : size();
      if (!Offer(sink, sourced, source.first, end, stop)) return false;
      sourced->Scanned(source.bytes);
    }
    return !stop.Requested();
  }

 private:
  struct Source {
    std::string name;
    SourceStep step;
    size_t first;    // its first address
    uint64_t bytes;  // of its texts
  };

  size_t size() const { return ends_.size(); }
  std::string_view operator[](size_t i) const {
    const size_t begin = i ? ends_[i - 1] : 0;
    return std::string_view(text_).substr(begin, ends_[i] - begin);
  }

  // Offers the addresses kept once, as Offer does.
  bool OfferOnce(AddressSink& sink, const StopToken& stop) const {
    constexpr size_t kGroup = 32;
    std::string_view group[kGroup];
    size_t count = 0;
    bool more = true;
    auto offer = [&] {
      if (count > 1) sink.Prefetch(std::span<const std::string_view>(group, count));
      for (size_t i = 0; i < count && more; ++i) {
        if (stop.Requested()) {
          more = false;
        } else if (!sink.Contains(group[i])) {
          sink.Append(group[i]);
        }
      }
      if (more) sink.GroupEnds();
      count = 0;
    };
    once_.ForEach([&](std::string_view address) {
      if (!more) return;
      group[count++] = address;
      if (count == kGroup) offer();
    });
    if (more) offer();
    return more && !stop.Requested();
  }

  bool Offer(AddressSink& sink, SourcedSink* sourced, size_t begin, size_t end,
             const StopToken& stop) const {
    constexpr size_t kGroup = 32;
    std::string_view group[kGroup];
    for (size_t first = begin; first < end; first += kGroup) {
      const size_t count = std::min(kGroup, end - first);
      for (size_t i = 0; i < count; ++i) group[i] = (*this)[first + i];
      if (count > 1) sink.Prefetch(std::span<const std::string_view>(group, count));
      for (size_t i = 0; i < count; ++i) {
        if (stop.Requested()) return false;
        if (sink.Contains(group[i])) continue;
        if (sourced) {
          sourced->AppendAt(group[i], places_.empty() ? AddressPlace{} : places_[first + i]);
        } else {
          sink.Append(group[i]);
        }
      }
      sink.GroupEnds();
    }
    return !stop.Requested();
  }

  AddressIndex once_;         // with Record::kFirstOccurrences: each address once, in order
  std::string text_;          // otherwise the addresses, one after the other
  std::vector<size_t> ends_;  // where each ends in text_
  Record record_ = Record::kAddresses;
  bool whole_ = true;
  std::vector<Source> sources_;       // in the order begun
  std::vector<AddressPlace> places_;  // per address, with Record::kPlaces
  PlaceTracker tracker_;
};

}  // namespace tessarine
