// Address validation: the strict address syntax and the two top-level-domain lists.
// The lists are filled once at start-up by the UI thread (LoadTldLists) and only read
// afterwards, from any thread, without a lock; loading also builds their index.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tessarine {

// The strict address syntax, searched with RegexMatches (365 characters).
extern const std::string_view StrictAddressPattern;

// Entries in file order, untrimmed, as GTLD.db and CTLD.db hold them; regular-expression text.
extern std::vector<std::string> GenericTldList;
extern std::vector<std::string> CountryTldList;

// An existing list file that cannot be read; its message is ReadTextFileLines' description.
class TldReadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Fills both lists from GTLD.db and CTLD.db in GetDataDir() (or in dir, which ends with "/").
// A missing file gives an empty list; an existing file that cannot be read throws TldReadError
// and leaves the second file unread.
void LoadTldLists();
void LoadTldLists(const std::string& dir);

// Replaces both lists and rebuilds their index; for start-up and tests only.
void SetTldLists(std::vector<std::string> generic, std::vector<std::string> country);

// True when the address passes the strict syntax, searched as a pattern within the bounds of
// CompiledRegex, and its ending is listed.
bool IsValidEmail(std::string_view address);

// The same answer as IsValidEmail for a text that the candidate scan found (runs of
// [A-Za-z0-9_.-] and two further letters, one "@", labels of [A-Za-z0-9_-] joined by single
// dots), with the syntax decided in one pass without the regular-expression engine: it needs
// no nesting and reaches no limit, so a candidate of any length gets the answer that the strict
// pattern gives when its search is given all it asks for. Only entries of the lists that are
// patterns are searched, each within the bounds of CompiledRegex.
bool IsValidCandidate(std::string_view candidate);

}  // namespace tessarine
