// Address validation: the strict address syntax and the two top-level-domain lists. The lists
// are an immutable snapshot (TldLists), loaded at start-up (LoadTldLists) by the program that
// owns them and handed to every extraction; any thread may test against one.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/EventPump.h"
#include "engine/Result.h"

namespace tessarine {

// The strict address syntax, searched with RegexMatches (365 characters).
extern const std::string_view StrictAddressPattern;

class TldIndex;

// The two top-level-domain lists, built once with their index and never changed afterwards, so
// that any number of threads may test against one while a new one is made current.
class TldLists {
 public:
  // Entries in file order, untrimmed, as GTLD.db and CTLD.db hold them; regular-expression text.
  static std::shared_ptr<const TldLists> Build(std::vector<std::string> generic,
                                               std::vector<std::string> country);
  ~TldLists();

  const std::vector<std::string>& generic() const { return generic_; }
  const std::vector<std::string>& country() const { return country_; }
  bool empty() const { return generic_.empty() && country_.empty(); }

  // True when some entry matches the end of the address (after "." and before the end). The
  // pump runs before each entry that is a pattern.
  bool Matches(std::string_view address, const EventPump& pump = {}) const;

  // The same answer as IsValidEmail for a text that the candidate scan found (runs of
  // [A-Za-z0-9_.-] and two further letters, one "@", labels of [A-Za-z0-9_-] joined by single
  // dots), with the syntax decided in one pass without the regular-expression engine: it needs
  // no nesting and reaches no limit, so a candidate of any length gets the answer that the strict
  // pattern gives when its search is given all it asks for. Only entries of the lists that are
  // patterns are searched, each within the bounds of CompiledRegex, the pump run before each.
  bool IsValidCandidate(std::string_view candidate, const EventPump& pump = {}) const;

  TldLists(std::vector<std::string> generic, std::vector<std::string> country);

 private:
  std::vector<std::string> generic_;
  std::vector<std::string> country_;
  std::unique_ptr<const TldIndex> index_;
};

// Reads GTLD.db and CTLD.db in dir (which ends with "/") into lists, always set on return. A
// missing file gives an empty list. An existing file that cannot be read fails with the reader's
// description; the second file is then left unread, and lists holds what was read before. The
// pump runs while the files are read.
Status LoadTldLists(const std::string& dir, std::shared_ptr<const TldLists>& lists,
                    const EventPump& pump = {});

// True when the address passes the strict syntax, searched as a pattern within the bounds of
// CompiledRegex, and its ending is listed in the lists. Not on the product's path:
// ExtractEmails decides each candidate with TldLists::IsValidCandidate, which gives the same
// answer; this literal form is the reference that the tests hold it to.
bool IsValidEmail(std::string_view address, const TldLists& lists);

}  // namespace tessarine
