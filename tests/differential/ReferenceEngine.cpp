/*
 * Pulls e-mail addresses out of text or a file in stages, each narrowing what the one before let
 * through. A file is decoded to UTF-8 lines and rejoined, then a loose pattern finds candidates in
 * the text. Each candidate must pass a strict syntax and end in a listed top-level domain, must
 * not be hit by an exclusion entry, and must be new to the sink. The sink is what carries over
 * from one call to the next, so scanning several files into one sink also removes duplicates
 * between them. Pattern errors of any kind count as "no match".
 */
#include "tests/differential/ReferenceEngine.h"

// Must precede pcre2.h: it maps the generic pcre2_ names to the 8-bit library, so patterns and
// subjects are plain bytes and match offsets are byte offsets.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "engine/Collation.h"

namespace tessarine::reference {

namespace {

// Written out here rather than taken from the product, so that a slip in the product's copy
// shows up as a disagreement.
constexpr std::string_view kCandidatePattern =
    R"RX([_a-zA-Z\d\-\.]+@[_a-zA-Z\d\-]+(\.[_a-zA-Z\d\-]+)+)RX";
constexpr std::string_view kStrictAddressPattern =
    R"RX(^((?>[a-zA-Z\d!#$%&'*+\-/=?^_`{|}~]+\x20*|"((?=[\x01-\x7f])[^"\\]|\\[\x01-\x7f])*"\x20*)*(?<angle><))?((?!\.)(?>\.?[a-zA-Z\d!#$%&'*+\-/=?^_`{|}~]+)+|"((?=[\x01-\x7f])[^"\\]|\\[\x01-\x7f])*")@(((?!-)[a-zA-Z\d\-]+(?<!-)\.)+[a-zA-Z]{2,}|\[(((?(?<!\[)\.)(25[0-5]|2[0-4]\d|[01]?\d?\d)){4}|[a-zA-Z\d\-]*[a-zA-Z\d]:((?=[\x01-\x7f])[^\\\[\]]|\\[\x01-\x7f])+)\])(?(angle)>)$)RX";
// The lengths catch a character lost or added while editing the patterns; a change that keeps the
// length passes unnoticed.
static_assert(kCandidatePattern.size() == 50);
static_assert(kStrictAddressPattern.size() == 365);

constexpr char32_t kReplacement = 0xFFFD;

// Decodes the well-formed UTF-8 sequence at s[i] (Unicode's table of well-formed byte
// sequences); gives its length, or 0 when the bytes there are ill-formed.
size_t DecodeAt(std::string_view s, size_t i, char32_t* out) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char b = byte(i);
  if (b < 0x80) {
    *out = b;
    return 1;
  }
  size_t len;
  // Bounds for the second byte, narrowed for four lead bytes: E0 and F0 would otherwise admit
  // overlong forms, ED the surrogates, F4 values above U+10FFFF. Leads C0 and C1 are left out
  // below because they could only start overlong forms.
  unsigned char lo = 0x80, hi = 0xBF;
  if (b >= 0xC2 && b <= 0xDF) {
    len = 2;
  } else if (b >= 0xE0 && b <= 0xEF) {
    len = 3;
    if (b == 0xE0) lo = 0xA0;
    if (b == 0xED) hi = 0x9F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    len = 4;
    if (b == 0xF0) lo = 0x90;
    if (b == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text is ill-formed, and the check keeps the loop from
  // reading past the end.
  if (i + len > s.size()) return 0;
  // Keeps the payload bits of the lead byte: 5, 4 or 3 for lengths 2, 3 and 4. E2 82 AC gives 2,
  // then 0x82, then 0x20AC.
  char32_t c = b & (0xFF >> (len + 1));
  for (size_t k = 1; k < len; ++k) {
    const unsigned char t = byte(i + k);
    if (k == 1 ? (t < lo || t > hi) : (t < 0x80 || t > 0xBF)) return 0;
    c = (c << 6) | (t & 0x3F);
  }
  *out = c;
  return len;
}

// Expects a scalar value: surrogates are not checked here, so callers replace them with U+FFFD
// beforehand.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Code points of UTF-8 text, an ill-formed byte giving U+FFFD.
std::u32string CodePoints(std::string_view s) {
  std::u32string out;
  for (size_t i = 0; i < s.size();) {
    char32_t c = kReplacement;
    const size_t len = DecodeAt(s, i, &c);
    out += len ? c : kReplacement;
    // Steps one byte past a failure, so a broken sequence can give several U+FFFD: E2 82 followed
    // by "a" yields two of them and then "a".
    i += len ? len : 1;
  }
  return out;
}

bool IsValidUtf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    char32_t c;
    const size_t len = DecodeAt(s, i, &c);
    if (!len) return false;
    i += len;
  }
  return true;
}

// Strips control characters as well as spaces. The unsigned casts matter where char is signed:
// bytes from 0x80 up would be negative there and be trimmed as blanks.
std::string TrimBlanks(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= 0x20) s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= 0x20) s.remove_suffix(1);
  return std::string(s);
}

struct CodeDeleter {
  void operator()(pcre2_code* p) const { pcre2_code_free(p); }
};
struct CompileContextDeleter {
  void operator()(pcre2_compile_context* p) const { pcre2_compile_context_free(p); }
};
struct MatchDataDeleter {
  void operator()(pcre2_match_data* p) const { pcre2_match_data_free(p); }
};

// One compiled pattern with everything a search needs, made for one call and freed after it.
// Searches run with no match context, so under every one of the library's default limits: the
// oracle judges as the plain algorithm does wherever that finishes, whatever bounds the product
// sets for itself.
class Regex {
 public:
  Regex(std::string_view pattern, uint32_t options) {
    std::unique_ptr<pcre2_compile_context, CompileContextDeleter> compile(
        pcre2_compile_context_create(nullptr));
    // Decides what $ and "." treat as a line break: CR, LF, CR LF and the Unicode breaks all
    // count. The setting is stored in the compiled code, so the context may be freed when the
    // constructor ends.
    pcre2_set_newline(compile.get(), PCRE2_NEWLINE_ANY);
    int error = 0;
    PCRE2_SIZE offset = 0;
    code_.reset(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), options,
                              &error, &offset, compile.get()));
    // An invalid pattern leaves both pointers null, which Search reports as no match.
    if (!code_) return;
    // Sized for the pattern's own capture groups. Search writes its result here despite being
    // const, so one Regex must not be searched by two threads at once.
    data_.reset(pcre2_match_data_create_from_pattern(code_.get(), nullptr));
  }

