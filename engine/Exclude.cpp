/*
 * Turns lines of text into an immutable, sorted list of compiled entries and tests addresses
 * against the filter's current list. Loading builds a list, joins it to text and builds the final
 * list from that text. Readers copy a shared pointer under the lock and match outside it, so a
 * replacement does not wait for a running match.
 */
#include "engine/Exclude.h"

#include <algorithm>
#include <map>
#include <utility>

#include "engine/Collation.h"
#include "engine/Text.h"
#include "engine/TextFile.h"

namespace tessarine {

std::shared_ptr<const ExcludeSnapshot> ExcludeSnapshot::Build(
    const std::vector<std::string>& lines) {
  std::map<std::string, const std::string*> sorted;
  // The map points into lines instead of copying them, which holds because lines outlives it.
  for (const auto& line : lines) sorted.emplace(CaselessSortKey(line), &line);
  auto list = std::make_shared<ExcludeSnapshot>();
  list->entries_.reserve(sorted.size());
  list->keys_.reserve(sorted.size());
  list->compiled_.reserve(sorted.size());
  for (const auto& [key, entry] : sorted) {
    list->entries_.push_back(*entry);
    // The three vectors are filled together, so an index means the same entry in each, and keys_
    // comes out ascending as the binary search needs.
    list->keys_.push_back(key);
    list->compiled_.push_back({ParsedMask::Parse(*entry), CompiledRegex::Compile(*entry)});
  }
  return list;
}

bool ExcludeSnapshot::Contains(std::string_view entry) const {
  return std::binary_search(keys_.begin(), keys_.end(), CaselessSortKey(entry));
}

bool ExcludeSnapshot::Matches(std::string_view address, const EventPump& pump) const {
  for (const auto& entry : compiled_) {
    // One entry may backtrack for a long while before it gives up; the window runs its events
    // between entries, so no filter can hold it still for longer than its slowest entry.
    pump.Run();
    if (entry.mask && entry.mask->Matches(address)) return true;
    if (entry.regex.Matches(address)) return true;
  }
  return false;
}

ExcludeFilter::ExcludeFilter() : current_(ExcludeSnapshot::Build({})) {}

std::shared_ptr<const ExcludeSnapshot> ExcludeFilter::Current() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return current_;
}

void ExcludeFilter::Replace(std::shared_ptr<const ExcludeSnapshot> list) {
  if (!list) list = ExcludeSnapshot::Build({});
  // Declared before the lock because locals are destroyed in reverse order: the mutex is released
  // first, then the old list goes.
  std::shared_ptr<const ExcludeSnapshot> old;
  std::lock_guard<std::mutex> lock(mutex_);
  // The old list, when this took its last holder, is freed outside the lock.
  old = std::exchange(current_, std::move(list));
}

bool ExcludeFilter::IsExcluded(std::string_view address, const EventPump& pump) const {
  if (!enabled()) return false;
  // This holder keeps the list alive if an event run by the pump replaces it during the match.
  const auto list = Current();
  if (list->entries().empty()) return false;
  return list->Matches(address, pump);
}

std::string JoinExcludeEntries(const std::vector<std::string>& entries) {
  std::string joined;
  for (const auto& entry : entries) {
    joined += entry;
    joined += "\r\n";
  }
  return std::string(Trim(joined));
}

std::shared_ptr<const ExcludeSnapshot> ExcludeListFromBoxText(std::string_view boxText) {
  return ExcludeSnapshot::Build(SplitLines(Trim(boxText)));
}

std::string LoadExcludeListFromFile(const std::string& path, ExcludeFilter& filter,
                                    const EventPump& pump) {
  const TextFileLines file = ReadTextFileLines(path, pump);
  // A failed read counts as no lines, so it still replaces the filter's list, with an empty one.
  return LoadExcludeListFromLines(file.ok() ? file.value() : std::vector<std::string>{}, filter);
}

std::string LoadExcludeListFromLines(const std::vector<std::string>& lines, ExcludeFilter& filter) {
  auto list = ExcludeSnapshot::Build(lines);
  std::string text = JoinExcludeEntries(list->entries());
  // Trimming the joined text can change the outer entries: " a" then "b" comes back as "a" and
  // "b". Building again makes the list agree with the returned text.
  if (!text.empty()) list = ExcludeListFromBoxText(text);
  filter.Replace(std::move(list));
  return text;
}

}  // namespace tessarine
