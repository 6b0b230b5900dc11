// The extraction done the plain, slow way that defines it: every regular-expression test compiles
// its pattern anew, the top-level-domain lists and the exclusion list are walked entry by entry,
// the sink walks its lines. Slow on purpose and kept in the tests only, as the oracle that the
// differential test holds the product engine to. Takes every list as a parameter and touches no
// process-wide state, so any thread may call it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessarine::reference {

// The lists that an extraction consults.
struct Lists {
  std::vector<std::string> generic;  // GTLD.db lines as read, untrimmed
  std::vector<std::string> country;  // CTLD.db lines as read, untrimmed
  std::vector<std::string> exclude;  // the exclusion list, as BuildExcludeList made it
  bool excludeEnabled = false;       // the filter's check box
};

// UTF-8 with every ill-formed sequence replaced by U+FFFD: the text that a UTF-8 byte string
// stands for in the program.
std::string DecodeUtf8Lossy(std::string_view bytes);

// True when the case-sensitive pattern, compiled now, finds a non-empty match anywhere in the
// input. False for an empty or invalid pattern and for every search error, one of the library's
// default limits reached included.
bool RegexMatches(std::string_view input, std::string_view pattern);

bool IsValidEmail(std::string_view address, const std::vector<std::string>& generic,
                  const std::vector<std::string>& country);

// Whether the mask matches the whole text, or nothing when the mask is invalid.
std::optional<bool> WildcardMatches(std::string_view text, std::string_view mask);

// Adds the lines one by one, each add keeping the list sorted and ignoring a line equal (case
// ignored) to an entry already present.
std::vector<std::string> BuildExcludeList(const std::vector<std::string>& lines);

// An entry that is not a valid mask is passed over as a mask; its regular expression still counts.
bool IsExcluded(std::string_view address, const std::vector<std::string>& excludeList,
                bool enabled);

// A result box: one address per line, searched line by line.
class Sink {
 public:
  bool Contains(std::string_view address) const;
  void Append(std::string_view address) { lines_.emplace_back(address); }
  const std::vector<std::string>& lines() const { return lines_; }

 private:
  std::vector<std::string> lines_;
};

// New addresses go to the sink. The text is UTF-8; an ill-formed sequence stands for U+FFFD.
void ExtractEmails(std::string_view text, Sink& sink, const Lists& lists);

// A file's lines, or nothing when the file cannot be read.
std::optional<std::vector<std::string>> ReadTextFileLines(const std::string& path);

// The file scan: a file that does not exist or cannot be read gives nothing; otherwise its
// lines, each followed by CR LF, are extracted into the sink.
void ScanFileForEmails(const std::string& path, Sink& sink, const Lists& lists);

}  // namespace tessarine::reference