  // The first non-empty match at or after offset; false for no match and for any error.
  // checkedBefore: the subject is known to be well-formed UTF-8, as an earlier search of it
  // found; the engine would otherwise check the rest of it again on every call.
  bool Search(std::string_view subject, size_t offset, size_t* start, size_t* end,
              bool checkedBefore = false) const {
    if (!code_) return false;
    // PCRE2_NOTEMPTY makes a pattern such as "x*" fail on "abc" instead of matching the empty
    // string at its start; without it such an exclusion entry would hit every address.
    const int rc = pcre2_match(
        code_.get(), reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), offset,
        PCRE2_NOTEMPTY | (checkedBefore ? PCRE2_NO_UTF_CHECK : 0), data_.get(), nullptr);
    if (rc < 0) return false;
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data_.get());
    *start = ovector[0];
    *end = ovector[1];
    return true;
  }

 private:
  std::unique_ptr<pcre2_code, CodeDeleter> code_;
  std::unique_ptr<pcre2_match_data, MatchDataDeleter> data_;
};

// Folds ASCII letters alone and ignores the locale; other bytes, those of multi-byte UTF-8
// characters included, stay as they are.
char AsciiUpper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}
char32_t AsciiUpper(char32_t c) {
  return (c >= 'a' && c <= 'z') ? c - 32 : c;
}

