#include "engine/Extract.h"

#include <cstring>
#include <optional>
#include <utility>

#include "engine/Exclude.h"
#include "engine/Text.h"
#include "engine/Validation.h"

namespace tessarine {

const std::string_view CandidatePattern =
    R"RX([_a-zA-Z\d\-\.]+@[_a-zA-Z\d\-]+(\.[_a-zA-Z\d\-]+)+)RX";

bool AddressList::Contains(std::string_view address) {
  return lines_.Contains(address);
}

void AddressList::Append(std::string_view address) {
  lines_.Append(address);
}

void AddressList::Prefetch(std::span<const std::string_view> addresses) {
  lines_.Prefetch(addresses);
}

std::vector<std::string> AddressList::lines() const {
  std::vector<std::string> copy;
  lines_.ForEach([&](std::string_view line) { copy.emplace_back(line); });
  return copy;
}

void AddressList::Clear() {
  lines_.Clear();
}

namespace {

// The candidate classes, by byte. Label characters are [A-Za-z0-9_-]; the local part also takes
// ".". Caseless matching in UTF mode adds two characters outside ASCII to the classes, because
// they fold to ASCII letters: U+017F (long s, C5 BF) and U+212A (Kelvin sign, E2 84 AA).
struct ClassTable {
  bool label[256] = {};
  ClassTable() {
    for (int c = 'a'; c <= 'z'; ++c) label[c] = label[c - 'a' + 'A'] = true;
    for (int c = '0'; c <= '9'; ++c) label[c] = true;
    label[static_cast<unsigned char>('_')] = label[static_cast<unsigned char>('-')] = true;
  }
};
const ClassTable kClasses;

inline bool IsLabelByte(unsigned char b) {
  return kClasses.label[b];
}

// Byte length of the label character that starts at s[i], or 0.
inline size_t LabelCharAt(const unsigned char* s, size_t i, size_t n) {
  const unsigned char b = s[i];
  if (IsLabelByte(b)) return 1;
  if (b == 0xC5 && i + 1 < n && s[i + 1] == 0xBF) return 2;
  if (b == 0xE2 && i + 2 < n && s[i + 1] == 0x84 && s[i + 2] == 0xAA) return 3;
  return 0;
}

// Byte length of the local-part character that ends just before s[end], not reaching below
// floor, or 0. C5 and E2 are lead bytes, so these sequences are always whole characters.
inline size_t LocalCharEndingAt(const unsigned char* s, size_t floor, size_t end) {
  if (end <= floor) return 0;
  const unsigned char b = s[end - 1];
  if (IsLabelByte(b) || b == '.') return 1;
  if (b == 0xBF && end - floor >= 2 && s[end - 2] == 0xC5) return 2;
  if (b == 0xAA && end - floor >= 3 && s[end - 2] == 0x84 && s[end - 3] == 0xE2) return 3;
  return 0;
}

// End of the label run that starts at i (i itself when there is none).
inline size_t SkipLabel(const unsigned char* s, size_t i, size_t n) {
  while (i < n) {
    const size_t k = LabelCharAt(s, i, n);
    if (!k) break;
    i += k;
  }
  return i;
}

constexpr size_t kPumpSlice = size_t(1) << 20;

// Finds the leftmost candidate starting at or after `from`, as the compiled pattern would: a
// match needs a non-empty local run ending at an "@", a label after it and at least one "."
// plus label; greedy runs make it the longest match at that start. Every "@" is examined once
// and each byte is read a bounded number of times, so the scan is linear. It needs no nesting
// and has no work limit to reach, so a candidate of any length is found whole, as the pattern
// finds it when the search is given all the resources it asks for.
bool NextCandidate(const unsigned char* s, size_t n, size_t from, size_t* start, size_t* end,
                   const EventPump& pump) {
  size_t search = from;
  while (search < n) {
    // A long stretch without "@" is searched a slice at a time with the UI pumped in between,
    // so that a window scanning a large file never stalls between two candidates.
    const size_t sliceEnd = n - search > kPumpSlice ? search + kPumpSlice : n;
    const void* found = std::memchr(s + search, '@', sliceEnd - search);
    if (!found) {
      search = sliceEnd;
      if (search < n) pump.Run();
      continue;
    }
    const size_t at = static_cast<const unsigned char*>(found) - s;
    search = at + 1;
    size_t localStart = at;
    while (size_t k = LocalCharEndingAt(s, from, localStart)) localStart -= k;
    if (localStart == at) continue;
    size_t q = SkipLabel(s, at + 1, n);
    if (q == at + 1) continue;
    size_t groups = 0;
    while (q + 1 < n && s[q] == '.') {
      const size_t next = SkipLabel(s, q + 1, n);
      if (next == q + 1) break;
      q = next;
      ++groups;
    }
    if (!groups) continue;
    *start = localStart;
    *end = q;
    return true;
  }
  return false;
}

}  // namespace

namespace {

// The lists of a context that names none: nothing is valid.
const TldLists& NoTldLists() {
  static const std::shared_ptr<const TldLists> none = TldLists::Build({}, {});
  return *none;
}

// Looked at in each candidate's turn: the switch first, which costs no call while it is off.
inline bool IsExcluded(const ExcludeFilter* exclude, std::string_view candidate,
                       const EventPump& pump) {
  return exclude && exclude->enabled() && exclude->IsExcluded(candidate, pump);
}

// Accepted addresses on their way to a sink, off the UI thread. They wait in groups, so that
// the sink can start loading what a whole group is compared with before it answers for the
// first, and the cache misses of its duplicate test overlap. Each one is still handed over in
// order, and only while no stop is requested.
class Group {
 public:
  Group(AddressSink& sink, const StopToken& stop) : sink_(sink), stop_(stop) {}

