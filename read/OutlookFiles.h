// How Outlook's files are told from their bytes: a saved item (.msg) and a data file (.pst,
// .ost). Apart from their readers so that recognising a file never loads an Outlook reader's
// libraries (the command line's read module loads those only for a file of that kind).
#pragma once

#include <string_view>

namespace tessarine {

// The streams of a saved item's properties are named by this prefix, then the property's
// identifier and type ("__substg1.0_0037001F"); the fixed-length properties stand in one
// stream of their own.
inline constexpr std::string_view kPropertyStream = "__substg1.0_";
inline constexpr std::string_view kFixedProperties = "__properties_version1.0";

// True when a compound file holds an Outlook item: its root has the item's property streams.
// bytes may be only the first bytes of the file; then the answer may be false.
bool LooksLikeOutlookItem(std::string_view bytes);

// True when the bytes open like an Outlook data file ("!BDN" and a known format version).
bool LooksLikeOutlookDataFile(std::string_view bytes);

}  // namespace tessarine
