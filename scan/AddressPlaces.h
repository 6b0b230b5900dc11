// Where addresses stand in their sources: the source's name, the line and the byte offset of an
// address in the text the extraction scanned. PlaceTracker turns what a sink is told
// (SourceBegins, the views it is handed, TextEnds) into places; SourcedSink is a sink that wants
// them, and that can also take them from a record of an earlier extraction (FileAddresses).
// Everything here runs on the thread of the sink that owns it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Extract.h"
#include "read/Documents.h"

namespace tessarine {

// Line 1-based, offset 0-based, both within the text of one source as the extraction saw it
// (the texts of the source one after the other). Line 0: not known.
struct AddressPlace {
  uint64_t offset = 0;
  uint64_t line = 0;
};

// Line breaks in [begin, end): CR LF, CR alone and LF alone each end a line, as when a text file
// is split into lines. afterCr: the byte before begin was a CR (its LF, if it comes first here,
// ends no second line); set to whether the last byte is one.
uint64_t CountLineBreaks(const char* begin, const char* end, bool& afterCr);

// The same in one pass, also giving for each offset (ascending, below end - begin) the breaks
// before it: breaksBefore[i] = the breaks in [begin, begin + offsets[i]).
uint64_t CountLineBreaksAt(const char* begin, const char* end, bool& afterCr,
                           std::span<const size_t> offsets, uint64_t* breaksBefore);

// The place of each address a sink is handed, from the views it receives: an address appended
// while a text is extracted points into that text, so TextEnds knows its offset and counts the
// lines before it, once over the text, whatever the number of addresses.
class PlaceTracker {
 public:
  void SourceBegins(std::string_view source, AddressSink::SourceStep step) {
    pending_.clear();
    if (step == AddressSink::SourceStep::kResumed) {
      for (size_t i = stack_.size(); i-- > 0;) {
        if (stack_[i].source == source) {
          stack_.resize(i + 1);
          return;
        }
      }
      step = AddressSink::SourceStep::kNested;  // never left: it begins now
    }
    if (step == AddressSink::SourceStep::kNested) {
      // Siblings and their nested files are done with; the enclosing files stay.
      while (!stack_.empty() && !IsNestedSource(source, stack_.back().source)) stack_.pop_back();
    } else {
      stack_.clear();
    }
    stack_.push_back({std::string(source), 0, 1, false});
  }

  // The source of the texts extracted now; empty before any.
  std::string_view source() const {
    return stack_.empty() ? std::string_view() : std::string_view(stack_.back().source);
  }

  // The address just appended, a view into the text being extracted, known to its owner as
  // `slot`: its place comes at TextEnds.
  void Pending(std::string_view address, size_t slot) {
    pending_.push_back({address.data(), slot});
  }

  // Calls place(slot, AddressPlace) for each address pending, in order, then moves the source on
  // past the text. An address that does not point into the text keeps no place.
  template <typename Place>
  void TextEnds(std::string_view text, Place&& place) {
    if (stack_.empty()) stack_.push_back({});
    Where& where = stack_.back();
    const char* begin = text.data();
    const char* end = begin + text.size();
    offsets_.clear();
    slots_.clear();
    for (const Waiting& p : pending_) {
      if (p.at < begin || p.at >= end) continue;
      const auto offset = static_cast<size_t>(p.at - begin);
      if (!offsets_.empty() && offset < offsets_.back()) continue;
      offsets_.push_back(offset);
      slots_.push_back(p.slot);
    }
    pending_.clear();
    breaksBefore_.resize(offsets_.size());
    const uint64_t breaks =
        CountLineBreaksAt(begin, end, where.afterCr, offsets_, breaksBefore_.data());
    for (size_t i = 0; i < offsets_.size(); ++i) {
      place(slots_[i], AddressPlace{where.offset + offsets_[i], where.line + breaksBefore_[i]});
    }
    where.line += breaks;
    where.offset += text.size();
  }

 private:
  struct Where {
    std::string source;
    uint64_t offset = 0;  // bytes of the source's text before the next text
    uint64_t line = 1;    // the line the next text starts on
    bool afterCr = false;
  };
  struct Waiting {
    const char* at;
    size_t slot;
  };

  // The source being read last, the files it is nested in before it.
  std::vector<Where> stack_;
  std::vector<Waiting> pending_;
  // TextEnds' own, kept for their memory: the offsets in the text and the slots of the addresses
  // that point into it, and the line breaks before each.
  std::vector<size_t> offsets_;
  std::vector<size_t> slots_;
  std::vector<uint64_t> breaksBefore_;
};

// A sink that wants to know where its addresses come from. Whoever reads texts for it on other
// threads into a record (FileAddresses) hands each address on to it with its place already known
// (AppendAt), and the size of the texts of each source (Scanned).
class SourcedSink : public AddressSink {
 public:
  // True when it wants each address's line and offset, not only its source.
  virtual bool WantsPlaces() const = 0;
  // Append, for an address handed on from a record; place is unknown (line 0) when places are
  // not wanted.
  virtual void AppendAt(std::string_view address, const AddressPlace& place) = 0;
  // The current source's texts held this many bytes: what TextEnds would have told.
  virtual void Scanned(uint64_t bytes) = 0;
};

}  // namespace tessarine
