// Wildcard masks of the exclusion filter: "*", "?", sets with "!" and ranges, letters A-Z
// compared without case. A mask is parsed once into a ParsedMask and then matched in time
// proportional to text length times mask length, never exponential. Any thread.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tessarine {

class InvalidMaskError : public std::runtime_error {
 public:
  explicit InvalidMaskError(const std::string& mask)
      : std::runtime_error("'" + mask + "' is an invalid mask") {}
};

class ParsedMask {
 public:
  // Gives nothing when the mask is invalid: an unclosed or empty set, a "-" in a set with no
  // single member before it, or more than 30 elements standing right after a "*".
  static std::optional<ParsedMask> Parse(std::string_view mask);

  // True when the mask matches the whole text (UTF-8).
  bool Matches(std::string_view text) const;

 private:
  struct Element {
    enum Kind { Char, AnyOne, Set, Star };
    explicit Element(Kind k) : kind(k) {}
    Kind kind;
    char32_t ch = 0;                                    // Char: the character, A-Z in capitals
    bool negated = false;                               // Set: "[!...]"
    std::vector<std::pair<char32_t, char32_t>> ranges;  // Set: members as ranges, in capitals
  };
  bool MatchesOne(const Element& element, char32_t c) const;
  std::vector<Element> elements_;
};

// True when the mask matches the whole text; throws InvalidMaskError when the mask is invalid.
// Not on the product's path: the exclusion list parses each mask once (ParsedMask::Parse) and
// matches with ParsedMask::Matches, which gives the same answer and never throws.
bool WildcardMatches(std::string_view text, std::string_view mask);

}  // namespace tessarine
