#include "read/BinaryReader.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <limits>
#include <utility>

#include "engine/Text.h"

namespace tessarine {

namespace {

// A run longer than this is handed out in pieces, cut after a blank where one is near, so that
// a file of nothing but printable bytes is never held whole.
constexpr size_t kMaxRunBytes = size_t(1) << 20;
constexpr size_t kCutSearch = 4096;
// How much text is joined into one hand-over.
constexpr size_t kBatchBytes = size_t(64) << 10;
// How much of a nested file is read between two stop checks.
constexpr size_t kSliceBytes = size_t(1) << 20;
// The shortest stretch of printable ASCII taken whole: shorter ones, most of what random bytes
// hold, cost less a byte at a time than looking for their end first.
constexpr size_t kStretchBytes = 16;
constexpr size_t kStretchAfterChars = 8;

enum class RunKind : uint8_t { Narrow, Le, Be };

struct Run {
  uint64_t start = 0;
  uint64_t end = 0;
  RunKind kind = RunKind::Narrow;
  size_t chars = 0;
  size_t ascii = 0;  // of the chars
  std::string text;
};

bool PrintableAscii(uint32_t c) {
  return (c >= 0x20 && c < 0x7F) || c == '\t';
}

// How many of the first bytes, up to kStretchBytes, are printable ASCII other than a tab: eight
// bytes compared at a time, as a stretch of random bytes is told short within its first few.
size_t PrintableBytesAhead(const unsigned char* bytes, size_t size) {
  static_assert(kStretchBytes % 8 == 0);
  constexpr uint64_t kOnes = 0x0101010101010101, kHighs = 0x8080808080808080;
  size_t k = 0;
  for (; std::endian::native == std::endian::little && k + 8 <= size && k < kStretchBytes; k += 8) {
    uint64_t word = 0;
    std::memcpy(&word, bytes + k, 8);
    // A byte below 0x20 or above 0x7E sets its high bit here; borrows and carries only reach
    // the bytes above one that does, so the lowest mark is the first such byte.
    const uint64_t marks =
        ((word - 0x20 * kOnes) & ~word & kHighs) | (((word + kOnes) | word) & kHighs);
    if (marks != 0) return k + static_cast<size_t>(std::countr_zero(marks)) / 8;
  }
  while (k < size && k < kStretchBytes && bytes[k] >= 0x20 && bytes[k] < 0x7F) ++k;
  return k;
}

bool PrintableWide(uint32_t unit) {
  return PrintableAscii(unit) || (unit >= 0xA0 && unit <= 0xFF);
}

}  // namespace

struct PrintableRuns::State {
  uint64_t offset = 0;  // of the next byte fed
  // 8-bit runs: the run being built, and the bytes of a UTF-8 sequence not yet whole.
  Run narrow;
  char sequence[4] = {};
  size_t sequenceHave = 0, sequenceNeed = 0;
  uint64_t sequenceStart = 0;
  // UTF-16 runs by byte order and by the alignment of their units.
  Run wide[2][2];  // [little-endian 0, big-endian 1][offset parity]
  bool havePrevious = false;
  unsigned char previous = 0;
  std::vector<Run> done;  // complete runs not yet handed out
  size_t shortUntil = 0;  // in the bytes being fed: after a stretch found too short
  std::string batch;

  State() {
    wide[0][0].kind = wide[0][1].kind = RunKind::Le;
    wide[1][0].kind = wide[1][1].kind = RunKind::Be;
  }

  bool Idle() const {
    return narrow.chars == 0 && sequenceNeed == 0 && wide[0][0].chars == 0 &&
           wide[0][1].chars == 0 && wide[1][0].chars == 0 && wide[1][1].chars == 0;
  }