  // False when a stop request ended the hand-over.
  bool Add(std::string_view address) {
    waiting_[count_++] = address;
    return count_ < kSize || HandOver();
  }

  // Hands over every waiting address; false when a stop request ended the hand-over.
  bool HandOver() {
    // Emptied first: when the sink throws, what it did not take is dropped, not retried.
    const size_t count = std::exchange(count_, 0);
    if (count > 1) sink_.Prefetch(std::span<const std::string_view>(waiting_, count));
    for (size_t i = 0; i < count; ++i) {
      if (stop_.Requested()) return false;
      if (!sink_.Contains(waiting_[i])) sink_.Append(waiting_[i]);
    }
    sink_.GroupEnds();
    return true;
  }

 private:
  static constexpr size_t kSize = 32;
  AddressSink& sink_;
  const StopToken stop_;
  std::string_view waiting_[kSize];
  size_t count_ = 0;
};

// On the UI thread: candidates are found and their syntax checked up to kAhead ahead of their
// turn, since neither reads anything a UI event can change, and the sink is told which valid ones
// come next, so that it loads what it compares them with while the earlier ones are handed over.
// Everything a UI event can change is still looked at in each candidate's turn, after the pump:
// the stop requests, the exclusion filter's switch and list, and what the sink holds. Returns as
// Extract does.
bool ExtractPumping(std::string_view text, const TldLists& tlds, AddressSink& sink,
                    const ExtractContext& context) {
  const EventPump& pump = context.pump;
  const StopToken stop = context.stop;
  const ExcludeFilter* exclude = context.exclude;
  constexpr size_t kAhead = 32;
  struct Found {
    std::string_view candidate;
    bool valid;
  };
  Found ahead[kAhead];
  std::string_view valid[kAhead];
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  size_t position = 0, start = 0, end = 0;
  bool exhausted = false;
  while (!exhausted) {
    size_t count = 0, validCount = 0;
    while (count < kAhead) {
      if (!NextCandidate(s, n, position, &start, &end, pump)) {
        exhausted = true;
        break;
      }
      const std::string_view candidate = text.substr(start, end - start);
      position = end;
      const bool isValid = tlds.IsValidCandidate(candidate, pump);
      ahead[count++] = {candidate, isValid};
      if (isValid) valid[validCount++] = candidate;
    }
    if (validCount > 1) sink.Prefetch(std::span<const std::string_view>(valid, validCount));
    for (size_t i = 0; i < count; ++i) {
      pump.Run();
      if (stop.Requested()) return false;
      const std::string_view candidate = ahead[i].candidate;
      if (!ahead[i].valid || IsExcluded(exclude, candidate, pump)) continue;
      if (!sink.Contains(candidate)) {
        sink.Append(candidate);
        pump.Run();
      }
    }
    sink.GroupEnds();
  }
  return true;
}

// Returns false when the extraction ended before the end of the text: on a stop request or an
// error.
bool Extract(std::string_view text, AddressSink& sink, const ExtractContext& context) {
  const bool pumping = context.pump.RunsHere();
  const TldLists& tlds = context.tlds ? *context.tlds : NoTldLists();
  if (pumping) {
    try {
      return ExtractPumping(text, tlds, sink, context);
    } catch (...) {
      // An error inside the loop ends the extraction; what was accepted before it stays.
      return false;
    }
  }
  // Off the pump's thread nothing can run between two candidates, so the pump is never called
  // per candidate and only the stop token is read.
  const StopToken stop = context.stop;
  const ExcludeFilter* exclude = context.exclude;
  Group group(sink, stop);
  try {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    size_t position = 0, start = 0, end = 0;
    while (NextCandidate(s, n, position, &start, &end, context.pump)) {
      const std::string_view candidate = text.substr(start, end - start);
      if (stop.Requested()) return false;
      position = end;
      if (!tlds.IsValidCandidate(candidate, context.pump)) continue;
      if (IsExcluded(exclude, candidate, context.pump)) continue;
      if (!group.Add(candidate)) return false;
    }
    return group.HandOver();
  } catch (...) {
    // An error inside the loop ends the extraction; what was accepted before it still reaches
    // the sink and stays.
    try {
      group.HandOver();
    } catch (...) {
      // The sink failed too: it keeps what it took.
    }
    return false;
  }
}

}  // namespace

namespace {

// Tells the sink that the text is done with; a failure there must not escape the extraction.
void EndText(AddressSink& sink, std::string_view text) {
  try {
    sink.TextEnds(text);
  } catch (...) {
    // The sink keeps what it took.
  }
}

}  // namespace

void ExtractEmails(std::string_view text, AddressSink& sink, const ExtractContext& context) {
  ExtractEmailsPiece(text, sink, context);
}

bool ExtractEmailsPiece(std::string_view text, AddressSink& sink, const ExtractContext& context) {
  const bool whole = Extract(text, sink, context);
  EndText(sink, text);
  return whole;
}

}  // namespace tessarine