struct MaskElement {
  enum Kind { Star, AnyOne, Literal, Set };
  explicit MaskElement(Kind k) : kind(k) {}
  Kind kind;
  char32_t literal = 0;                                // Literal, in capitals
  bool negate = false;                                 // Set
  std::vector<std::pair<char32_t, char32_t>> members;  // Set, in capitals, first..last
};

// Gives nothing for an unclosed or empty set, a misplaced "-" in a set, or more than 30 stars once
// runs are merged. An empty mask is valid and has no elements, so it matches just the empty text.
std::optional<std::vector<MaskElement>> ParseMask(const std::u32string& mask) {
  constexpr int kMaxAfterStar = 30;
  std::vector<MaskElement> elements;
  bool starPending = false;  // a "*" stands before the next element, "?" in between ignored
  int afterStar = 0;
  // Writes the pending star before the element that follows it, so a run such as "**" or "*?*"
  // becomes one Star and counts once towards the limit.
  const auto add = [&](MaskElement element) {
    if (starPending) {
      elements.emplace_back(MaskElement::Star);
      ++afterStar;
      starPending = false;
    }
    elements.push_back(std::move(element));
  };
  size_t i = 0;
  while (i < mask.size()) {
    const char32_t c = mask[i++];
    if (c == '*') {
      starPending = true;
    } else if (c == '?') {
      // A "?" after a star adds nothing, so "a*?b" matches "ab"; in "a?*b" the "?" comes first and
      // still requires a character.
      if (!starPending) elements.emplace_back(MaskElement::AnyOne);
    } else if (c == '[') {
      MaskElement set(MaskElement::Set);
      if (i < mask.size() && mask[i] == '!') {
        set.negate = true;
        ++i;
      }
      std::optional<char32_t> lastSingle;
      bool closed = false;
      while (i < mask.size()) {
        const char32_t m = mask[i++];
        if (m == ']') {
          closed = true;
          break;
        }
        if (m == '-') {
          // A range needs a single character before the "-" and some character after it. That next
          // character is taken as the end even if it is "]", so "[a-]" stays unclosed and is
          // invalid.
          if (!lastSingle || i >= mask.size()) return std::nullopt;
          const char32_t to = AsciiUpper(mask[i++]);
          // The start is already a member on its own, so the reversed range "[z-a]" still matches
          // "z". lastSingle is kept, so in "[a-c-e]" both ranges start at A.
          if (*lastSingle <= to) set.members.emplace_back(*lastSingle, to);
        } else {
          lastSingle = AsciiUpper(m);
          set.members.emplace_back(*lastSingle, *lastSingle);
        }
      }
      if (!closed || set.members.empty()) return std::nullopt;
      add(std::move(set));
    } else {
      MaskElement literal(MaskElement::Literal);
      literal.literal = AsciiUpper(c);
      add(std::move(literal));
    }
  }
  if (starPending) {
    elements.emplace_back(MaskElement::Star);
    ++afterStar;
  }
  // Exactly 30 stars are still accepted; the 31st makes the mask invalid.
  if (afterStar > kMaxAfterStar) return std::nullopt;
  return elements;
}

// Capitals on both sides make the comparison ignore ASCII case. A Star gives false here because
// WildcardMatches handles it before calling.
bool TakesOne(const MaskElement& element, char32_t c) {
  c = AsciiUpper(c);
  switch (element.kind) {
    case MaskElement::AnyOne:
      return true;
    case MaskElement::Literal:
      return element.literal == c;
    case MaskElement::Set: {
      const bool member = std::any_of(element.members.begin(), element.members.end(),
                                      [c](const auto& r) { return r.first <= c && c <= r.second; });
      return member != element.negate;
    }
    case MaskElement::Star:
      break;
  }
  return false;
}