  [[gnu::always_inline]] void Close(Run& run) {
    // Most bytes of a binary end no run at all: nothing to clear.
    if (run.chars == 0) return;
    if (run.chars >= kMinRunChars) {
      Run& complete = done.emplace_back();
      complete.start = run.start;
      complete.end = run.end;
      complete.kind = run.kind;
      complete.chars = run.chars;
      complete.ascii = run.ascii;
      complete.text = std::move(run.text);
    }
    run.chars = 0;
    run.ascii = 0;
    run.text.clear();
  }

  // A run grown too long: its text up to a blank near the end goes out as a run of its own.
  void CutIfLong(Run& run) {
    if (run.text.size() >= kMaxRunBytes) [[unlikely]]
      Cut(run);
  }

  [[gnu::noinline]] void Cut(Run& run) {
    size_t cut = run.text.find_last_of(" \t", run.text.size() - 1);
    if (cut == std::string::npos || run.text.size() - cut > kCutSearch) cut = run.text.size() - 1;
    Run piece;
    piece.start = run.start;
    piece.end = run.end;
    piece.kind = run.kind;
    piece.chars = piece.ascii = kMinRunChars;
    piece.text = run.text.substr(0, cut + 1);
    done.push_back(std::move(piece));
    run.text.erase(0, cut + 1);
    run.start = run.end;
    run.chars = run.ascii = run.text.empty() ? 0 : kMinRunChars;
  }

  void NarrowChar(const char* bytes, size_t size, uint64_t at) {
    if (narrow.chars == 0) {
      narrow.start = at;
      narrow.text.clear();
    }
    narrow.text.append(bytes, size);
    narrow.end = at + size;
    ++narrow.chars;
    if (size == 1) ++narrow.ascii;
    CutIfLong(narrow);
  }

  // Printable ASCII bytes from `at` on, with no UTF-8 sequence pending: as NarrowByte takes them
  // one by one, cut at the same bytes when the run grows too long.
  void NarrowAscii(const unsigned char* bytes, size_t size, uint64_t at) {
    for (size_t k = 0; k < size;) {
      if (narrow.chars == 0) {
        narrow.start = at + k;
        narrow.text.clear();
      }
      const size_t room =
          narrow.text.size() < kMaxRunBytes ? kMaxRunBytes - narrow.text.size() : size_t(1);
      const size_t take = std::min(size - k, room);
      narrow.text.append(reinterpret_cast<const char*>(bytes + k), take);
      k += take;
      narrow.end = at + k;
      narrow.chars += take;
      narrow.ascii += take;
      CutIfLong(narrow);
    }
  }

  void NarrowByte(unsigned char c, uint64_t at) {
    if (sequenceNeed > 0) {
      if ((c & 0xC0) == 0x80) {
        sequence[sequenceHave++] = static_cast<char>(c);
        if (sequenceHave == sequenceNeed) {
          const std::string_view whole(sequence, sequenceHave);
          sequenceNeed = 0;
          if (IsValidUtf8(whole)) {
            NarrowChar(sequence, sequenceHave, sequenceStart);
          } else {
            Close(narrow);
          }
        }
        return;
      }
      // The sequence broke off: the run ends before it, and this byte starts afresh.
      sequenceNeed = 0;
      Close(narrow);
    }
    if (PrintableAscii(c)) {
      // The common case, without the general path's copy.
      if (narrow.chars == 0) {
        narrow.start = at;
        narrow.text.clear();
      }
      narrow.text.push_back(static_cast<char>(c));
      narrow.end = at + 1;
      ++narrow.chars;
      ++narrow.ascii;
      CutIfLong(narrow);
    } else if (c >= 0xC2 && c <= 0xF4) {
      sequence[0] = static_cast<char>(c);
      sequenceHave = 1;
      sequenceNeed = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
      sequenceStart = at;
    } else {
      Close(narrow);
    }
  }

  void WideUnit(Run& run, uint32_t unit, uint64_t at) {
    if (!PrintableWide(unit)) {
      Close(run);
      return;
    }
    if (run.chars == 0) {
      run.start = at;
      run.text.clear();
    }
    AppendUtf8(run.text, unit);
    run.end = at + 2;
    ++run.chars;
    if (unit < 0x80) ++run.ascii;
    CutIfLong(run);
  }

