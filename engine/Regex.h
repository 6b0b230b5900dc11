// The program's one way of testing a text against a regular expression: PCRE2, 8-bit, UTF mode,
// any Unicode line break as newline, case-sensitive, unanchored, zero-length matches never
// count. A search that reaches a limit counts as no match and decides only that one search.
// Compiled patterns are immutable and may be searched from any thread at once.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

namespace tessarine {

// Work per search: the library's default match limit, so that a pattern gives the answer it
// gives anywhere else wherever that answer comes within the library's defaults, while one that
// backtracks without end ("(a+)+$" on a long run of "a") still gives up.
// Memory per search: a bound of our own. Within the match limit, the library's default heap
// limit (about 20 GB) would let one user pattern with many groups take all the machine's memory
// on a long text, and the folder scan searches on several threads at once. The bound also caps
// the nesting depth, since every level holds a frame on that heap, so the library's default
// depth limit never binds and none of our own is set. The price: a search nested some hundred
// thousand levels deep (a group repeated once per character of a long text) gives up here where
// the library's defaults would finish.
inline constexpr uint32_t kRegexHeapLimitKiB = 64 * 1024;

// PCRE2 compile options (beyond UTF mode and the any-newline convention) of a pattern.
enum class RegexOptions : uint32_t { None = 0, CaselessMultiline = 1 };

class CompiledRegex {
 public:
  CompiledRegex() = default;

  // Compiles once; an empty pattern or one that does not compile gives an invalid object,
  // which never matches.
  static CompiledRegex Compile(std::string_view pattern, RegexOptions options = RegexOptions::None);

  bool valid() const { return code_ != nullptr; }

  // True when a match of at least one character starts at or after startOffset. The input
  // must be UTF-8; ill-formed input and every engine error count as no match. When given,
  // *matchStart and *matchEnd receive the match's byte offsets.
  bool Search(std::string_view input, size_t startOffset = 0, size_t* matchStart = nullptr,
              size_t* matchEnd = nullptr) const;

  bool Matches(std::string_view input) const { return Search(input); }

 private:
  struct Deleter {
    void operator()(void* code) const;
  };
  std::shared_ptr<void> code_;
};

// True when the pattern, compiled anew, finds a match of at least one character anywhere in
// the input. Never throws: an empty or invalid pattern and any search error give false.
// Not on the product's path: every pattern the program searches is compiled once
// (CompiledRegex::Compile) and searched with CompiledRegex::Search, which gives the same answer.
bool RegexMatches(std::string_view input, std::string_view pattern);

}  // namespace tessarine
