// The exclusion filter: a switch and the current list of entries, owned by the program that
// shows them (the window, the command line) and read by every scan it runs. Each list is an
// immutable snapshot (ExcludeSnapshot), built once with every entry's mask parsed and regular
// expression compiled; the filter swaps in a new one whole, under its lock, and a test that is
// running finishes on the snapshot it took.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/EventPump.h"
#include "engine/Regex.h"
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
  // the pump before each entry.
  bool Matches(std::string_view address, const EventPump& pump = {}) const;

 private:
  struct Compiled {
    std::optional<ParsedMask> mask;
    CompiledRegex regex;
  };
  std::vector<std::string> entries_;
  std::vector<std::string> keys_;  // CaselessSortKey of each entry, ascending
  std::vector<Compiled> compiled_;
};

// The filter's switch and current list. The owner's thread switches it and replaces the list;
// any thread tests addresses against it, each test against the snapshot current at its start.
// The owner keeps it alive for as long as any scan that reads it runs.
class ExcludeFilter {
 public:
  // Off, with an empty list.
  ExcludeFilter();

  // Mirrors the filter's check box. Read at every test, so a scan follows a change at once.
  void SetEnabled(bool enabled) { enabled_.store(enabled, std::memory_order_relaxed); }
  bool enabled() const { return enabled_.load(std::memory_order_relaxed); }

  // The current list; a holder keeps it unchanged for as long as it holds it.
  std::shared_ptr<const ExcludeSnapshot> Current() const;
  // Makes a new list current (an empty one for nullptr); a test already running finishes on the
  // list it started with.
  void Replace(std::shared_ptr<const ExcludeSnapshot> list);

  // True when the filter is on and some entry of the current list matches the address (see
  // ExcludeSnapshot::Matches, which runs the pump before each entry).
  bool IsExcluded(std::string_view address, const EventPump& pump = {}) const;

 private:
  std::atomic<bool> enabled_{false};
  mutable std::mutex mutex_;
  std::shared_ptr<const ExcludeSnapshot> current_;  // guarded by mutex_; never null
};

// The filter box's text as stored and shown after a load: the entries in list order, joined by
// CR LF, with the blank characters at the start and end of the whole text removed.
std::string JoinExcludeEntries(const std::vector<std::string>& entries);

// The list that a change of the filter box's text builds: the whole text trimmed, then one
// entry per line.
std::shared_ptr<const ExcludeSnapshot> ExcludeListFromBoxText(std::string_view boxText);

// Reads an exclusion file as the program does at start-up and makes its list current in filter:
// the lines are added, and when they hold any non-blank entry the normalised text is read back
// as the box would be. Returns the normalised text (empty for a missing, unreadable or blank
// file). The pump runs while the file is read.
std::string LoadExcludeListFromFile(const std::string& path, ExcludeFilter& filter,
                                    const EventPump& pump = {});

// The same for lines already read from such a file.
std::string LoadExcludeListFromLines(const std::vector<std::string>& lines, ExcludeFilter& filter);

}  // namespace tessarine