  // A stretch of printable ASCII from p[i], most of a binary that holds text: every byte of it
  // extends the 8-bit run, and every pair of its bytes, no zero among them, ends the UTF-16 runs
  // of its alignment; taken whole instead of a byte at a time. It is looked for only once the
  // 8-bit run has a few characters, which random bytes seldom give, so that they pay nearly
  // nothing for it; its first byte then follows one of that run, no zero, so that no UTF-16 unit
  // straddles it. Gives the index after the stretch, or 0 when there is none as long as
  // kStretchBytes (and the shorter one is not looked at again).
  [[gnu::noinline]] size_t TakeStretch(const unsigned char* p, size_t n, size_t i) {
    if (i < shortUntil || sequenceNeed != 0 || !PrintableAscii(p[i]) || previous == 0) return 0;
    size_t j = i + PrintableBytesAhead(p + i, n - i);
    if (j - i < kStretchBytes) {
      shortUntil = j + 1;
      return 0;
    }
    while (j < n && PrintableAscii(p[j])) ++j;
    NarrowAscii(p + i, j - i, offset + i);
    // The pairs of bytes before it, no zero among them, have closed these already; closed again
    // here so that the stretch never depends on how it was come to.
    for (auto& order : wide) {
      for (Run& run : order) Close(run);
    }
    previous = p[j - 1];
    havePrevious = true;
    return j;
  }

  void Feed(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t n = bytes.size();
    shortUntil = 0;
    for (size_t i = 0; i < n; ++i) {
      const unsigned char c = p[i];
      const uint64_t at = offset + i;
      // Zeros between runs are most of many binary files (and all of a sparse one): nothing to
      // do for them, so they are stepped over a word at a time.
      if (c == 0 && previous == 0 && havePrevious && Idle()) {
        size_t j = i + 1;
        for (uint64_t word = 0; j + 8 <= n; j += 8) {
          std::memcpy(&word, p + j, 8);
          if (word != 0) break;
        }
        while (j < n && p[j] == 0) ++j;
        i = j - 1;
        continue;
      }
      if (narrow.chars >= kStretchAfterChars) [[unlikely]] {
        if (const size_t end = TakeStretch(p, n, i)) {
          i = end - 1;
          continue;
        }
      }
      NarrowByte(c, at);
      if (havePrevious) {
        const uint64_t unitAt = at - 1;
        const size_t parity = unitAt & 1;
        if (c == 0 || previous == 0) {
          WideUnit(wide[0][parity], uint32_t(previous) | uint32_t(c) << 8, unitAt);
          WideUnit(wide[1][parity], uint32_t(previous) << 8 | uint32_t(c), unitAt);
        } else {
          // Two bytes that are not zero make a unit above U+00FF in either order, which ends
          // the runs of this alignment: most pairs of a binary that is not UTF-16 text.
          Close(wide[0][parity]);
          Close(wide[1][parity]);
        }
      }
      previous = c;
      havePrevious = true;
    }
    offset += n;
  }

  void CloseAll() {
    sequenceNeed = 0;
    Close(narrow);
    for (auto& order : wide) {
      for (Run& run : order) Close(run);
    }
  }

