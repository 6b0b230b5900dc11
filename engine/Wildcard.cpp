/*
 * Turns a wildcard mask into a list of elements and tests whole texts against it. Mask and text
 * are both decoded to code points and folded to capitals, so an element is compared with a
 * character rather than a byte. Malformed masks are refused while parsing, which leaves matching
 * nothing to report but yes or no. WildcardMatches chains the two steps and turns a refused mask
 * into an exception.
 */
#include "engine/Wildcard.h"

namespace tessarine {

namespace {

// Elements that may stand right after a "*" before a mask is rejected.
constexpr int kMaxElementsAfterStar = 30;

char32_t Upper(char32_t c) {
  return (c >= 'a' && c <= 'z') ? c - ('a' - 'A') : c;
}

// Code points of UTF-8 text; an ill-formed byte stands for itself so that nothing is skipped.
std::u32string CodePoints(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    const unsigned char b = static_cast<unsigned char>(s[i]);
    size_t len = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    // A sequence cut off by the end of the text falls back to single bytes; otherwise the loop
    // below would read past the end.
    if (i + len > s.size()) len = 1;
    // The shift keeps the lead byte's payload bits: C3 A9 gives 3, then 3 * 64 + 0x29 = 0xE9.
    char32_t c = len == 1 ? b : (b & (0x7F >> len));
    for (size_t k = 1; k < len; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    out.push_back(c);
    i += len;
  }
  return out;
}

}  // namespace

std::optional<ParsedMask> ParsedMask::Parse(std::string_view maskText) {
  const std::u32string mask = CodePoints(maskText);
  ParsedMask parsed;
  auto& elements = parsed.elements_;
  bool afterStar = false;
  int elementsAfterStar = 0;
  size_t i = 0;
  const size_t n = mask.size();
  while (i < n) {
    const char32_t c = mask[i];
    if (c == '*') {
      // A "?" after a star leaves no element, so "*?*" collapses to one star just as "**" does.
      if (elements.empty() || elements.back().kind != Element::Star) {
        elements.emplace_back(Element::Star);
      }
      afterStar = true;
      ++i;
      continue;
    }
    if (c == '?') {
      // "*?" and "*??" act as "*".
      if (!afterStar) elements.emplace_back(Element::AnyOne);
      ++i;
      continue;
    }
    Element element(Element::Char);
    if (c == '[') {
      element.kind = Element::Set;
      ++i;
      if (i < n && mask[i] == '!') {
        element.negated = true;
        ++i;
      }
      bool hasMember = false;
      bool closed = false;
      std::optional<char32_t> lastSingle;
      while (i < n) {
        const char32_t m = mask[i];
        if (m == ']') {
          if (!hasMember) return std::nullopt;
          closed = true;
          ++i;
          break;
        }
        if (m == '-') {
          if (!lastSingle || i + 1 >= n) return std::nullopt;
          const char32_t first = Upper(*lastSingle);
          const char32_t last = Upper(mask[i + 1]);
          // The left end is already stored as a single member, so the reversed "[f-a]" adds no
          // range but still matches F. lastSingle stays set: in "[a-c-e]" the second range runs
          // from A to E.
          if (first <= last) element.ranges.emplace_back(first, last);
          i += 2;
          continue;
        }
        element.ranges.emplace_back(Upper(m), Upper(m));
        lastSingle = m;
        hasMember = true;
        ++i;
      }
      if (!closed) return std::nullopt;
    } else {
      element.ch = Upper(c);
      ++i;
    }
    if (afterStar) {
      ++elementsAfterStar;
      afterStar = false;
    }
    elements.push_back(std::move(element));
  }
  // A star run at the end has no element after it to count it, so it is counted here: "*a*b*"
  // gives 3.
  if (afterStar) ++elementsAfterStar;
  if (elementsAfterStar > kMaxElementsAfterStar) return std::nullopt;
  return parsed;
}

bool ParsedMask::MatchesOne(const Element& element, char32_t c) const {
  const char32_t u = Upper(c);
  switch (element.kind) {
    case Element::AnyOne:
      return true;
    case Element::Char:
      return element.ch == u;
    case Element::Set: {
      bool member = false;
      for (const auto& [first, last] : element.ranges) {
        if (u >= first && u <= last) {
          member = true;
          break;
        }
      }
      return member != element.negated;
    }
    case Element::Star:
      break;
  }
  return false;
}

bool ParsedMask::Matches(std::string_view textUtf8) const {
  const std::u32string text = CodePoints(textUtf8);
  // Every element but "*" takes exactly one character, so backtracking to the last "*" alone
  // finds a match whenever one exists.
  size_t t = 0, p = 0;
  size_t starP = SIZE_MAX, starT = 0;
  const size_t pn = elements_.size();
  while (t < text.size()) {
    if (p < pn && elements_[p].kind == Element::Star) {
      starP = p++;
      starT = t;
    } else if (p < pn && MatchesOne(elements_[p], text[t])) {
      ++p;
      ++t;
    } else if (starP != SIZE_MAX) {
      // Lets the last star take one more character and retries what follows it. With "*ab" on
      // "aab", "b" fails at the second "a", so the star takes the first "a" and "ab" then fits.
      p = starP + 1;
      t = ++starT;
    } else {
      return false;
    }
  }
  while (p < pn && elements_[p].kind == Element::Star) ++p;
  // Elements left over here still need a character, so the text was too short.
  return p == pn;
}

bool WildcardMatches(std::string_view text, std::string_view mask) {
  const auto parsed = ParsedMask::Parse(mask);
  if (!parsed) throw InvalidMaskError(std::string(mask));
  return parsed->Matches(text);
}

}  // namespace tessarine
