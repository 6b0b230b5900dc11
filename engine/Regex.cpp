/*
 * Compiles patterns with PCRE2 and searches UTF-8 text for their first non-empty match. Compile
 * turns a pattern into shared, immutable code; Search runs that code with a match context common
 * to all threads and a result block owned by the calling thread, then hands out the match's
 * offsets. A pattern that failed to compile and a search that failed both end as a plain false.
 */
#include "engine/Regex.h"

// Has to stand before pcre2.h, which reads it to map generic names such as pcre2_match to the
// 8-bit library's functions.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

namespace tessarine {

namespace {

struct Contexts {
  pcre2_compile_context* compile;
  pcre2_match_context* match;
  Contexts() {
    compile = pcre2_compile_context_create(nullptr);
    pcre2_set_newline(compile, PCRE2_NEWLINE_ANY);
    match = pcre2_match_context_create(nullptr);
    pcre2_set_heap_limit(match, kRegexHeapLimitKiB);
  }
};

// Read-only after construction, so every thread may use them.
const Contexts& SharedContexts() {
  static const Contexts contexts;
  return contexts;
}

struct MatchDataDeleter {
  void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};

// One ovector pair per thread is enough: searches only need where the whole match lies.
pcre2_match_data* ThreadMatchData() {
  // Made on a thread's first search and freed when that thread ends.
  thread_local std::unique_ptr<pcre2_match_data, MatchDataDeleter> data(
      pcre2_match_data_create(1, nullptr));
  return data.get();
}

}  // namespace

void CompiledRegex::Deleter::operator()(void* code) const {
  pcre2_code_free(static_cast<pcre2_code*>(code));
}

CompiledRegex CompiledRegex::Compile(std::string_view pattern, RegexOptions options) {
  CompiledRegex regex;
  if (pattern.empty()) return regex;
  uint32_t flags = PCRE2_UTF;
  if (options == RegexOptions::CaselessMultiline) flags |= PCRE2_CASELESS | PCRE2_MULTILINE;
  int errorCode = 0;
  PCRE2_SIZE errorOffset = 0;
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                   flags, &errorCode, &errorOffset, SharedContexts().compile);
  // A shared_ptr<void> cannot tell how to free the code, so the deleter goes in with it. Copies of
  // a CompiledRegex share one compiled pattern.
  if (code) regex.code_ = std::shared_ptr<void>(code, Deleter{});
  return regex;
}

bool CompiledRegex::Search(std::string_view input, size_t startOffset, size_t* matchStart,
                           size_t* matchEnd) const {
  if (!code_) return false;
  pcre2_match_data* data = ThreadMatchData();
  if (!data) return false;
  const int rc = pcre2_match(static_cast<const pcre2_code*>(code_.get()),
                             reinterpret_cast<PCRE2_SPTR>(input.data()), input.size(), startOffset,
                             PCRE2_NOTEMPTY, data, SharedContexts().match);
  // rc == 0 means the match succeeded but the one-pair ovector was too small for its groups.
  if (rc < 0) return false;
  // The next search on this thread overwrites these offsets, so they are copied out before
  // returning. For "b+" in "abbc" they are 1 and 3, the end being one past the match.
  const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data);
  if (matchStart) *matchStart = ovector[0];
  if (matchEnd) *matchEnd = ovector[1];
  return true;
}

bool RegexMatches(std::string_view input, std::string_view pattern) {
  return CompiledRegex::Compile(pattern).Matches(input);
}

}  // namespace tessarine
