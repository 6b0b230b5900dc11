#include "engine/Validation.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>

#include "engine/Regex.h"
#include "engine/Text.h"
#include "engine/TextFile.h"

namespace tessarine {

const std::string_view StrictAddressPattern =
    R"RX(^((?>[a-zA-Z\d!#$%&'*+\-/=?^_`{|}~]+\x20*|"((?=[\x01-\x7f])[^"\\]|\\[\x01-\x7f])*"\x20*)*(?<angle><))?((?!\.)(?>\.?[a-zA-Z\d!#$%&'*+\-/=?^_`{|}~]+)+|"((?=[\x01-\x7f])[^"\\]|\\[\x01-\x7f])*")@(((?!-)[a-zA-Z\d\-]+(?<!-)\.)+[a-zA-Z]{2,}|\[(((?(?<!\[)\.)(25[0-5]|2[0-4]\d|[01]?\d?\d)){4}|[a-zA-Z\d\-]*[a-zA-Z\d]:((?=[\x01-\x7f])[^\\\[\]]|\\[\x01-\x7f])+)\])(?(angle)>)$)RX";

namespace {

// The plain endings, looked up once per candidate: open addressing over short strings with a
// cheap hash, since the lists hold a few thousand entries of a few letters each.
class LabelSet {
 public:
  bool empty() const { return count_ == 0; }

  void Insert(std::string_view label) {
    if (label.empty() || Contains(label)) return;
    if ((count_ + 1) * 2 > slots_.size()) Rehash(std::max<size_t>(16, 2 * slots_.size()));
    Place(std::string(label));
    ++count_;
  }

  bool Contains(std::string_view label) const {
    if (count_ == 0) return false;
    const size_t mask = slots_.size() - 1;
    for (size_t i = Hash(label) & mask;; i = (i + 1) & mask) {
      const std::string& slot = slots_[i];
      if (slot.empty()) return false;
      if (slot == label) return true;
    }
  }

 private:
  static size_t Hash(std::string_view s) {
    uint64_t h = 0xcbf29ce484222325ULL;  // FNV-1a
    for (const char c : s) h = (h ^ static_cast<unsigned char>(c)) * 0x100000001b3ULL;
    return static_cast<size_t>(h ^ (h >> 29));
  }

  void Place(std::string label) {
    const size_t mask = slots_.size() - 1;
    size_t i = Hash(label) & mask;
    while (!slots_[i].empty()) i = (i + 1) & mask;
    slots_[i] = std::move(label);
  }

  void Rehash(size_t size) {
    std::vector<std::string> old = std::exchange(slots_, std::vector<std::string>(size));
    for (auto& label : old) {
      if (!label.empty()) Place(std::move(label));
    }
  }

  std::vector<std::string> slots_;  // a power of two, at most half used; "" marks a free slot
  size_t count_ = 0;
};

}  // namespace

// Both lists folded into one test. The answer of the lists is "some entry matches", so the
// order of the entries does not change it. An entry that is plain text (letters, digits, "-"),
// optionally behind the inline caseless option "(?i)", can only match the address's last label
// exactly, so those go into hash sets; every other entry is compiled once as "\." e "$".
class TldIndex {
 public:
  void Add(const std::string& rawEntry) {
    const std::string_view entry = Trim(rawEntry);
    if (entry.empty()) return;
    if (IsPlain(entry)) {
      if (entry.size() == 2) {
        pairs_[Byte(entry[0])][Byte(entry[1])] = true;
      } else {
        exact_.Insert(entry);
      }
    } else if (entry.size() > 4 && entry.substr(0, 4) == "(?i)" && IsPlain(entry.substr(4))) {
      const std::string folded = AsciiLower(entry.substr(4));
      if (folded.size() == 2) {
        for (char first : {folded[0], Upper(folded[0])}) {
          for (char second : {folded[1], Upper(folded[1])})
            pairs_[Byte(first)][Byte(second)] = true;
        }
      } else {
        caseless_.Insert(folded);
      }
    } else {
      CompiledRegex regex = CompiledRegex::Compile("\\." + std::string(entry) + "$");
      if (regex.valid()) patterns_.push_back(std::move(regex));
    }
  }

  // The address passed the strict syntax, so it is ASCII; "$" also matches before one final
  // line break, which the strict syntax lets through as well.
  bool Matches(std::string_view address, const EventPump& pump) const {
    if (MatchesLastLabel(address)) return true;
    const std::string_view trimmed = WithoutFinalLineBreak(address);
    if (trimmed.size() != address.size() && MatchesLastLabel(trimmed)) return true;
    return MatchesPattern(address, pump);
  }

  // Matches for an address that ends in no line break, whose last label is already known.
  bool MatchesEnding(std::string_view address, std::string_view lastLabel,
                     const EventPump& pump) const {
    return MatchesLabel(lastLabel) || MatchesPattern(address, pump);
  }

 private:
  static bool IsPlain(std::string_view s) {
    for (char c : s) {
      if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
            c == '-')) {
        return false;
      }
    }
    return !s.empty();
  }

  static std::string_view WithoutFinalLineBreak(std::string_view s) {
    for (std::string_view end :
         {"\r\n", "\n", "\r", "\x0b", "\x0c", "\xc2\x85", "\xe2\x80\xa8", "\xe2\x80\xa9"}) {
      if (s.size() >= end.size() && s.substr(s.size() - end.size()) == end) {
        return s.substr(0, s.size() - end.size());
      }
    }
    return s;
  }

  // The window runs its events before each pattern, as it does before each exclusion entry: an
  // entry that backtracks may take a good part of a second before its search gives up.
  bool MatchesPattern(std::string_view address, const EventPump& pump) const {
    for (const auto& pattern : patterns_) {
      pump.Run();
      if (pattern.Matches(address)) return true;
    }
    return false;
  }

  bool MatchesLastLabel(std::string_view s) const {
    const size_t dot = s.rfind('.');
    return dot != std::string_view::npos && MatchesLabel(s.substr(dot + 1));
  }

  bool MatchesLabel(std::string_view label) const {
    if (label.empty()) return false;
    // Country codes, the most common endings, are looked up in a table of letter pairs.
    if (label.size() == 2)
      return Byte(label[0]) < 128 && Byte(label[1]) < 128 && pairs_[Byte(label[0])][Byte(label[1])];
    if (exact_.Contains(label)) return true;
    if (caseless_.empty()) return false;
    // Top-level domains are short; a longer label is folded on the heap, and can only miss.
    char folded[64];
    if (label.size() > sizeof folded) return caseless_.Contains(AsciiLower(label));
    for (size_t i = 0; i < label.size(); ++i) {
      const char c = label[i];
      folded[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c | 0x20) : c;
    }
    return caseless_.Contains(std::string_view(folded, label.size()));
  }

  static unsigned char Byte(char c) { return static_cast<unsigned char>(c); }
  static char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

  bool pairs_[128][128] = {};  // plain two-character entries, each case variant of caseless ones
  LabelSet exact_;             // other plain entries, case-sensitive
  LabelSet caseless_;          // other "(?i)" entries, in small letters
  std::vector<CompiledRegex> patterns_;
};

namespace {

const CompiledRegex& StrictRegex() {
  static const CompiledRegex regex = CompiledRegex::Compile(StrictAddressPattern);
  return regex;
}

// What each byte may be in the domain of an address: a letter, a digit or "-" inside a label,
// or the "." between two labels; any other byte fails the strict syntax there.
enum DomainByte : uint8_t { kOther, kLetter, kDigitOrHyphen, kDot };

struct DomainTable {
  DomainByte of[256] = {};
  DomainTable() {
    for (int c = 'a'; c <= 'z'; ++c) of[c] = of[c - 'a' + 'A'] = kLetter;
    for (int c = '0'; c <= '9'; ++c) of[c] = kDigitOrHyphen;
    of[static_cast<unsigned char>('-')] = kDigitOrHyphen;
    of[static_cast<unsigned char>('.')] = kDot;
  }
};
const DomainTable kDomain;

}  // namespace

TldLists::TldLists(std::vector<std::string> generic, std::vector<std::string> country)
    : generic_(std::move(generic)), country_(std::move(country)) {
  auto index = std::make_unique<TldIndex>();
  for (const auto& entry : generic_) index->Add(entry);
  for (const auto& entry : country_) index->Add(entry);
  index_ = std::move(index);
}

TldLists::~TldLists() = default;

std::shared_ptr<const TldLists> TldLists::Build(std::vector<std::string> generic,
                                                std::vector<std::string> country) {
  return std::make_shared<const TldLists>(std::move(generic), std::move(country));
}

bool TldLists::Matches(std::string_view address, const EventPump& pump) const {
  return index_->Matches(address, pump);
}

bool IsValidEmail(std::string_view address, const TldLists& lists) {
  if (!StrictRegex().Matches(address)) return false;
  return lists.Matches(address);
}

bool TldLists::IsValidCandidate(std::string_view a, const EventPump& pump) const {
  const auto* p = reinterpret_cast<const unsigned char*>(a.data());
  const size_t n = a.size();
  // Local part: a dot-atom of ASCII, so no "." at either end and never two in a row.
  size_t at = 0;
  for (; at < n && p[at] != '@'; ++at) {
    if (p[at] >= 0x80) return false;
    if (p[at] == '.' && at + 1 < n && p[at + 1] == '.') return false;
  }
  if (at == 0 || at == n || p[0] == '.' || p[at - 1] == '.') return false;
  // Domain, in one pass: labels of letters, digits and "-" without "-" at either end, joined by
  // single dots, the last one of two or more letters.
  size_t labelStart = at + 1;
  bool lettersOnly = true;  // so far in the current label
  bool dotted = false;
  for (size_t i = at + 1; i < n; ++i) {
    switch (kDomain.of[p[i]]) {
      case kLetter:
        break;
      case kDigitOrHyphen:
        lettersOnly = false;
        break;
      case kDot:
        if (i == labelStart || p[labelStart] == '-' || p[i - 1] == '-') return false;
        labelStart = i + 1;
        lettersOnly = true;
        dotted = true;
        break;
      case kOther:
        return false;
    }
  }
  if (!dotted || !lettersOnly || n - labelStart < 2) return false;
  // A candidate never ends in a line break, so only its last label and the patterns count.
  return index_->MatchesEnding(a, a.substr(labelStart), pump);
}

Status LoadTldLists(const std::string& dir, std::shared_ptr<const TldLists>& lists,
                    const EventPump& pump) {
  std::vector<std::string> read[2];
  const char* names[2] = {"GTLD.db", "CTLD.db"};
  for (int k = 0; k < 2; ++k) {
    const std::string path = dir + names[k];
    if (!FileExists(path)) continue;
    TextFileLines file = ReadTextFileLines(path, pump);
    if (!file.ok()) {
      lists = TldLists::Build(std::move(read[0]), std::move(read[1]));
      return file.status();
    }
    read[k] = std::move(file).value();
  }
  lists = TldLists::Build(std::move(read[0]), std::move(read[1]));
  return {};
}

}  // namespace tessarine