  // Hands out, in order, the complete runs that no open run can still overlap or precede.
  bool Emit(const PrintableRuns::Emit& emit, bool all) {
    uint64_t openFrom = std::numeric_limits<uint64_t>::max();
    if (!all) {
      if (narrow.chars > 0) openFrom = std::min(openFrom, narrow.start);
      if (sequenceNeed > 0)
        openFrom = std::min(openFrom, narrow.chars > 0 ? narrow.start : sequenceStart);
      for (const auto& order : wide) {
        for (const Run& run : order) {
          if (run.chars > 0) openFrom = std::min(openFrom, run.start);
        }
      }
    }
    std::sort(done.begin(), done.end(), [](const Run& a, const Run& b) {
      return a.start != b.start ? a.start < b.start : a.kind < b.kind;
    });
    // A complete run that reaches past the cut waits, and so does every run it overlaps: twins
    // are always judged together.
    for (bool moved = true; moved && !all;) {
      moved = false;
      for (const Run& run : done) {
        if (run.start < openFrom && run.end > openFrom) {
          openFrom = run.start;
          moved = true;
        }
      }
    }
    // The same UTF-16 text seen in the other byte order one byte off: the longer one stands.
    // A run that ends before every open run overlaps only complete ones.
    auto shadowed = [&](size_t i) {
      const Run& run = done[i];
      if (run.kind == RunKind::Narrow) return false;
      auto beats = [&](const Run& other) {
        if (other.kind == RunKind::Narrow || other.kind == run.kind || other.start >= run.end ||
            run.start >= other.end) {
          return false;
        }
        // The twin read one byte off takes a stray byte beside the text for a character, or
        // loses one at its end: the one with more ASCII characters is the text.
        if (other.ascii != run.ascii) return other.ascii > run.ascii;
        if (other.chars != run.chars) return other.chars > run.chars;
        return other.kind == RunKind::Le;
      };
      // Runs of one kind never overlap each other, so a twin is among the few runs that start
      // just before this one or inside it.
      for (size_t j = i + 1; j < done.size() && done[j].start < run.end; ++j) {
        if (beats(done[j])) return true;
      }
      for (size_t j = i, back = 0; j-- > 0 && back < 8; ++back) {
        if (beats(done[j])) return true;
      }
      return false;
    };
    size_t out = 0;
    std::vector<bool> keep(done.size(), false);
    for (size_t i = 0; i < done.size(); ++i) {
      const Run& run = done[i];
      if (run.end > openFrom) {
        keep[i] = true;
        continue;
      }
      if (shadowed(i)) continue;
      if (!batch.empty()) batch += '\n';
      batch += run.text;
      ++out;
      if (batch.size() >= kBatchBytes) {
        if (!emit(batch)) return false;
        batch.clear();
      }
    }
    // The runs kept move to the front: the list keeps its room for the next piece's runs,
    // which in random bytes are tens of thousands.
    size_t kept = 0;
    for (size_t i = 0; i < done.size(); ++i) {
      if (keep[i]) {
        if (kept != i) done[kept] = std::move(done[i]);
        ++kept;
      }
    }
    done.erase(done.begin() + static_cast<std::ptrdiff_t>(kept), done.end());
    if (!batch.empty() && (all || out > 0)) {
      if (!emit(batch)) return false;
      batch.clear();
    }
    return true;
  }
};

PrintableRuns::PrintableRuns() : state_(std::make_unique<State>()) {}
PrintableRuns::~PrintableRuns() = default;

bool PrintableRuns::Feed(std::string_view bytes, const Emit& emit) {
  state_->Feed(bytes);
  return state_->Emit(emit, false);
}

bool PrintableRuns::Finish(const Emit& emit) {
  state_->CloseAll();
  return state_->Emit(emit, true);
}

namespace {

class BinaryReader : public Reader {
 public:
  void Read(std::string_view bytes, ReaderOutput& out) const override {
    PrintableRuns runs;
    const PrintableRuns::Emit emit = [&out](std::string_view text) {
      out.Text(text);
      return true;
    };
    for (size_t at = 0; at < bytes.size(); at += kSliceBytes) {
      if (out.Stopped() || !runs.Feed(bytes.substr(at, kSliceBytes), emit)) return;
    }
    if (!out.Stopped()) runs.Finish(emit);
  }
};

}  // namespace

std::unique_ptr<Reader> MakeBinaryReader() {
  return std::make_unique<BinaryReader>();
}

}  // namespace tessarine