void AppendUtf16Text(std::string_view bytes, bool bigEndian, std::string* out) {
  // The division drops an odd last byte.
  const size_t units = bytes.size() / 2;
  const auto unit = [&](size_t k) -> char32_t {
    const auto b0 = static_cast<unsigned char>(bytes[2 * k]);
    const auto b1 = static_cast<unsigned char>(bytes[2 * k + 1]);
    return bigEndian ? (b0 << 8 | b1) : (b1 << 8 | b0);
  };
  for (size_t k = 0; k < units; ++k) {
    char32_t c = unit(k);
    // Joins a high and a low surrogate into one code point and skips the second unit: D83D DE00
    // gives 0x10000 + 0xF400 + 0x200 = 0x1F600. A surrogate without its partner falls to the next
    // branch.
    if (c >= 0xD800 && c <= 0xDBFF && k + 1 < units && unit(k + 1) >= 0xDC00 &&
        unit(k + 1) <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (unit(k + 1) - 0xDC00);
      ++k;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = kReplacement;
    }
    AppendUtf8(*out, c);
  }
}

}  // namespace

// The result is well-formed whatever the input, which keeps PCRE2's UTF check from turning a
// search of it into an error.
std::string DecodeUtf8Lossy(std::string_view bytes) {
  std::string out;
  for (char32_t c : CodePoints(bytes)) AppendUtf8(out, c);
  return out;
}

bool RegexMatches(std::string_view input, std::string_view pattern) {
  if (pattern.empty()) return false;
  const Regex regex(pattern, PCRE2_UTF);
  size_t start = 0, end = 0;
  return regex.Search(input, 0, &start, &end);
}

// With both lists empty no address is valid, since one entry has to match the end.
bool IsValidEmail(std::string_view address, const std::vector<std::string>& generic,
                  const std::vector<std::string>& country) {
  if (!RegexMatches(address, kStrictAddressPattern)) return false;
  for (const auto* list : {&generic, &country}) {
    const size_t n = list->size();
    for (size_t i = 0; i < n; ++i) {
      const std::string entry = TrimBlanks((*list)[i]);
      if (!entry.empty() && RegexMatches(address, "\\." + entry + "$")) return true;
    }
  }
  return false;
}

std::optional<bool> WildcardMatches(std::string_view text, std::string_view mask) {
  const auto elements = ParseMask(CodePoints(mask));
  if (!elements) return std::nullopt;
  const std::u32string t = CodePoints(text);
  const size_t n = t.size();
  // next[k]: the elements after the current one match t[k..]; filled from the last element back.
  std::vector<char> next(n + 1, 0), current(n + 1, 0);
  // With no elements left, just the empty rest at position n matches.
  next[n] = 1;
  for (size_t e = elements->size(); e-- > 0;) {
    const MaskElement& element = (*elements)[e];
    // Runs from the end back because a Star reads current[k + 1] of the same row. For mask "a*"
    // and text "AB" the row starts as 0 0 1, the Star makes it 1 1 1, and the literal A makes it 1
    // 0 0, so next[0] reports a match.
    for (size_t k = n + 1; k-- > 0;) {
      if (element.kind == MaskElement::Star) {
        // The star either takes nothing, leaving t[k..] to the later elements, or takes t[k] and
        // goes on from k + 1.
        current[k] = next[k] || (k < n && current[k + 1]);
      } else {
        current[k] = k < n && TakesOne(element, t[k]) && next[k + 1];
      }
    }
    std::swap(next, current);
  }
  return next[0] != 0;
}

std::vector<std::string> BuildExcludeList(const std::vector<std::string>& lines) {
  std::vector<std::string> list;
  for (const auto& line : lines) {
    // The binary search relies on the list being sorted by this same comparison, and inserting at
    // its result keeps it so. Of lines that compare equal, the first spelling stays.
    const auto at = std::lower_bound(
        list.begin(), list.end(), line,
        [](const std::string& a, const std::string& b) { return CompareIgnoreCase(a, b) < 0; });
    if (at != list.end() && CompareIgnoreCase(*at, line) == 0) continue;
    list.insert(at, line);
  }
  return list;
}

