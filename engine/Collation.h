// The one comparison of texts "by the user's locale, letter case ignored": the locale's collation
// of case-folded text, with ties between different folded texts broken by code point so that
// only texts equal after folding count as equal. Any thread.
#pragma once

#include <string>
#include <string_view>

namespace tessarine {

// A key whose plain ordering is the comparison above; equal keys mean equal texts, case ignored.
std::string CaselessSortKey(std::string_view utf8);

// -1, 0 or 1.
int CompareIgnoreCase(std::string_view a, std::string_view b);

}  // namespace tessarine
