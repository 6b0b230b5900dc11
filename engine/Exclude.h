// The exclusion filter. The current list (engine/Runtime.h) is replaced whole by the UI thread;
// IsExcluded (UI thread or the folder worker) takes the current snapshot and tests it to the end
// of the call. Each snapshot is built once, with every entry's mask parsed and regular
// expression compiled, and never changes afterwards.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Regex.h"
#include "engine/Runtime.h"
#include "engine/Wildcard.h"

namespace tessarine {

class ExcludeSnapshot {
 public:
  // Builds the list from lines in order: sorted by CompareIgnoreCase, an entry equal to one
  // already present with case ignored is dropped, so the first one read wins.
  static std::shared_ptr<const ExcludeSnapshot> Build(const std::vector<std::string>& lines);

  const std::vector<std::string>& entries() const { return entries_; }

  // True when an entry equals the text with letter case ignored.
  bool Contains(std::string_view entry) const;

  // True when some entry matches the address as a mask (the whole address) or as a regular
  // expression (anywhere in it). An entry that is not a valid mask does not match as one. Runs
  // the UI's pending events before each entry.
  bool Matches(std::string_view address) const;

 private:
  struct Compiled {
    std::optional<ParsedMask> mask;
    CompiledRegex regex;
  };
  std::vector<std::string> entries_;
  std::vector<std::string> keys_;  // CaselessSortKey of each entry, ascending
  std::vector<Compiled> compiled_;
};

// True when the filter (ExcludeEnabled) is on and some entry of the current list (ExcludeList,
// both in engine/Runtime.h) matches the address.
bool IsExcluded(std::string_view address);

// The filter box's text as stored and shown after a load: the entries in list order, joined by
// CR LF, with the blank characters at the start and end of the whole text removed.
std::string JoinExcludeEntries(const std::vector<std::string>& entries);

// The list that a change of the filter box's text builds: the whole text trimmed, then one
// entry per line.
std::shared_ptr<const ExcludeSnapshot> ExcludeListFromBoxText(std::string_view boxText);

// Reads an exclusion file as the program does at start-up and makes its list current: the
// lines are added, and when they hold any non-blank entry the normalised text is read back as
// the box would be. Returns the normalised text (empty for a missing, unreadable or blank file).
std::string LoadExcludeListFromFile(const std::string& path);

// The same for lines already read from such a file.
std::string LoadExcludeListFromLines(const std::vector<std::string>& lines);

}  // namespace tessarine