bool IsExcluded(std::string_view address, const std::vector<std::string>& excludeList,
                bool enabled) {
  if (!enabled || excludeList.empty()) return false;
  for (const auto& entry : excludeList) {
    const std::optional<bool> mask = WildcardMatches(address, entry);
    if (mask && *mask) return true;
    if (RegexMatches(address, entry)) return true;
  }
  return false;
}

bool Sink::Contains(std::string_view address) const {
  for (const auto& line : lines_) {
    // Folding ASCII case keeps the byte count, so lines of different length cannot be equal.
    if (line.size() != address.size()) continue;
    bool equal = true;
    for (size_t i = 0; i < line.size() && equal; ++i) {
      equal = AsciiUpper(line[i]) == AsciiUpper(address[i]);
    }
    if (equal) return true;
  }
  return false;
}

void ExtractEmails(std::string_view text, Sink& sink, const Lists& lists) {
  const std::string subject = DecodeUtf8Lossy(text);
  const Regex candidates(kCandidatePattern, PCRE2_CASELESS | PCRE2_MULTILINE | PCRE2_UTF);
  size_t start = 0, end = 0;
  size_t offset = 0;
  bool checked = false;  // a search ran, so the subject is well-formed UTF-8
  while (candidates.Search(subject, offset, &start, &end, checked)) {
    checked = true;
    const std::string_view a = std::string_view(subject).substr(start, end - start);
    offset = end;
    if (!IsValidEmail(a, lists.generic, lists.country)) continue;
    if (IsExcluded(a, lists.exclude, lists.excludeEnabled)) continue;
    // The first spelling found is the one kept; a later one differing just in ASCII case is
    // dropped.
    if (!sink.Contains(a)) sink.Append(a);
  }
}

std::optional<std::vector<std::string>> ReadTextFileLines(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) return std::nullopt;
  const std::string_view b = bytes;
  std::string text;
  if (b.substr(0, 3) == "\xEF\xBB\xBF") {
    // After this signature the rest must be well-formed throughout, or the file yields no lines; a
    // file without a signature gets U+FFFD for its bad bytes instead.
    if (IsValidUtf8(b.substr(3))) text = b.substr(3);
  } else if (b.substr(0, 2) == "\xFF\xFE") {
    AppendUtf16Text(b.substr(2), false, &text);
  } else if (b.substr(0, 2) == "\xFE\xFF") {
    AppendUtf16Text(b.substr(2), true, &text);
  } else {
    text = DecodeUtf8Lossy(b);
  }
  // Ends the text at the first NUL, or keeps all of it if there is none. This has to follow
  // decoding, because ASCII text in UTF-16 has a zero byte in every unit.
  text = text.substr(0, text.find('\0'));
  std::vector<std::string> lines;
  std::string line;
  bool open = false;  // a line has started and has not ended yet
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(line);
      line.clear();
      open = false;
      // CR LF ends one line, not two; a lone CR or LF ends a line by itself.
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      line += c;
      open = true;
    }
  }
  // Adds a last line that has no break. Text ending in a break gets no extra empty line, so "a\n"
  // gives one line and "a\n\n" gives two.
  if (open) lines.push_back(line);
  return lines;
}

void ScanFileForEmails(const std::string& path, Sink& sink, const Lists& lists) {
  std::error_code ec;
  // The error_code overloads report failure as false instead of throwing, so a path that cannot be
  // examined is skipped quietly.
  if (!std::filesystem::exists(path, ec) || std::filesystem::is_directory(path, ec)) return;
  const auto lines = ReadTextFileLines(path);
  if (!lines) return;
  std::string text;
  // Gives every line the same ending, whatever the file used. Neither CR nor LF can be part of a
  // candidate, so no address is joined across two lines.
  for (const auto& line : *lines) text += line + "\r\n";
  ExtractEmails(text, sink, lists);
}

}  // namespace tessarine::reference
